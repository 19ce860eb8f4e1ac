#include "machine/station_video.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "machine/aerial.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace machine {

namespace {

constexpr int kWidth = GreyPicture::kWidth, kHeight = GreyPicture::kHeight;
static_assert(kWidth == raw::kActiveSamples && kHeight == raw::kPictureLines);
// Pictures larger than this are refused rather than scaled (a hostile header must not
// make us allocate gigabytes per picture).
constexpr int kMaxSourceSide = 16384;
// Decode errors in a row after which a stream counts as broken.
constexpr int kMaxErrorsInARow = 64;

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

double UsableRate(AVRational r) {
    if (r.num <= 0 || r.den <= 0) return 0;
    double rate = av_q2d(r);
    return rate >= 0.1 && rate <= 1000 ? rate : 0;
}

// The first filter name in a graph that FFmpeg does not know, for a clearer message
// than "Invalid argument" (labels and instance names aside; empty: all are known).
std::string UnknownFilter(const std::string& graph) {
    size_t pos = 0;
    while (pos < graph.size()) {
        size_t end = graph.find_first_of(",;", pos);
        if (end == std::string::npos) end = graph.size();
        std::string filter = graph.substr(pos, end - pos);
        pos = end + 1;
        // Drop [labels] in front, then the options and any @instance name.
        while (true) {
            size_t first = filter.find_first_not_of(" \t\n");
            if (first == std::string::npos || filter[first] != '[') {
                filter.erase(0, first == std::string::npos ? filter.size() : first);
                break;
            }
            size_t close = filter.find(']', first);
            if (close == std::string::npos) return {};
            filter.erase(0, close + 1);
        }
        filter = filter.substr(0, filter.find_first_of("=@[ \t\n"));
        if (!filter.empty() && !avfilter_get_by_name(filter.c_str())) return filter;
        // An option value may hold commas in quotes; past it the split is unreliable.
        if (graph.find_first_of("'\\", pos - 1) != std::string::npos) return {};
    }
    return {};
}

}  // namespace

std::string StationSourceText(PictureSource source, const std::string& media) {
    return std::string(source == PictureSource::File ? "file:" : "lavfi:") + media;
}

// ---------------------------------------------------------------------------------

struct StationReader::Impl {
    PictureSource source = PictureSource::File;
    std::string media, name;

    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    int stream = -1;
    bool draining = false;
    AVFilterGraph* graph = nullptr;
    AVFilterContext* sink = nullptr;

    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    bool pending = false;  // frame holds the first picture, decoded by Open
    SwsContext* sws = nullptr;
    uint8_t* scaled = nullptr;
    size_t scaledBytes = 0;
    std::vector<uint8_t> canvas;

    double rate = 25;
    AVRational timeBase{1, 25};
    // Timestamps: the first of this round, where this round starts on the programme's
    // time line, the last picture's time and how many pictures this round gave.
    int64_t firstPts = AV_NOPTS_VALUE;
    double roundStart = 0;
    double lastSeconds = -1;
    int roundPictures = 0;
    // A source of one picture (a still) is not reopened for every repeat.
    bool still = false;
    std::vector<uint8_t> stillPixels;

    ~Impl() { Close(); }

    void Close() {
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        avfilter_graph_free(&graph);
        sink = nullptr;
        stream = -1;
        draining = false;
    }

