// The chip's register window on a fresh virtual card, every register access logged,
// and a small I2C device on the bus that decodes what the chip sends.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "hw/register_window.h"
#include "machine/machine.h"
#include "platform/vmm/virtual_pc.h"

// A device on the card's I2C lines: both lines open drain, so each reads as the
// wired-AND of what the chip and the device drive.
class FakeI2cDevice {
public:
    bool acknowledges = true;

    std::vector<std::vector<int>> transactions;  // bytes between a start and a stop
    std::vector<int> sdaAtClock;                 // the chip's data line at each rising clock
    int starts = 0, stops = 0;

    int Scl() const { return chipScl; }
    int Sda() const { return chipSda & deviceSda; }

    void ChipDrives(int scl, int sda) {
        int oldScl = Scl(), oldSda = Sda();
        chipScl = scl;
        chipSda = sda;
        if (oldScl == 1 && Scl() == 1 && oldSda != Sda()) {
            if (Sda() == 0) {
                ++starts;
                active = true;
                bits = 0;
                current = 0;
                transactions.emplace_back();
            } else {
                ++stops;
                active = false;
            }
        }
        if (oldScl == 0 && Scl() == 1) {
            sdaAtClock.push_back(chipSda);
            if (active && bits < 8) {
                current = current << 1 | Sda();
                ++bits;
            } else if (active && bits == 8) {
                bits = 9;  // the acknowledge clock
            }
        }
        if (oldScl == 1 && Scl() == 0 && active) {
            if (bits == 8) {
                transactions.back().push_back(current);
                if (acknowledges) deviceSda = 0;
            } else if (bits == 9) {
                deviceSda = 1;
                bits = 0;
                current = 0;
            }
        }
    }

private:
    int chipScl = 1, chipSda = 1, deviceSda = 1;
    bool active = false;
    int bits = 0, current = 0;
};

class ChipTest : public ::testing::Test {
protected:
    struct Access {
        char kind;  // 'R' or 'W'
        DWORD offset;
        DWORD value;
        bool operator==(const Access&) const = default;
    };

    void SetUp() override {
        pelmo::platform::InstallVirtualPc(machine::DefaultMachineConfig());
        machine::Machine& pc = pelmo::platform::VirtualPc();
        ASSERT_FALSE(pc.Cards().empty());
        card = pc.Cards()[0].get();
        DWORD linear = pc.MapPhysToLinear(card->BaseAddress(), RegisterWindow::kSize);
        ASSERT_NE(linear, machine::Machine::kMapFailed);
        window = reinterpret_cast<RegisterWindow*>(static_cast<uintptr_t>(linear));
        for (const auto& r : machine::CaptureCard::Registers()) {
            DWORD offset = r.offset, writable = r.writable;
            if (offset == machine::bt::I2C) continue;
            card->SetReadHandler(offset, [this](machine::CaptureCard& c, uint32_t o) {
                DWORD v = c.Load(o);
                log.push_back({'R', o, v});
                return v;
            });
            card->SetWriteHandler(offset, [this, writable](machine::CaptureCard& c, uint32_t o, uint32_t v) {
                log.push_back({'W', o, v});
                c.Store(o, (c.Load(o) & ~writable) | (v & writable));
            });
        }
        card->SetReadHandler(machine::bt::I2C, [this](machine::CaptureCard&, uint32_t o) {
            DWORD v = static_cast<DWORD>(bus.Scl() << 1 | bus.Sda());
            log.push_back({'R', o, v});
            return v;
        });
        card->SetWriteHandler(machine::bt::I2C, [this](machine::CaptureCard& c, uint32_t o, uint32_t v) {
            log.push_back({'W', o, v});
            i2cWrites.push_back(v);
            bus.ChipDrives((v >> 1) & 1, v & 1);
            c.Store(o, v);
        });
        g_registerWindow = window;
    }

    void TearDown() override { g_registerWindow = NULL; }

    // Sets a register's contents as the chip would hold them, unlogged.
    void Hold(DWORD offset, DWORD value) { card->Store(offset, value); }
    DWORD Held(DWORD offset) const { return card->Load(offset); }

    std::vector<Access> Writes() const {
        std::vector<Access> w;
        for (const Access& a : log)
            if (a.kind == 'W') w.push_back(a);
        return w;
    }
    std::vector<DWORD> WrittenOffsets() const {
        std::vector<DWORD> w;
        for (const Access& a : log)
            if (a.kind == 'W') w.push_back(a.offset);
        return w;
    }
    int Count(char kind, DWORD offset) const {
        int n = 0;
        for (const Access& a : log) n += (a.kind == kind && a.offset == offset);
        return n;
    }

    machine::CaptureCard* card = nullptr;
    RegisterWindow* window = nullptr;
    std::vector<Access> log;
    std::vector<DWORD> i2cWrites;
    FakeI2cDevice bus;
};
