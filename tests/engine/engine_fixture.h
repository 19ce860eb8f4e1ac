// A fresh virtual PC, the program's files in a temporary folder, the chip, and the
// register writes that reach the card recorded while the card keeps working.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/tv_engine.h"
#include "hw/capture_chip.h"
#include "machine/machine.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "platform/vmm/virtual_pc.h"
#include "tests/support/temp_folder.h"

class EngineTest : public ::testing::Test {
protected:
    struct Write {
        uint32_t offset, value;
        bool operator==(const Write&) const = default;
    };

    void SetUp() override {
        dir = m_folder.Str();
        PelmoOverrideCommandLine(("\"" + dir + "/PelmoCCD\"").c_str());
        previousBox = PelmoSetMessageBoxHandler([this](HWND, const char* text, const char*, UINT) {
            boxes.push_back(text);
            return 1;
        });
        InstallMachine(machine::DefaultMachineConfig());
    }
    void TearDown() override {
        engine.reset();
        chip.reset();
        if (!pelmo::platform::VirtualPc().Cards().empty()) Card().SetWriteObserver(nullptr);
        g_registerWindow = NULL;
        PelmoSetMessageBoxHandler(previousBox);
        PelmoOverrideCommandLine(nullptr);
    }

    void InstallMachine(const machine::MachineConfig& config) {
        engine.reset();
        chip.reset();
        g_registerWindow = NULL;
        pelmo::platform::InstallVirtualPc(config);
    }
    static machine::MachineConfig WithStations(std::vector<machine::Station> stations) {
        machine::MachineConfig config = machine::DefaultMachineConfig();
        config.stations = std::move(stations);
        return config;
    }
    void MakeChip() {
        chip = std::make_unique<PelmoCaptureChip>();
        ASSERT_TRUE(chip->IsHardwarePresent());
    }
    void MakeEngine(HWND window = nullptr) {
        if (!chip) MakeChip();
        engine = std::make_unique<PelmoTvEngine>(chip.get(), window, 5, 5);
    }
    machine::CaptureCard& Card() { return *pelmo::platform::VirtualPc().Cards()[0]; }
    // Starts recording afresh.
    void Record() {
        std::lock_guard lock(writesMutex);
        writes.clear();
        Card().SetWriteObserver([this](uint32_t offset, uint32_t value) {
            std::lock_guard lock(writesMutex);
            writes.push_back({offset, value});
        });
    }
    std::vector<Write> Recorded() {
        std::lock_guard lock(writesMutex);
        return writes;
    }
    // Runs capture steps until n more frames were processed or the time is up.
    bool RunFrames(long n, DWORD limitMs = 5000) {
        long target = engine->GetCaptureStats().processed + n;
        DWORD start = GetTickCount();
        while (engine->GetCaptureStats().processed < target) {
            if (GetTickCount() - start > limitMs) return false;
            engine->CaptureStep();
        }
        return true;
    }

    TempFolder m_folder{"pelmo-engine"};

    std::string dir;
    std::vector<std::string> boxes;
    std::unique_ptr<PelmoCaptureChip> chip;
    std::unique_ptr<PelmoTvEngine> engine;
    std::mutex writesMutex;
    std::vector<Write> writes;

private:
    PelmoMessageBoxHandler previousBox;
};
