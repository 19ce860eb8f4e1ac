// What the recorder's tests share: a program folder of its own (the options file lies
// beside the program), a simulated clock for the 45-ms gate, and the compression choice
// answered without a person.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/avi_writer.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/time_source.h"
#include "platform/vfw/codecs.h"
#include "tests/support/grey_scene.h"

class AviFixture : public ::testing::Test {
public:
    void SetUp() override {
        // On tmpfs where there is one: each Open saves the options file durably, and a
        // disk's sync would set the pace of a thousand cycles.
        char pattern[] = "/dev/shm/pelmo-avi-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            std::strcpy(pattern, "/tmp/pelmo-avi-XXXXXX");
            ASSERT_NE(mkdtemp(pattern), nullptr);
        }
        m_dir = pattern;
        m_commandLine = "\"" + m_dir + "/PelmoCCD\"";
        PelmoOverrideCommandLine(m_commandLine.c_str());
        PelmoSetTimeSource(&m_clock);
        PelmoSetAviSaveOptionsHook(&Answer, this);
        m_answer = {};
        m_answer.fccType = streamtypeVIDEO;
        m_answer.fccHandler = comptypeDIB;
        m_answer.dwQuality = 7500;
        m_answer.dwFlags = AVICOMPRESSF_VALID;
    }
    void TearDown() override {
        PelmoSetAviSaveOptionsHook(nullptr, nullptr);
        PelmoSetTimeSource(nullptr);
        PelmoOverrideCommandLine(nullptr);
        PelmoSetAviWriteLimit(-1);
        std::system(("rm -rf '" + m_dir + "'").c_str());
    }

    void Advance(DWORD ms) { m_clock.Advance(ms); }

    // Writes frames 0 .. count-1 of the scene, 45 ms apart, and returns how many the
    // recorder says it wrote. The first check of a writer's life never writes.
    int WriteFrames(PelmoTvAviWriter& writer, GreyScene& scene, int count) {
        int written = 0;
        for (int i = 0; i < count; ++i) {
            Advance(45);
            if (writer.WriteFrame(scene.Frame(i))) ++written;
        }
        return written;
    }

    std::string Path(const char* name) const { return m_dir + "/" + name; }
    std::string OptionsPath() const { return m_dir + "/PelmoCCD.avs"; }

    std::vector<unsigned char> ReadAll(const std::string& path) const {
        std::vector<unsigned char> bytes;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            int c;
            while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<unsigned char>(c));
            std::fclose(f);
        }
        return bytes;
    }
    void WriteAll(const std::string& path, const std::vector<unsigned char>& bytes) const {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

    static int OpenDescriptors() {
        int n = 0;
        if (DIR* d = opendir("/proc/self/fd")) {
            while (readdir(d) != nullptr) ++n;
            closedir(d);
        }
        return n;
    }

    static INT_PTR Answer(HWND, UINT flags, AVICOMPRESSOPTIONS* options, void* context) {
        auto* self = static_cast<AviFixture*>(context);
        self->m_asked = *options;
        self->m_askedFlags = flags;
        ++self->m_dialogs;
        if (self->m_result == TRUE) *options = self->m_answer;
        return self->m_result;
    }

    std::string m_dir;
    std::string m_commandLine;
    PelmoSimulatedTime m_clock;
    AVICOMPRESSOPTIONS m_answer{};
    AVICOMPRESSOPTIONS m_asked{};
    UINT m_askedFlags = 0;
    INT_PTR m_result = TRUE;
    int m_dialogs = 0;
};