    bool OpenFile(std::string& error) {
        struct stat st {};
        if (stat(media.c_str(), &st) != 0) {
            error = name + ": cannot be opened (" + std::strerror(errno) + ")";
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            error = name + ": is a directory, not a video file";
            return false;
        }
        // A pipe or a device could block the open for ever or never end.
        if (!S_ISREG(st.st_mode)) {
            error = name + ": is not a regular file";
            return false;
        }
        if (st.st_size == 0) {
            error = name + ": is empty (0 bytes)";
            return false;
        }
        // The path is a local file and nothing else: no protocol prefix in it, and no
        // playlist inside it, may make the demuxer reach anything but local files.
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        std::string url = "file:" + media;
        int r = avformat_open_input(&format, url.c_str(), nullptr, &options);
        av_dict_free(&options);
        if (r < 0) {
            error = name + ": cannot be read as video (" + AvError(r) + ")";
            return false;
        }
        if ((r = avformat_find_stream_info(format, nullptr)) < 0) {
            error = name + ": cannot be read as video (" + AvError(r) + ")";
            return false;
        }
        const AVCodec* decoder = nullptr;
        r = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (r == AVERROR_STREAM_NOT_FOUND) {
            error = name + ": has no video";
            return false;
        }
        if (r < 0 || !decoder) {
            error = name + ": has no video this system can decode";
            return false;
        }
        stream = r;
        AVStream* st2 = format->streams[stream];
        codec = avcodec_alloc_context3(decoder);
        if (!codec || avcodec_parameters_to_context(codec, st2->codecpar) < 0) {
            error = name + ": its video decoder cannot be set up";
            return false;
        }
        // The station's own thread is the decoder's: no threads of FFmpeg's besides.
        codec->thread_count = 1;
        if ((r = avcodec_open2(codec, decoder, nullptr)) < 0) {
            error = name + ": its video cannot be decoded (" + AvError(r) + ")";
            return false;
        }
        timeBase = st2->time_base;
        double guessed = UsableRate(av_guess_frame_rate(format, st2, nullptr));
        rate = guessed ? guessed : 25;
        return true;
    }

