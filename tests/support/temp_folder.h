// A private folder for one test, made fresh and removed with everything in it (files
// the test made read-only included).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class TempFolder {
public:
    // Below the host's temporary folder ($TMPDIR or /tmp), named after `stem`; throws
    // std::runtime_error when it cannot be made.
    explicit TempFolder(std::string_view stem = "pelmo");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::string Str() const { return m_path.string(); }
    // The path of `name` inside the folder.
    std::string File(const std::string& name) const { return (m_path / name).string(); }
    // Names of everything in the folder, sorted: what a test left behind.
    std::vector<std::string> Names() const;

private:
    std::filesystem::path m_path;
};
