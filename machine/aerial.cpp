#include "machine/aerial.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace machine {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSubcarrierHz = 4433618.75;
constexpr int kHalfLine = raw::kLineSamples / 2;
constexpr int kFieldLines = 313;  // the last one half a line

uint8_t Clamp(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// Luminance 0..1 and chroma (amplitude 0..1, phase) of one point of a picture.
struct Point {
    double y = 0.5;
    double chroma = 0;
    double phase = 0;
};

Point TestCard(double x, double y) {
    // x, y in 0..1 over the active picture.
    Point p;
    // A black and a white patch, side by side.
    if (y >= 0.10 && y < 0.22) {
        p.y = x < 0.5 ? 0.0 : 1.0;
        return p;
    }
    // The grey-step wedge: eight steps from black to white.
    if (y >= 0.28 && y < 0.40) {
        p.y = std::floor(x * 8) / 7.0;
        return p;
    }
    // Fine vertical lines of falling period, then fine horizontal lines.
    if (y >= 0.46 && y < 0.56) {
        double period = x < 0.25 ? 60 : x < 0.5 ? 40 : x < 0.75 ? 30 : 20;  // in samples
        p.y = std::fmod(std::floor(x * raw::kActiveSamples / (period / 2)), 2.0) ? 1.0 : 0.0;
        return p;
    }
    if (y >= 0.62 && y < 0.72) {
        int row = static_cast<int>(y * raw::kPictureLines);
        p.y = (row / (x < 0.5 ? 1 : 2)) % 2 ? 1.0 : 0.0;
        return p;
    }
    // Circles on a mid-grey ground (the picture is 4:3, so x is stretched by 4/3).
    double dx = (x - 0.5) * 4.0 / 3.0, dy = y - 0.5;
    double r = std::sqrt(dx * dx + dy * dy);
    double ring = std::fabs(r - 0.42);
    p.y = ring < 0.01 ? 1.0 : std::fabs(r - 0.2) < 0.008 ? 0.0 : 0.5;
    return p;
}

Point ColourBars(double x, double) {
    // White, yellow, cyan, green, magenta, red, blue, black at 75 %.
    static const Point bars[8] = {{0.75, 0, 0},        {0.665, 0.34, 2.95}, {0.526, 0.48, 5.03},
                                  {0.440, 0.45, 4.00}, {0.310, 0.45, 0.86}, {0.224, 0.48, 1.89},
                                  {0.086, 0.34, 3.96}, {0.0, 0, 0}};
    return bars[std::clamp(static_cast<int>(x * 8), 0, 7)];
}

// The moving scene's still parts: a ground getting lighter downwards and a clock dial.
constexpr double kDialX = 0.3, kDialY = 0.3, kDialRadius = 0.18, kHandLength = 0.16;

Point SceneGround(double x, double y) {
    Point p;
    p.y = 0.25 + 0.25 * y;
    double dx = (x - kDialX) * 4.0 / 3.0, dy = y - kDialY;
    if (std::fabs(std::sqrt(dx * dx + dy * dy) - kDialRadius) < 0.008) p.y = 1.0;
    return p;
}

// A station sends no more detail than its channel carries: the luminance is the
// mean over thirteen samples around the point (under 3 MHz), the colour the point's.
Point BandLimited(Point (*picture)(double, double), double x, double y) {
    Point p = picture(x, y);
    double sum = 0;
    for (int k = -6; k <= 6; ++k) sum += picture(x + k / double{raw::kActiveSamples}, y).y;
    p.y = sum / 13;
    return p;
}

// Rows 1 .. 288 of templates: the blank line (row 0) with the picture's active part.
void RenderRows(uint8_t* templates, Point (*picture)(double, double)) {
    const double range = raw::kWhiteCode - raw::kBlackCode;
    for (int row = 0; row < raw::kPictureLines; ++row) {
        uint8_t* line = templates + static_cast<size_t>(1 + row) * raw::kLineSamples;
        std::copy(templates, templates + raw::kLineSamples, line);
        double y = (row + 0.5) / raw::kPictureLines;
        // The subcarrier runs on from line to line: 283.75 cycles a line and a bit.
        double linePhase = 2 * kPi * kSubcarrierHz * 64e-6 * row;
        for (int a = 0; a < raw::kActiveSamples; ++a) {
            Point p = BandLimited(picture, (a + 0.5) / raw::kActiveSamples, y);
            double code = raw::kBlackCode + p.y * range;
            if (p.chroma > 0) {
                double t = (raw::kActiveStart + a) / raw::kNominalHz;
                code +=
                    p.chroma * 12.0 * std::sin(2 * kPi * kSubcarrierHz * t + linePhase + p.phase);
            }
            line[raw::kActiveStart + a] = Clamp(code);
        }
    }
}

void FillBlock(uint8_t* templates, double x0, double x1, int row0, int row1, uint8_t code) {
    int a0 = std::clamp(static_cast<int>(x0 * raw::kActiveSamples), 0, raw::kActiveSamples);
    int a1 = std::clamp(static_cast<int>(x1 * raw::kActiveSamples), 0, raw::kActiveSamples);
    for (int row = std::max(row0, 0); row < std::min(row1, raw::kPictureLines); ++row) {
        uint8_t* line =
            templates + static_cast<size_t>(1 + row) * raw::kLineSamples + raw::kActiveStart;
        std::fill(line + a0, line + std::max(a0, a1), code);
    }
}

// A white box crossing the picture in four seconds and the clock's seconds hand.
void DrawMovingParts(uint8_t* templates, int64_t frame) {
    double bx = std::fmod(static_cast<double>(frame) / 100.0, 1.0);
    FillBlock(templates, bx - 0.05, bx + 0.05, static_cast<int>(0.62 * raw::kPictureLines),
              static_cast<int>(0.78 * raw::kPictureLines), raw::kWhiteCode);
    double angle = 2 * kPi * (static_cast<double>(frame % 1500) / 1500.0);
    for (int i = 0; i < 160; ++i) {
        double along = kHandLength * i / 160.0;
        double x = kDialX + along * std::sin(angle) * 3.0 / 4.0;
        double y = kDialY - along * std::cos(angle);
        int row = static_cast<int>(y * raw::kPictureLines);
        FillBlock(templates, x - 0.004, x + 0.004, row - 1, row + 2, raw::kBlackCode);
    }
}

}  // namespace

