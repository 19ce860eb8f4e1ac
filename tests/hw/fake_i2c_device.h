// A device on the card's I2C lines for tests and benchmarks: it decodes starts,
// stops and bytes, and acknowledges each byte unless told not to.
#pragma once

#include <vector>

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
