// The card's video side assembled: its I2C bus and tuner, its timing generator, the
// aerial and the DMA engine, joined so that every poll of the status first brings
// the DMA up to date and picks up a new tuning, and a station that appears has the
// generator synchronised to it at once.
#pragma once

#include <memory>
#include <optional>

#include "machine/aerial.h"
#include "machine/card_dma.h"
#include "machine/card_i2c.h"
#include "machine/card_timing.h"

namespace machine {

class CaptureCard;
class PhysicalMemory;

class CardVideo {
public:
    // A clock of nullptr reads the host's monotonic clock (nanoseconds).
    CardVideo(CaptureCard& card, PhysicalMemory& memory,
              std::vector<Station> stations = DefaultStations(), bool tunerAcknowledges = true,
              CardTiming::Clock clock = nullptr);
    CardVideo(const CardVideo&) = delete;
    CardVideo& operator=(const CardVideo&) = delete;

    CardI2c& I2c() { return i2c_; }
    CardTiming& Timing() { return timing_; }
    Aerial& Air() { return aerial_; }
    CardDma& Dma() { return dma_; }

    // Catches up to now: tuning, signal, DMA.
    void Update();

private:
    void Update(uint64_t ns);

    CaptureCard& card_;
    CardI2c i2c_;
    CardTiming timing_;
    Aerial aerial_;
    CardDma dma_;
    std::optional<int64_t> tuned_;
    bool everTuned_ = false;
};

}  // namespace machine