std::vector<Station> DefaultStations() {
    return {
        {"Pelmo Eins", 55250000, PictureSource::TestCard, 1.0, 0, "", 0},
        {"Pelmo Bars", 175250000, PictureSource::ColourBars, 1.0, 0, "", 0},
        {"Pelmo Live", 210250000, PictureSource::MovingScene, 0.9, 0, "", 0},
        {"Pelmo Drei", 471250000, PictureSource::TestCard, 0.8, 0, "", 0},
        {"Pelmo Fuenf", 503250000, PictureSource::MovingScene, 0.7, 0, "", 0},
        {"Pelmo Sechs", 855250000, PictureSource::TestCard, 0.9, 0, "", 0},
        {"Pelmo Sieben", 623250000, PictureSource::Lavfi, 1.0, 0, "testsrc2=size=320x240:rate=25",
         0},
    };
}

Aerial::Aerial(std::vector<Station> stations, uint64_t seed)
    : stations_(std::move(stations)), random_(seed ? seed : 1) {
    templates_.assign(static_cast<size_t>(1 + raw::kPictureLines) * raw::kLineSamples,
                      raw::kPorchCode);
    // The blank line: sync, porch, burst, porch.
    uint8_t* blank = templates_.data();
    std::fill(blank, blank + raw::kSyncEnd, static_cast<uint8_t>(raw::kSyncCode));
    for (int i = raw::kBurstStart; i < raw::kBurstEnd; ++i)
        blank[i] =
            Clamp(raw::kPorchCode + 4 * std::sin(2 * kPi * kSubcarrierHz * i / raw::kNominalHz));
    for (const Station& s : stations_)
        players_.push_back(IsPlayedSource(s.source) ? std::make_unique<StationPlayer>(s, blank)
                                                    : nullptr);
}