    bool OpenGraph(std::string& error) {
        graph = avfilter_graph_alloc();
        if (!graph) {
            error = name + ": no memory for the filter graph";
            return false;
        }
        // One thread: the station's own decoding thread is where the work belongs.
        graph->nb_threads = 1;
        int r = avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out",
                                             nullptr, nullptr, graph);
        if (r < 0) {
            error = name + ": the filter graph cannot be built (" + AvError(r) + ")";
            return false;
        }
        AVFilterInOut* inputs = avfilter_inout_alloc();
        AVFilterInOut* outputs = nullptr;
        if (!inputs) {
            error = name + ": no memory for the filter graph";
            return false;
        }
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink;
        inputs->pad_idx = 0;
        inputs->next = nullptr;
        r = avfilter_graph_parse_ptr(graph, media.c_str(), &inputs, &outputs, nullptr);
        bool open = inputs || outputs;
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        if (r < 0) {
            std::string unknown = UnknownFilter(media);
            error =
                name + ": the filter graph cannot be built (" +
                (unknown.empty() ? AvError(r) : "there is no filter named \"" + unknown + "\"") +
                ")";
            return false;
        }
        if (open) {
            error = name + ": the filter graph must be one video source with no open inputs";
            return false;
        }
        if ((r = avfilter_graph_config(graph, nullptr)) < 0) {
            error = name + ": the filter graph cannot be built (" + AvError(r) + ")";
            return false;
        }
        if (av_buffersink_get_type(sink) != AVMEDIA_TYPE_VIDEO) {
            error = name + ": the filter graph gives no video";
            return false;
        }
        timeBase = av_buffersink_get_time_base(sink);
        double r2 = UsableRate(av_buffersink_get_frame_rate(sink));
        rate = r2 ? r2 : 25;
        return true;
    }

    bool OpenInput(std::string& error) {
        Close();
        return source == PictureSource::File ? OpenFile(error) : OpenGraph(error);
    }

    // 1: a picture in `frame`; 0: the end of the stream; -1: failure.
    int Read(std::string& error) {
        av_frame_unref(frame);
        if (graph) {
            int r = av_buffersink_get_frame(sink, frame);
            if (r >= 0) return 1;
            if (r == AVERROR_EOF) return 0;
            error = name + ": the filter graph failed (" + AvError(r) + ")";
            return -1;
        }
        int errors = 0;
        for (;;) {
            int r = avcodec_receive_frame(codec, frame);
            if (r >= 0) return 1;
            if (r == AVERROR_EOF) return 0;
            if (r != AVERROR(EAGAIN)) {
                if (++errors >= kMaxErrorsInARow) {
                    error = name + ": the video cannot be decoded (" + AvError(r) + ")";
                    return -1;
                }
                continue;
            }
            if (draining) return 0;
            r = av_read_frame(format, packet);
            if (r == AVERROR_EOF) {
                draining = true;
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (r < 0) {
                error = name + ": the file cannot be read on (" + AvError(r) + ")";
                return -1;
            }
            if (packet->stream_index == stream) {
                r = avcodec_send_packet(codec, packet);
                if (r < 0 && r != AVERROR(EAGAIN) && ++errors >= kMaxErrorsInARow) {
                    av_packet_unref(packet);
                    error = name + ": the video cannot be decoded (" + AvError(r) + ")";
                    return -1;
                }
            }
            av_packet_unref(packet);
        }
    }

    // The picture in `frame` as the station's grey picture.
    bool Convert(GreyPicture& out, std::string& error) {
        const int w = frame->width, h = frame->height;
        if (w <= 0 || h <= 0 || w > kMaxSourceSide || h > kMaxSourceSide) {
            error = name + ": a picture of " + std::to_string(w) + " x " + std::to_string(h) +
                    " pixels cannot be shown";
            return false;
        }
        AVRational sar = frame->sample_aspect_ratio;
        double pixelAspect = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
        double aspect = w * pixelAspect / h;
        // Inside the 4:3 frame: full width with bars above and below, or full height
        // with bars at the sides.
        int outW = kWidth, outH = kHeight;
        if (aspect > 4.0 / 3.0)
            outH = std::clamp(static_cast<int>(std::lround(kHeight * (4.0 / 3.0) / aspect)), 1,
                              kHeight);
        else
            outW =
                std::clamp(static_cast<int>(std::lround(kWidth * aspect / (4.0 / 3.0))), 1, kWidth);
        auto format = static_cast<AVPixelFormat>(frame->format);
        sws = sws_getCachedContext(sws, w, h, format, outW, outH, AV_PIX_FMT_GRAY8, SWS_BICUBIC,
                                   nullptr, nullptr, nullptr);
        if (!sws) {
            const char* fmtName = av_get_pix_fmt_name(format);
            error = name + ": pictures in " + (fmtName ? fmtName : "an unknown format") +
                    " cannot be converted";
            return false;
        }
        // Black is 0 and white 255 on the way out, whatever range the source uses.
        int *invTable = nullptr, *table = nullptr, srcRange = 0, dstRange = 0, brightness = 0,
            contrast = 0, saturation = 0;
        if (sws_getColorspaceDetails(sws, &invTable, &srcRange, &table, &dstRange, &brightness,
                                     &contrast, &saturation) >= 0) {
            if (frame->color_range == AVCOL_RANGE_JPEG) srcRange = 1;
            if (frame->color_range == AVCOL_RANGE_MPEG) srcRange = 0;
            sws_setColorspaceDetails(sws, invTable, srcRange, table, 1, brightness, contrast,
                                     saturation);
        }
        const int stride = (outW + 63) & ~63;
        size_t need = static_cast<size_t>(stride) * outH + 64;
        if (need > scaledBytes) {
            av_freep(&scaled);
            scaled = static_cast<uint8_t*>(av_malloc(need));
            scaledBytes = scaled ? need : 0;
            if (!scaled) {
                error = name + ": no memory for its pictures";
                return false;
            }
        }
        uint8_t* dst[4] = {scaled, nullptr, nullptr, nullptr};
        int dstStride[4] = {stride, 0, 0, 0};
        if (sws_scale(sws, frame->data, frame->linesize, 0, h, dst, dstStride) != outH) {
            error = name + ": a picture could not be converted";
            return false;
        }
        canvas.assign(static_cast<size_t>(kWidth) * kHeight, 0);
        const int x0 = (kWidth - outW) / 2, y0 = (kHeight - outH) / 2;
        for (int y = 0; y < outH; ++y)
            std::memcpy(&canvas[static_cast<size_t>(y0 + y) * kWidth + x0],
                        scaled + static_cast<size_t>(y) * stride, static_cast<size_t>(outW));
        BandLimit(out);
        return true;
    }

    // No more detail than the channel carries: the mean over 13 samples (under
    // 3 MHz), as the drawn pictures have it, the edge samples repeated outwards.
    void BandLimit(GreyPicture& out) const {
        out.pixels.resize(static_cast<size_t>(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y) {
            const uint8_t* in = &canvas[static_cast<size_t>(y) * kWidth];
            uint8_t* o = &out.pixels[static_cast<size_t>(y) * kWidth];
            auto at = [in](int a) { return in[std::clamp(a, 0, kWidth - 1)]; };
            int sum = 0;
            for (int k = -6; k <= 6; ++k) sum += at(k);
            for (int a = 0; a < kWidth; ++a) {
                o[a] = static_cast<uint8_t>((sum + 6) / 13);
                sum += at(a + 7) - at(a - 6);
            }
        }
    }

    double Seconds() {
        int64_t pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) pts = frame->pts;
        double seconds;
        if (pts == AV_NOPTS_VALUE) {
            seconds = lastSeconds < 0 ? 0 : lastSeconds + 1 / rate;
        } else {
            if (firstPts == AV_NOPTS_VALUE) firstPts = pts;
            seconds = roundStart + static_cast<double>(pts - firstPts) * av_q2d(timeBase);
        }
        // Time only runs forward, whatever the stream's stamps say.
        if (lastSeconds >= 0 && !(seconds > lastSeconds + 1e-6)) seconds = lastSeconds + 1 / rate;
        lastSeconds = seconds;
        return seconds;
    }

    bool Next(GreyPicture& out, std::string& error) {
        if (still) {
            out.pixels = stillPixels;
            out.seconds = lastSeconds += 1 / rate;
            return true;
        }
        for (;;) {
            int r = 1;
            if (pending)
                pending = false;
            else
                r = Read(error);
            if (r < 0) return false;
            if (r == 1) {
                out.seconds = Seconds();
                if (!Convert(out, error)) return false;
                ++roundPictures;
                return true;
            }
            // The end: start again, on from the end of the last picture.
            if (roundPictures == 0) {
                error = name + ": the stream ended without a picture";
                return false;
            }
            if (roundPictures == 1) {
                still = true;
                stillPixels = out.pixels;
                Close();
                return Next(out, error);
            }
            roundStart = lastSeconds + 1 / rate;
            firstPts = AV_NOPTS_VALUE;
            roundPictures = 0;
            if (!OpenInput(error)) return false;
        }
    }
};

