// The chip's register window on a fresh virtual card, every register access logged,
// and a small I2C device on the bus that decodes what the chip sends.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "hw/register_window.h"
#include "machine/machine.h"
#include "platform/vmm/virtual_pc.h"
#include "tests/hw/fake_i2c_device.h"
#include "tests/support/mapped_card.h"

class ChipTest : public ::testing::Test {
public:
    struct Access {
        char kind;  // 'R' or 'W'
        DWORD offset;
        DWORD value;
        bool operator==(const Access&) const = default;
    };

protected:
    void SetUp() override {
        mapped = std::make_unique<MappedCard>();
        card = &mapped->Card();
        window = mapped->Window();
        for (const auto& r : machine::CaptureCard::Registers()) {
            DWORD offset = r.offset, writable = r.writable;
            if (offset == machine::bt::I2C) continue;
            card->SetReadHandler(offset, [this](machine::CaptureCard& c, uint32_t o) {
                DWORD v = c.Load(o);
                log.push_back({'R', o, v});
                return v;
            });
            card->SetWriteHandler(
                offset, [this, writable](machine::CaptureCard& c, uint32_t o, uint32_t v) {
                    log.push_back({'W', o, v});
                    c.Store(o, (c.Load(o) & ~writable) | (v & writable));
                });
        }
        card->SetReadHandler(machine::bt::I2C, [this](machine::CaptureCard&, uint32_t o) {
            DWORD v = static_cast<DWORD>(bus.Scl() << 1 | bus.Sda());
            log.push_back({'R', o, v});
            return v;
        });
        card->SetWriteHandler(machine::bt::I2C,
                              [this](machine::CaptureCard& c, uint32_t o, uint32_t v) {
                                  log.push_back({'W', o, v});
                                  i2cWrites.push_back(v);
                                  if (i2cClock) i2cWriteTimes.push_back(i2cClock());
                                  bus.ChipDrives((v >> 1) & 1, v & 1);
                                  c.Store(o, v);
                              });
    }

    void TearDown() override { mapped.reset(); }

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

    std::unique_ptr<MappedCard> mapped;
    machine::CaptureCard* card = nullptr;
    RegisterWindow* window = nullptr;
    std::vector<Access> log;
    std::vector<DWORD> i2cWrites;
    // With a clock set, the moment of each I2C write, in that clock's microseconds.
    std::function<ULONGLONG()> i2cClock;
    std::vector<ULONGLONG> i2cWriteTimes;
    FakeI2cDevice bus;
};
