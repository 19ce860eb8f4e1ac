// Stations whose pictures come from FFmpeg: a video file (`file:PATH`, opened by
// libavformat, decoded by libavcodec) or one of FFmpeg's generated sources
// (`lavfi:GRAPH`, run by libavfilter). Either way each picture is turned into the
// station's grey picture by libswscale: aspect kept inside the 4:3 frame (black bars
// where it does not fill it), one field's 288 lines, the active line's samples, then
// band-limited as the channel would carry it.
//
// A StationPlayer decodes on a thread of its own, a few pictures ahead, into full
// line templates, so the card (which asks for pictures under its lock) never waits
// for FFmpeg: a source that cannot keep up leaves the last picture on the air.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "machine/machine_config.h"

namespace machine {

// The station's grey picture: kGreyWidth samples (the active line) by kGreyHeight
// lines, 0 black .. 255 white, and when it is due from the start of the programme.
struct GreyPicture {
    static constexpr int kWidth = 1843, kHeight = 288;
    std::vector<uint8_t> pixels;  // kWidth * kHeight, row 0 at the top
    double seconds = 0;           // presentation time, rising across loops
};

// Reads a source picture by picture, in order, forever: a file starts again at its
// end and a generated source that ends is started afresh. Not thread-safe; one
// reader per thread.
class StationReader {
public:
    StationReader();
    ~StationReader();
    StationReader(const StationReader&) = delete;
    StationReader& operator=(const StationReader&) = delete;

    // Opens `source` (PictureSource::File or Lavfi, with its path or graph) and decodes
    // its first picture, so that a source that cannot show anything is refused here.
    // On failure returns false with a message such as "file:/x.mp4: has no video".
    bool Open(PictureSource source, const std::string& media, std::string& error);
    // The next picture. On failure (the stream broke off) returns false with a message.
    bool Next(GreyPicture& out, std::string& error);
    // The source's own frame rate (pictures a second), known once open.
    double FrameRate() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// "file:PATH" or "lavfi:GRAPH": the machine file's spelling of a source.
std::string StationSourceText(PictureSource source, const std::string& media);

// Whether `source` is shown by a StationPlayer.
inline bool IsPlayedSource(PictureSource source) {
    return source == PictureSource::File || source == PictureSource::Lavfi;
}

class StationPlayer {
public:
    // blankLine: the raw codes of a line without picture (kLineSamples), the frame
    // every picture line starts from. Nothing is opened before Start().
    StationPlayer(const Station& station, const uint8_t* blankLine);
    ~StationPlayer();
    StationPlayer(const StationPlayer&) = delete;
    StationPlayer& operator=(const StationPlayer&) = delete;

    // Starts decoding (once; later calls do nothing). Called when the station is
    // first received, so that an unwatched station costs nothing.
    void Start();

    // The consumer's side, called under the card's lock, never blocking and never
    // allocating. The 288 line templates (kLineSamples each) the station sends in
    // its frame `frame` (frames last frameSeconds); nullptr while the first picture
    // is not ready yet or once the source failed.
    const uint8_t* Frame(int64_t frame, double frameSeconds);
    bool Failed() const { return failed_.load(std::memory_order_acquire); }
    // Why it failed (empty while it has not).
    std::string Failure() const;

    // Pictures made and not yet given back, the one on the air included (kSlots when
    // the decoder is as far ahead as it goes).
    int Queued() const {
        return static_cast<int>(made_.load(std::memory_order_acquire) -
                                released_.load(std::memory_order_acquire));
    }
    static constexpr int kSlots = 4;

    // Consumer side: how many frames found no newer picture although one was due
    // (the decoder had fallen behind), for benches.
    uint64_t Late() const { return late_; }

private:
    struct Slot {
        std::vector<uint8_t> lines;  // 288 * kLineSamples
        double seconds = 0;
    };
    void Run();
    void Fail(const std::string& message);

    Station station_;
    std::vector<uint8_t> blank_;
    Slot slots_[kSlots];
    // Pictures made (producer) and pictures given back (consumer); slots
    // [released_, made_) hold pictures, the consumer shows one of them.
    std::atomic<uint64_t> made_{0};
    std::atomic<uint64_t> released_{0};
    // The programme time the consumer has reached, in microseconds, so that the
    // producer skips converting pictures already overtaken.
    std::atomic<int64_t> wantedMicros_{0};
    // Bumped on every release and at the stop, for the producer to wait on.
    std::atomic<uint32_t> wake_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    mutable std::mutex failureMutex_;
    std::string failure_;
    std::thread thread_;
    bool started_ = false;

    // The consumer's own state (under the card's lock).
    uint64_t shown_ = 0;  // index of the picture on the air, valid when haveShown_
    bool haveShown_ = false;
    int64_t lastFrame_ = 0;
    bool haveFrame_ = false;
    double playSeconds_ = 0;
    uint64_t late_ = 0;
};

}  // namespace machine
