// pelmo-art: draws the program's own pictures and writes them as the files the
// resource script names: pelmo.ico (icon 128, one 64 x 64 image in 256 colours, a
// television set) and monitor.bmp (bitmap 132, 60 x 60 in 256 colours, a monitor).
//   pelmo-art OUTDIR
// Shapes are drawn with 4 x 4 supersampling and then mapped to a fixed palette (a
// 6 x 6 x 6 colour cube, greys and browns), so the pictures stay smooth at 256 colours.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

Rgba Colour(int r, int g, int b) { return Rgba{r / 255.f, g / 255.f, b / 255.f, 1}; }

class Canvas {
public:
    explicit Canvas(int size) : n_(size), px_(static_cast<size_t>(size) * size) {}
    int size() const { return n_; }
    const Rgba& at(int x, int y) const { return px_[static_cast<size_t>(y) * n_ + x]; }

    // Paints `colour` where `inside(x, y)` holds, with coverage from 16 samples a pixel.
    void Fill(const std::function<bool(float, float)>& inside, Rgba colour) {
        for (int y = 0; y < n_; ++y)
            for (int x = 0; x < n_; ++x) {
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx)
                        if (inside(x + (sx + 0.5f) / 4, y + (sy + 0.5f) / 4)) ++hits;
                if (!hits) continue;
                float c = hits / 16.f * colour.a;
                Rgba& d = px_[static_cast<size_t>(y) * n_ + x];
                d.r = colour.r * c + d.r * (1 - c);
                d.g = colour.g * c + d.g * (1 - c);
                d.b = colour.b * c + d.b * (1 - c);
                d.a = c + d.a * (1 - c);
            }
    }

    // A vertical gradient inside a shape.
    void FillGradient(const std::function<bool(float, float)>& inside, Rgba top, Rgba bottom,
                      float y0, float y1) {
        for (int row = 0; row < n_; ++row) {
            float t = std::clamp((row + 0.5f - y0) / (y1 - y0), 0.f, 1.f);
            Rgba c{top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t,
                   top.b + (bottom.b - top.b) * t, 1};
            Fill([&](float x, float y) { return y >= row && y < row + 1 && inside(x, y); }, c);
        }
    }

private:
    int n_;
    std::vector<Rgba> px_;
};

auto RoundRect(float l, float t, float r, float b, float radius) {
    return [=](float x, float y) {
        if (x < l || x > r || y < t || y > b) return false;
        float cx = std::clamp(x, l + radius, r - radius),
              cy = std::clamp(y, t + radius, b - radius);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
    };
}

auto Circle(float cx, float cy, float radius) {
    return [=](float x, float y) {
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
    };
}

auto Line(float x0, float y0, float x1, float y1, float width) {
    return [=](float x, float y) {
        float dx = x1 - x0, dy = y1 - y0;
        float t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.f, 1.f);
        float px = x0 + t * dx - x, py = y0 + t * dy - y;
        return px * px + py * py <= width * width / 4;
    };
}

auto Polygon(std::vector<std::pair<float, float>> pts) {
    return [pts](float x, float y) {
        bool in = false;
        for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            auto [xi, yi] = pts[i];
            auto [xj, yj] = pts[j];
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
        }
        return in;
    };
}

// The fixed palette: index 0 black (the icon's transparent pixels use it), the colour
// cube, 24 greys and a ramp of 16 browns for the cabinet's shading.
std::vector<uint32_t> Palette() {
    std::vector<uint32_t> p;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) p.push_back((r * 51u << 16) | (g * 51u << 8) | b * 51u);
    for (int i = 0; i < 24; ++i) {
        uint32_t v = static_cast<uint32_t>(std::lround(255.0 * (i + 1) / 25));
        p.push_back((v << 16) | (v << 8) | v);
    }
    for (int i = 0; i < 16; ++i) {
        double t = i / 15.0;
        auto mix = [t](int a, int b) {
            return static_cast<uint32_t>(std::lround(a + (b - a) * t));
        };
        p.push_back((mix(60, 230) << 16) | (mix(40, 176) << 8) | mix(30, 120));
    }
    return p;  // 256 entries; entry 0 is black
}