Aerial::~Aerial() = default;

double Aerial::LineNs(const Station& s) const {
    return 64000.0 / (1.0 + s.lineRateOffsetPpm * 1e-6);
}

Aerial::Reception Aerial::Receive(std::optional<int64_t> tunedHz) const {
    Reception r;
    if (!tunedHz) return r;
    for (const Station& s : stations_) {
        double detune = static_cast<double>(*tunedHz - s.carrierHz);
        if (std::fabs(detune) <= 1e6 && (!r.station || std::fabs(detune) < std::fabs(r.detuneHz))) {
            r.station = &s;
            r.detuneHz = detune;
        }
    }
    if (r.station)
        r.noise = (0.8 + 6.0 * std::fabs(r.detuneHz) / 1e6) / std::max(r.station->strength, 0.05);
    return r;
}

CardSignal Aerial::SignalOf(const Reception& r) {
    CardSignal s;
    if (!r.station) return s;
    s.present = true;
    s.locked = true;
    s.lines625 = true;
    s.lumaOverflow = std::fabs(r.detuneHz) <= 300000 && r.station->strength >= 0.5;
    return s;
}

void Aerial::Tune(std::optional<int64_t> tunedHz) {
    current_ = Receive(tunedHz);
    if (current_.station)
        if (StationPlayer* player = PlayerOf(*current_.station)) player->Start();
}

double Aerial::EvenFieldStartBefore(const Station& s, double ns) const {
    double line = LineNs(s);
    double frame = 625 * line;
    double start = std::floor((ns - 312.5 * line) / frame) * frame + 312.5 * line;
    return start;
}

double Aerial::SourceLuminance(PictureSource source, double x, double y, int64_t frame) {
    switch (source) {
        case PictureSource::TestCard: return BandLimited(TestCard, x, y).y;
        case PictureSource::ColourBars: return BandLimited(ColourBars, x, y).y;
        case PictureSource::MovingScene:
            // Its still parts; the box and the hand move from frame to frame.
            (void)frame;
            return BandLimited(SceneGround, x, y).y;
        case PictureSource::File:
        case PictureSource::Lavfi: return 0;
    }
    return 0;
}

void Aerial::RenderPicture(const Station& s, int64_t frame) {
    bool moving = s.source == PictureSource::MovingScene || IsPlayedSource(s.source);
    if (renderedStation_ == &s && (!moving || renderedFrame_ == frame)) return;
    if (StationPlayer* player = PlayerOf(s)) {
        // The player's own lines, as they are; black until its first picture.
        playedLines_ = player->Frame(frame, 625 * LineNs(s) * 1e-9);
        if (!playedLines_ && renderedStation_ != &s) {
            for (int row = 0; row < raw::kPictureLines; ++row)
                std::copy(templates_.begin(), templates_.begin() + raw::kLineSamples,
                          templates_.begin() + (1 + row) * raw::kLineSamples);
            FillBlock(templates_.data(), 0, 1, 0, raw::kPictureLines, raw::kBlackCode);
        }
    } else if (moving) {
        // The still parts once; per frame a copy of them with the moving parts drawn in.
        if (sceneGround_.empty()) {
            RenderRows(templates_.data(), SceneGround);
            sceneGround_ = templates_;
        } else {
            std::copy(sceneGround_.begin(), sceneGround_.end(), templates_.begin());
        }
        DrawMovingParts(templates_.data(), frame);
    } else {
        RenderRows(templates_.data(), s.source == PictureSource::TestCard ? TestCard : ColourBars);
    }
    if (!PlayerOf(s)) playedLines_ = nullptr;
    renderedStation_ = &s;
    renderedFrame_ = frame;
}