StationReader::StationReader() : impl_(std::make_unique<Impl>()) {}

StationReader::~StationReader() {
    if (!impl_) return;
    sws_freeContext(impl_->sws);
    av_freep(&impl_->scaled);
    av_packet_free(&impl_->packet);
    av_frame_free(&impl_->frame);
}

bool StationReader::Open(PictureSource source, const std::string& media, std::string& error) {
    Impl& m = *impl_;
    m.source = source;
    m.media = media;
    m.name = StationSourceText(source, media);
    if (!IsPlayedSource(source)) {
        error = "not a played source";
        return false;
    }
    if (media.empty()) {
        error = m.name + (source == PictureSource::File ? ": no path given" : ": no graph given");
        return false;
    }
    if (!m.packet) m.packet = av_packet_alloc();
    if (!m.frame) m.frame = av_frame_alloc();
    if (!m.packet || !m.frame) {
        error = m.name + ": no memory";
        return false;
    }
    if (!m.OpenInput(error)) return false;
    int r = m.Read(error);
    if (r < 0) return false;
    if (r == 0) {
        error = m.name + ": has no picture";
        return false;
    }
    m.pending = true;
    return true;
}

bool StationReader::Next(GreyPicture& out, std::string& error) { return impl_->Next(out, error); }

double StationReader::FrameRate() const { return impl_->rate; }

// ---------------------------------------------------------------------------------

StationPlayer::StationPlayer(const Station& station, const uint8_t* blankLine)
    : station_(station), blank_(blankLine, blankLine + raw::kLineSamples) {}

