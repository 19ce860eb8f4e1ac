// A device on the card's I2C lines for tests and benchmarks: it decodes starts,
// stops and bytes, and acknowledges each byte unless told not to.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

// A device on the card's I2C lines: both lines open drain, so each reads as the
// wired-AND of what the chip and the device drive.
class FakeI2cDevice {
public:
    // Holding the clock low after the chip releases it, as a slow device does: for
    // stretchMicroseconds of now()'s time, or for ever with kForever.
    static constexpr uint64_t kForever = std::numeric_limits<uint64_t>::max();

    bool acknowledges = true;
    uint64_t stretchMicroseconds = 0;
    std::function<uint64_t()> now;  // needed only when stretching

    std::vector<std::vector<int>> transactions;  // bytes between a start and a stop
    std::vector<int> sdaAtClock;                 // the chip's data line at each rising clock
    int starts = 0, stops = 0;

    int Scl() {
        Release();
        return chipScl & deviceScl;
    }
    int Sda() {
        Release();
        return chipSda & deviceSda;
    }

    void ChipDrives(int scl, int sda) {
        Release();
        int heldScl = deviceScl;
        if (stretchMicroseconds != 0 && chipScl == 0 && scl == 1) {
            heldScl = 0;
            releaseAt = stretchMicroseconds == kForever ? kForever : now() + stretchMicroseconds;
        }
        Apply(scl, sda, heldScl);
    }

private:
    // A stretched clock that is due comes up as a rising edge of its own.
    void Release() {
        if (deviceScl == 0 && releaseAt != kForever && now() >= releaseAt)
            Apply(chipScl, chipSda, 1);
    }

    void Apply(int scl, int sda, int heldScl) {
        const int oldScl = chipScl & deviceScl, oldSda = chipSda & deviceSda;
        chipScl = scl;
        chipSda = sda;
        deviceScl = heldScl;
        const int newScl = chipScl & deviceScl, newSda = chipSda & deviceSda;
        if (oldScl == 1 && newScl == 1 && oldSda != newSda) {
            if (newSda == 0) {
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
        if (oldScl == 0 && newScl == 1) {
            sdaAtClock.push_back(chipSda);
            if (active && bits < 8) {
                current = current << 1 | newSda;
                ++bits;
            } else if (active && bits == 8) {
                bits = 9;  // the acknowledge clock
            }
        }
        if (oldScl == 1 && newScl == 0 && active) {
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

    int chipScl = 1, chipSda = 1, deviceSda = 1, deviceScl = 1;
    uint64_t releaseAt = kForever;
    bool active = false;
    int bits = 0, current = 0;
};
