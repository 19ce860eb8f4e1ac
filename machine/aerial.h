// The aerial and the raw sample path: the stations on the air, what the tuner picks
// up from them, and the samples the card digitises in its raw mode.
//
// Raw line format. The chip's raw test output is shaped for the program's decoder
// (which reads the reference level in the sync tip, finds the sync's trailing edge
// in a fixed window and maps a flat level s to 4 s + 40 - reference). One station
// line is 2,268 samples at the nominal 35,437,500 Hz clock (64 us), laid out from
// the start of its sync:
//
//   samples      0 ..  139   sync tip, code 30 (the decoder's reference)
//   samples    140 ..  179   back porch at code 60, colour burst (+-4) at 162 .. 177
//   samples    180 .. 2022   active picture, 52 us: black code 2, white code 57,
//                            colour as the subcarrier (about 8 samples a cycle)
//   samples   2023 .. 2267   front porch at code 60
//
// So the sync's trailing edge (the first place where four samples reach 200) is at
// sample 140; locked, the program's window finds it at 2,248 and its line starts
// 40 samples before it, in the sync tip. The decoded picture: sync columns 0..7
// (grey), porch columns 8..15 (light), the picture from column 16 on with black at
// 4 x 2 + 10 = 18 and white at 4 x 57 + 10 = 238; the inversion probes (56 samples
// into the decoder's line) fall on the porch, never on the picture. The right 6 %
// of the active line lies beyond the decoder's 1,804 samples.
//
// Fields: each field carries 5 blank lines (normal sync, porch level throughout),
// then 288 picture lines, then blank lines to its end; the pass the DMA program
// stores begins 2,108 samples before the first line of the even field once the
// timing generator is synchronised to the station, so displayed row r is picture
// line r. Every line, blank or not, has the same sync.
//
// Pictures: a test card (black and white patches, an eight-step grey wedge,
// gratings of 60 to 20 samples a cycle, alternating lines, circles), colour bars at
// 75 % and a moving scene (a box crossing in four seconds, a clock's seconds hand),
// or pictures from FFmpeg (machine/station_video.h), in grey, black until the first
// is decoded and snow once the source fails. A station's luminance is band-limited as
// its channel would have it: the mean over 13 samples (under 3 MHz).
//
// Reception: a station is received when the tuner sits within 1 MHz of its picture
// carrier; best at the carrier, its noise grows with the detuning (and with lack of
// strength). Elsewhere the card sees snow: noise around mid-grey and no sync.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/card_dma.h"
#include "machine/card_timing.h"
#include "machine/machine_config.h"
#include "machine/station_video.h"

namespace machine {

// PictureSource, Station and DefaultStations() are declared in machine/machine_config.h
// (the machine file names them).

// Raw codes and layout (samples at the nominal clock, from the start of the sync).
namespace raw {
constexpr int kSyncCode = 30, kPorchCode = 60, kBlackCode = 2, kWhiteCode = 57;
constexpr int kLineSamples = 2268;
constexpr int kSyncEnd = 140, kBurstStart = 162, kBurstEnd = 178, kActiveStart = 180,
              kActiveSamples = 1843;
constexpr int kBlankLinesBefore = 5, kPictureLines = 288;
// From the generator's even-field start to the station's first even-field line.
constexpr int kPassToFirstLine = 2108;
constexpr double kNominalHz = 35437500.0;
}  // namespace raw

class Aerial : public SampleSource {
public:
    explicit Aerial(std::vector<Station> stations = DefaultStations(), uint64_t seed = 1);
    ~Aerial();
    Aerial(const Aerial&) = delete;
    Aerial& operator=(const Aerial&) = delete;

    // Which station (if any) the tuner receives at tunedHz, and the signal the card
    // reports for it.
    struct Reception {
        const Station* station = nullptr;
        double detuneHz = 0;
        double noise = 0;  // standard deviation in raw codes
    };
    Reception Receive(std::optional<int64_t> tunedHz) const;
    static CardSignal SignalOf(const Reception& r);

    // Sets what the tuner is tuned to from time ns on.
    void Tune(std::optional<int64_t> tunedHz);
    const Reception& Current() const { return current_; }

    // The station's even-field start nearest before ns (for the generator's resync).
    double EvenFieldStartBefore(const Station& s, double ns) const;

    void Fill(double firstNs, double periodNs, uint8_t* out, size_t count) override;

    const std::vector<Station>& Stations() const { return stations_; }
    // The player of station i when it is a file or filter graph (else nullptr).
    StationPlayer* Player(size_t i) const {
        return i < players_.size() ? players_[i].get() : nullptr;
    }

    // The luminance (0 .. 1) a source shows at (x, y), both 0 .. 1 over the active
    // picture, for measuring a decoded picture against what was sent (the moving
    // scene: its still parts; played sources: 0, see StationReader).
    static double SourceLuminance(PictureSource source, double x, double y, int64_t frame = 0);

private:
    double LineNs(const Station& s) const;
    // The line template (2,268 codes) of field line `line` (1-based) of frame `frame`.
    const uint8_t* LineTemplate(const Station& s, int64_t frame, int line);
    void RenderPicture(const Station& s, int64_t frame);
    // The noise of the current reception as a table of offsets, drawn by random index.
    void MakeNoiseTable(double sigma);
    uint64_t NextRandom();

    StationPlayer* PlayerOf(const Station& s) const {
        return players_[static_cast<size_t>(&s - stations_.data())].get();
    }

    std::vector<Station> stations_;
    std::vector<std::unique_ptr<StationPlayer>> players_;  // per station, null if drawn
    // The played station's lines of the frame rendered last (nullptr: templates_).
    const uint8_t* playedLines_ = nullptr;
    Reception current_;
    uint64_t random_;
    // Templates: [0] blank line, then 288 picture lines of the frame rendered last.
    std::vector<uint8_t> templates_;
    const Station* renderedStation_ = nullptr;
    int64_t renderedFrame_ = -1;
    // The moving scene's still parts, drawn once.
    std::vector<uint8_t> sceneGround_;
    std::vector<int16_t> noiseTable_;
    double noiseSigma_ = -1;
};

}  // namespace machine