StationPlayer::~StationPlayer() {
    stop_.store(true, std::memory_order_release);
    wake_.fetch_add(1, std::memory_order_release);
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void StationPlayer::Start() {
    if (started_) return;
    started_ = true;
    for (Slot& slot : slots_)
        slot.lines.resize(static_cast<size_t>(raw::kPictureLines) * raw::kLineSamples);
    thread_ = std::thread([this] { Run(); });
}

std::string StationPlayer::Failure() const {
    std::lock_guard lock(failureMutex_);
    return failure_;
}

void StationPlayer::Fail(const std::string& message) {
    std::string who = "station \"" + station_.name + "\"";
    if (station_.line) who += " (line " + std::to_string(station_.line) + ")";
    {
        std::lock_guard lock(failureMutex_);
        failure_ = who + ": " + message;
    }
    failed_.store(true, std::memory_order_release);
    std::fprintf(stderr, "virtual PC: %s; the station shows snow from now on\n",
                 (who + ": " + message).c_str());
}

void StationPlayer::Run() {
    StationReader reader;
    std::string error;
    if (!reader.Open(station_.source, station_.media, error)) {
        Fail(error);
        return;
    }
    const double period = 1 / reader.FrameRate();
    GreyPicture picture;
    const double range = raw::kWhiteCode - raw::kBlackCode;
    uint8_t codes[256];
    for (int g = 0; g < 256; ++g)
        codes[g] = static_cast<uint8_t>(std::lround(raw::kBlackCode + g * range / 255.0));
    while (!stop_.load(std::memory_order_acquire)) {
        uint32_t seen = wake_.load(std::memory_order_acquire);
        uint64_t made = made_.load(std::memory_order_relaxed);
        if (made - released_.load(std::memory_order_acquire) >= kSlots) {
            wake_.wait(seen, std::memory_order_acquire);
            continue;
        }
        if (!reader.Next(picture, error)) {
            Fail(error);
            return;
        }
        // Overtaken before it could be shown: decode on, convert nothing.
        double wanted = static_cast<double>(wantedMicros_.load(std::memory_order_relaxed)) * 1e-6;
        if (made > 0 && picture.seconds + period < wanted) continue;
        Slot& slot = slots_[made % kSlots];
        for (int row = 0; row < raw::kPictureLines; ++row) {
            uint8_t* line = slot.lines.data() + static_cast<size_t>(row) * raw::kLineSamples;
            std::memcpy(line, blank_.data(), raw::kLineSamples);
            const uint8_t* grey = picture.pixels.data() + static_cast<size_t>(row) * kWidth;
            for (int a = 0; a < kWidth; ++a) line[raw::kActiveStart + a] = codes[grey[a]];
        }
        slot.seconds = picture.seconds;
        made_.store(made + 1, std::memory_order_release);
    }
}

const uint8_t* StationPlayer::Frame(int64_t frame, double frameSeconds) {
    if (failed_.load(std::memory_order_acquire)) return nullptr;
    if (!haveFrame_) {
        haveFrame_ = true;
        lastFrame_ = frame;
    } else if (frame != lastFrame_) {
        // On one frame, whether this is the next frame or the first since the station
        // was last received (its programme waits while nobody watches it).
        playSeconds_ += frameSeconds;
        lastFrame_ = frame;
        wantedMicros_.store(static_cast<int64_t>(playSeconds_ * 1e6), std::memory_order_relaxed);
    } else if (haveShown_) {
        return slots_[shown_ % kSlots].lines.data();
    }
    uint64_t made = made_.load(std::memory_order_acquire);
    if (!haveShown_) {
        if (made == 0) return nullptr;
        haveShown_ = true;
        shown_ = 0;
    }
    // The latest picture that is due; one due and not made yet leaves the last on.
    constexpr double kSlack = 1e-3;
    uint64_t before = shown_;
    while (shown_ + 1 < made && slots_[(shown_ + 1) % kSlots].seconds <= playSeconds_ + kSlack)
        ++shown_;
    if (shown_ + 1 >= made && slots_[shown_ % kSlots].seconds + frameSeconds <= playSeconds_)
        ++late_;
    if (shown_ != before) {
        released_.store(shown_, std::memory_order_release);
        wake_.fetch_add(1, std::memory_order_release);
        wake_.notify_one();
    }
    return slots_[shown_ % kSlots].lines.data();
}

}  // namespace machine
