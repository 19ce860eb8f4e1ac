#include "machine/card_video.h"

#include "machine/capture_card.h"

namespace machine {

CardVideo::CardVideo(CaptureCard& card, PhysicalMemory& memory, std::vector<Station> stations,
                     bool tunerAcknowledges, CardTiming::Clock clock)
    : card_(card),
      i2c_(tunerAcknowledges,
           clock ? CardI2c::Clock([clock] { return clock() / 1000; }) : CardI2c::Clock(nullptr)),
      timing_(card, clock),
      aerial_(std::move(stations)),
      dma_(card, timing_, memory, aerial_) {
    i2c_.Install(card);
    timing_.SetObserver([this](uint64_t ns) { Update(ns); });
}

void CardVideo::Update() { Update(timing_.NowNs()); }

void CardVideo::Update(uint64_t ns) {
    auto lock = card_.Lock();
    // The samples up to now belong to what was tuned until now.
    dma_.Advance(ns);
    std::optional<int64_t> tuned = i2c_.TunedFrequency();
    if (everTuned_ && tuned == tuned_) return;
    everTuned_ = true;
    const Station* before = aerial_.Current().station;
    tuned_ = tuned;
    aerial_.Tune(tuned);
    const Aerial::Reception& now = aerial_.Current();
    timing_.SetSignal(Aerial::SignalOf(now));
    if (now.station && now.station != before) {
        // Lock to the station: the generator's even field starts 2,108 samples before
        // the station's even-field first line, and its frame 313 lines before that.
        double sample = 1e9 / CardTiming::ClockHz(card_);
        double stationEven = aerial_.EvenFieldStartBefore(*now.station, static_cast<double>(ns));
        double frameStart =
            stationEven - (raw::kPassToFirstLine + 313.0 * CardTiming::kLineClocks) * sample;
        timing_.Resynchronise(frameStart > 0 ? static_cast<uint64_t>(frameStart) : 0);
    }
}

}  // namespace machine
