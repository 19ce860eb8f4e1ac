// The registry profile values of the application, kept in an INI file:
// $XDG_CONFIG_HOME/<registry key>/<application>.ini (default ~/.config), one [section]
// per profile section ("Settings"). Every call reads the file afresh; every write is a
// read-modify-write under the file's advisory lock that replaces it atomically, so
// stores on one file, in one process or several, never lose one another's writes, and a
// crash mid-write leaves the old or the new file, never a broken one.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pelmo::settings {

// The file for a registry key ("Pelmo Software") and an application name (the
// executable's base name). Characters that would leave the folder ("/", "\", a name of
// "." or "..") are replaced by "_"; an empty key puts the file straight into the folder.
std::filesystem::path DefaultFile(std::string_view registry_key, std::string_view application);

class SettingsStore {
public:
    explicit SettingsStore(std::filesystem::path file);

    const std::filesystem::path& file() const { return file_; }

    // Section and entry names are matched without regard to case, as the registry does.
    // A missing, unreadable or malformed file, or one over 1 MiB, reads as empty.
    std::optional<std::string> GetString(std::string_view section, std::string_view entry) const;
    std::string GetString(std::string_view section, std::string_view entry,
                          std::string_view default_value) const;
    // The value as a signed decimal (or a 32-bit unsigned one, which wraps like a DWORD);
    // anything else gives the default.
    int GetInt(std::string_view section, std::string_view entry, int default_value) const;

    // Each returns false, leaving the file as it was, when it cannot be replaced or would
    // grow over 1 MiB.
    // Values of any bytes round-trip exactly; comments and lines the store does not
    // understand are kept.
    bool WriteString(std::string_view section, std::string_view entry, std::string_view value);
    bool WriteInt(std::string_view section, std::string_view entry, int value);
    bool DeleteEntry(std::string_view section, std::string_view entry);
    bool DeleteSection(std::string_view section);

private:
    std::filesystem::path file_;
};

// Escaping used in the file, exposed for tests: backslash, control characters and
// bytes that the line syntax would misread become backslash sequences.
std::string EscapeValue(std::string_view value);
std::string UnescapeValue(std::string_view text);

namespace testing {
// Makes the next writes fail at one step of the atomic replace (tests only).
enum class FailAt { kNothing, kCreateTemp, kWrite, kSync, kRename };
void InjectWriteFailure(FailAt step);
}  // namespace testing

}  // namespace pelmo::settings