uint8_t Nearest(const std::vector<uint32_t>& pal, const Rgba& c) {
    int r = std::lround(std::clamp(c.r, 0.f, 1.f) * 255),
        g = std::lround(std::clamp(c.g, 0.f, 1.f) * 255),
        b = std::lround(std::clamp(c.b, 0.f, 1.f) * 255);
    int best = 0, bestD = 1 << 30;
    for (size_t i = 0; i < pal.size(); ++i) {
        int dr = r - static_cast<int>(pal[i] >> 16 & 255),
            dg = g - static_cast<int>(pal[i] >> 8 & 255), db = b - static_cast<int>(pal[i] & 255);
        int d = dr * dr + dg * dg + db * db;
        if (d < bestD) bestD = d, best = static_cast<int>(i);
    }
    return static_cast<uint8_t>(best);
}

void Le(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i));
}

// BITMAPINFOHEADER (height as given), palette, 8-bit rows bottom up; with `mask`, the
// 1-bit AND mask follows (1 = transparent).
std::string Dib(const Canvas& c, const std::vector<uint32_t>& pal, bool mask) {
    int n = c.size();
    std::string s;
    Le(s, 40, 4);
    Le(s, n, 4);
    Le(s, mask ? 2 * n : n, 4);
    Le(s, 1, 2);
    Le(s, 8, 2);
    Le(s, 0, 4);
    int stride = (n + 3) & ~3, maskStride = ((n + 31) / 32) * 4;
    Le(s, stride * n + (mask ? maskStride * n : 0), 4);
    Le(s, 0, 4);
    Le(s, 0, 4);
    Le(s, 256, 4);
    Le(s, 0, 4);
    for (uint32_t p : pal) Le(s, p, 4);  // RGBQUAD: blue, green, red, 0
    for (int y = n - 1; y >= 0; --y) {
        for (int x = 0; x < n; ++x) {
            const Rgba& p = c.at(x, y);
            bool clear = mask && p.a < 0.5f;
            // Edge pixels are blended with the classic desktop's grey, what they most often
            // stand on, since the mask has no partial coverage.
            Rgba o = p;
            if (p.a < 1) {
                float bg = 192 / 255.f;
                o = Rgba{p.r + bg * (1 - p.a), p.g + bg * (1 - p.a), p.b + bg * (1 - p.a), 1};
            }
            s += static_cast<char>(clear ? 0 : Nearest(pal, o));
        }
        for (int x = n; x < stride; ++x) s += '\0';
    }
    if (mask)
        for (int y = n - 1; y >= 0; --y) {
            std::string row(static_cast<size_t>(maskStride), '\0');
            for (int x = 0; x < n; ++x)
                if (c.at(x, y).a < 0.5f)
                    row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
            s += row;
        }
    return s;
}

// Icon 128: a television set with its aerial and a red recording lamp.
Canvas DrawTelevision() {
    Canvas c(64);
    const Rgba cabinetDark = Colour(60, 40, 30), cabinet = Colour(150, 96, 56),
               cabinetLight = Colour(204, 150, 96), black = Colour(0, 0, 0);
    // Aerial.
    c.Fill(Line(32, 15, 17, 2, 2.2f), Colour(40, 40, 40));
    c.Fill(Line(32, 15, 47, 2, 2.2f), Colour(40, 40, 40));
    c.Fill(Circle(17, 2.5f, 2), Colour(70, 70, 70));
    c.Fill(Circle(47, 2.5f, 2), Colour(70, 70, 70));
    c.Fill(RoundRect(25, 12, 39, 18, 3), Colour(50, 50, 50));
    // Feet.
    c.Fill(RoundRect(10, 56, 17, 63, 1.5f), cabinetDark);
    c.Fill(RoundRect(47, 56, 54, 63, 1.5f), cabinetDark);
    // Cabinet with a shaded rim.
    c.Fill(RoundRect(1, 16, 63, 59, 6), cabinetDark);
    c.FillGradient(RoundRect(2, 17, 62, 58, 5), cabinetLight, cabinet, 17, 58);
    // Screen: a bezel, then the tube's picture in greys (the program shows a grey
    // picture) with a highlight.
    c.Fill(RoundRect(5, 20, 47, 55, 6), black);
    c.FillGradient(RoundRect(7, 22, 45, 53, 5), Colour(150, 170, 180), Colour(60, 70, 80), 22, 53);
    for (int i = 0; i < 5; ++i) {
        int v = 230 - i * 40;
        float x0 = 10 + i * 6.6f;
        c.Fill(
            [=](float x, float y) {
                return x >= x0 && x < x0 + 6.6f && y >= 26 && y < 42 &&
                       RoundRect(7, 22, 45, 53, 5)(x, y);
            },
            Rgba{v / 255.f, v / 255.f, v / 255.f, 0.85f});
    }
    c.Fill(Polygon({{10, 25}, {26, 25}, {10, 36}}), Rgba{1, 1, 1, 0.35f});
    // Control strip: two knobs and the recording lamp.
    c.Fill(RoundRect(49, 20, 60, 55, 3), Colour(110, 70, 40));
    c.Fill(Circle(54.5f, 27, 3.6f), black);
    c.Fill(Circle(54.5f, 27, 2.8f), Colour(200, 200, 200));
    c.Fill(Line(54.5f, 27, 56.5f, 25, 1.2f), black);
    c.Fill(Circle(54.5f, 37, 3.6f), black);
    c.Fill(Circle(54.5f, 37, 2.8f), Colour(200, 200, 200));
    c.Fill(Line(54.5f, 37, 52.5f, 35, 1.2f), black);
    c.Fill(Circle(54.5f, 48, 3.4f), Colour(90, 0, 0));
    c.Fill(Circle(54.5f, 48, 2.6f), Colour(255, 0, 0));
    c.Fill(Circle(53.7f, 47.2f, 0.9f), Colour(255, 200, 200));
    return c;
}