const uint8_t* Aerial::LineTemplate(const Station& s, int64_t frame, int line) {
    int row = line - 1 - raw::kBlankLinesBefore;
    if (row < 0 || row >= raw::kPictureLines) return templates_.data();
    RenderPicture(s, frame);
    if (playedLines_) return playedLines_ + static_cast<size_t>(row) * raw::kLineSamples;
    return templates_.data() + static_cast<size_t>(1 + row) * raw::kLineSamples;
}

uint64_t Aerial::NextRandom() {
    random_ ^= random_ << 13;
    random_ ^= random_ >> 7;
    random_ ^= random_ << 17;
    return random_;
}

void Aerial::MakeNoiseTable(double sigma) {
    if (sigma == noiseSigma_) return;
    noiseSigma_ = sigma;
    // Two uniform draws make a triangular spread of the same deviation.
    noiseTable_.resize(65536);
    for (int16_t& n : noiseTable_) {
        uint64_t r = NextRandom();
        double a = static_cast<double>(r & 0xFFFF) / 65536.0,
               b = static_cast<double>(r >> 16 & 0xFFFF) / 65536.0;
        n = static_cast<int16_t>(std::lround((a + b - 1.0) * sigma * 2.449));
    }
}

void Aerial::Fill(double firstNs, double periodNs, uint8_t* out, size_t count) {
    const Station* s = current_.station;
    // A played station whose source failed is on the air with nothing but snow.
    if (s && PlayerOf(*s) && PlayerOf(*s)->Failed()) s = nullptr;
    MakeNoiseTable(s ? current_.noise : 14.0);
    const int16_t* noise = noiseTable_.data();
    uint64_t bits = 0;
    int left = 0;
    auto add = [&](int code) {
        if (left == 0) {
            bits = NextRandom();
            left = 4;
        }
        int v = code + noise[bits & 0xFFFF];
        bits >>= 16;
        --left;
        return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    };
    if (!s) {
        // Snow: noise around mid-grey, no sync anywhere.
        for (size_t i = 0; i < count; ++i) out[i] = add(30);
        return;
    }
    double lineNs = LineNs(*s);
    double fieldNs = 312.5 * lineNs;
    double frameNs = 2 * fieldNs;
    int64_t frame = static_cast<int64_t>(std::floor(firstNs / frameNs));
    double u = firstNs - static_cast<double>(frame) * frameNs;
    bool even = u >= fieldNs;
    if (even) u -= fieldNs;
    int line = static_cast<int>(u / lineNs) + 1;
    // The position in the line in 1/2^32 samples of the station's own line.
    constexpr double kUnit = 4294967296.0;
    uint64_t phase =
        static_cast<uint64_t>((u - (line - 1) * lineNs) / lineNs * raw::kLineSamples * kUnit);
    const uint64_t step = static_cast<uint64_t>(periodNs / lineNs * raw::kLineSamples * kUnit);
    const uint64_t fullLine = uint64_t{raw::kLineSamples} << 32,
                   halfLine = uint64_t{kHalfLine} << 32;
    const uint8_t* tmpl = LineTemplate(*s, frame, line);
    uint64_t length = line == kFieldLines ? halfLine : fullLine;
    size_t i = 0;
    while (i < count) {
        while (phase >= length) {
            phase -= length;
            if (++line > kFieldLines) {
                line = 1;
                if (even) ++frame;
                even = !even;
            }
            length = line == kFieldLines ? halfLine : fullLine;
            tmpl = LineTemplate(*s, frame, line);
        }
        // As many samples as stay in this line.
        size_t inLine = static_cast<size_t>((length - phase + step - 1) / step);
        size_t n = std::min(count - i, inLine);
        for (size_t k = 0; k < n; ++k, phase += step) out[i + k] = add(tmpl[phase >> 32]);
        i += n;
    }
}

}  // namespace machine
