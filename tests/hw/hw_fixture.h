// A fresh virtual PC for each test, the message boxes collected instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hw/capture_chip.h"
#include "machine/machine.h"
#include "platform/kernel/device_loader.h"
#include "platform/user/user.h"
#include "platform/vmm/virtual_pc.h"

class HwTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::testing::FLAGS_gtest_death_test_style = "threadsafe";
        Install(machine::DefaultMachineConfig());
        g_registerWindow = NULL;
        previous_ = PelmoSetMessageBoxHandler([this](HWND, const char* text, const char*, UINT) {
            boxes.push_back(text);
            return 1;
        });
    }
    void TearDown() override {
        PelmoSetMessageBoxHandler(previous_);
        g_registerWindow = NULL;
    }

    void Install(const machine::MachineConfig& config) {
        pelmo::platform::InstallVirtualPc(config);
    }
    machine::Machine& Pc() { return pelmo::platform::VirtualPc(); }
    // A machine with exactly these cards beside the default devices.
    static machine::MachineConfig WithCards(std::vector<machine::CardConfig> cards) {
        machine::MachineConfig config = machine::DefaultMachineConfig();
        config.cards = std::move(cards);
        return config;
    }

    std::vector<std::string> boxes;

private:
    PelmoMessageBoxHandler previous_;
};