// Bitmap 132: a monitor on its stand, on the dialog grey.
Canvas DrawMonitor() {
    Canvas c(60);
    c.Fill([](float, float) { return true; }, Colour(192, 192, 192));
    const Rgba casing = Colour(224, 220, 204), casingShade = Colour(160, 156, 140),
               black = Colour(0, 0, 0);
    // Stand and foot.
    c.Fill(Polygon({{24, 44}, {36, 44}, {38, 52}, {22, 52}}), casingShade);
    c.Fill(RoundRect(13, 51, 47, 57, 2), casingShade);
    c.Fill(RoundRect(14, 51, 46, 55.5f, 2), casing);
    // Casing.
    c.Fill(RoundRect(3, 3, 57, 46, 3), Colour(96, 92, 80));
    c.FillGradient(RoundRect(4, 4, 56, 45, 2.5f), Colour(240, 236, 220), casing, 4, 45);
    // Screen.
    c.Fill(RoundRect(8, 7, 52, 38, 2), casingShade);
    c.Fill(RoundRect(9, 8, 51, 37, 2), black);
    // A flat blue screen with a glint: a gradient would band in 256 colours.
    c.Fill(RoundRect(10, 9, 50, 36, 2), Colour(0, 51, 153));
    c.Fill(Polygon({{12, 11}, {30, 11}, {12, 24}}), Colour(51, 102, 204));
    // Power lamp and button.
    c.Fill(Circle(47, 41.5f, 1.4f), Colour(0, 200, 0));
    c.Fill(RoundRect(39, 40, 43, 43, 0.8f), casingShade);
    return c;
}

bool Write(const std::string& path, const std::string& data) {
    std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    ok = std::fclose(f) == 0 && ok;
    if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(tmp.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pelmo-art OUTDIR\n");
        return 2;
    }
    std::string dir = argv[1];
    auto pal = Palette();

    std::string image = Dib(DrawTelevision(), pal, true);
    std::string ico;
    Le(ico, 0, 2);
    Le(ico, 1, 2);
    Le(ico, 1, 2);
    ico += static_cast<char>(64);  // width
    ico += static_cast<char>(64);  // height
    ico += '\0';                   // 256 colours
    ico += '\0';
    Le(ico, 1, 2);
    Le(ico, 8, 2);
    Le(ico, static_cast<uint32_t>(image.size()), 4);
    Le(ico, 22, 4);
    ico += image;

    std::string dib = Dib(DrawMonitor(), pal, false);
    std::string bmp = "BM";
    Le(bmp, static_cast<uint32_t>(14 + dib.size()), 4);
    Le(bmp, 0, 4);
    Le(bmp, 14 + 40 + 256 * 4, 4);
    bmp += dib;

    if (!Write(dir + "/pelmo.ico", ico) || !Write(dir + "/monitor.bmp", bmp)) {
        std::fprintf(stderr, "pelmo-art: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
