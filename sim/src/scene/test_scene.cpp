// test_scene.cpp - drawing the built-in scene.
#include "scene/test_scene.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include "scene/bitmap_font.h"

namespace qmsim {

namespace {

// Draws a still chart at 16 bits a channel, along with the small canvases laid over it. One layout
// routine turns a width and height into places and sizes, and both the chart and the overlay
// canvases take their measures from such a layout, so their cells and colours match. The chart is
// painted back to front on a plain fill, then kept in a mutex-guarded cache that hands out shared,
// read-only canvases. Label, digit and box canvases are drawn anew on each call.
constexpr uint16_t kFull = 65535;
constexpr Rgb kBackground{0x1800, 0x1800, 0x1800};
constexpr Rgb kTrack{0x0A00, 0x0A00, 0x0A00};
constexpr Rgb kWhite{0xE800, 0xE800, 0xE800};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kLabel{0xD000, 0xD000, 0x4000};
constexpr Rgb kBox{0xF000, 0x8C00, 0x1800};
constexpr const char* kTitle = "KXCAMDR SIMULATED CAMERA";

// Drops the fraction, then clears the lowest bit: 5.7 becomes 5, then 4.
int64_t Even(double v) { return static_cast<int64_t>(v) & ~int64_t{1}; }
int64_t At(uint32_t size, double fraction) { return Even(size * fraction); }

// Colour bars at three quarters of full scale.
void DrawBars(Canvas& c, int64_t x0, int64_t x1, int64_t y0, int64_t y1) {
    // Red, green, blue switches, ordered white, yellow, cyan, green, magenta, red, blue, black.
    static const uint8_t kBars[8][3] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0},
                                        {1, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}};
    constexpr uint16_t kLevel = 0xC000;
    for (int i = 0; i < 8; ++i) {
        const Rgb colour{static_cast<uint16_t>(kBars[i][0] * kLevel), static_cast<uint16_t>(kBars[i][1] * kLevel),
                         static_cast<uint16_t>(kBars[i][2] * kLevel)};
        // Multiplying before dividing makes each bar end exactly where the next begins, so a width
        // that is no multiple of 8 leaves no gap: 100 pixels give edges 0, 12, 25, 37 and so on to
        // 100.
        c.FillRect(x0 + (x1 - x0) * i / 8, y0, x0 + (x1 - x0) * (i + 1) / 8, y1, colour);
    }
}

void DrawRamps(Canvas& c, int64_t x0, int64_t x1, int64_t y0, int64_t y1, int64_t y2) {
    for (int64_t x = x0; x < x1; ++x) {
        // Dividing by the width less one lets the last column reach full scale. The caller passes
        // even edges, so the width is never 1 and the divisor never 0; with a width of 0 the loop
        // does not run.
        const auto v = static_cast<uint16_t>((x - x0) * kFull / (x1 - x0 - 1));
        c.FillRect(x, y0, x + 1, y1, Rgb{v, v, v});
    }
    for (int i = 0; i < 16; ++i) {
        // 65535 / 15 is exactly 4369, so the 16 steps are evenly spaced from black to full scale.
        const auto v = static_cast<uint16_t>(i * kFull / 15);
        c.FillRect(x0 + (x1 - x0) * i / 16, y1, x0 + (x1 - x0) * (i + 1) / 16, y2, Rgb{v, v, v});
    }
}

// Groups of line pairs, periods 64 down to 2 pixels: vertical lines above,
// horizontal below.
void DrawLinePairs(Canvas& c, int64_t x0, int64_t x1, int64_t y0, int64_t y1) {
    static const int kPeriods[] = {64, 32, 16, 8, 4, 2};
    const int64_t group = (x1 - x0) / 6;
    const int64_t mid = (y0 + y1) / 2;
    for (int g = 0; g < 6; ++g) {
        const int64_t gx0 = x0 + g * group;
        // The last eighth of each group's share stays unpainted, as a gap before the next period.
        const int64_t gx1 = gx0 + group * 7 / 8;
        const int half = kPeriods[g] / 2;
        for (int64_t y = y0; y < y1; ++y) {
            for (int64_t x = gx0; x < gx1; ++x) {
                // Counting from the group's own edge, or from the middle line, starts each pattern
                // with a full white line. With period 8, half is 4: pixels 0 to 3 are white, 4 to
                // 7 black.
                const int64_t along = y < mid ? x - gx0 : y - mid;
                c.Set(static_cast<uint32_t>(x), static_cast<uint32_t>(y), (along / half) % 2 == 0 ? kWhite : kBlack);
            }
        }
    }
}

// Each pixel's angle picks one of 72 sectors of 5 degrees, alternately white and black, so the
// detail grows finer towards the centre.
void DrawStar(Canvas& c, int64_t cx, int64_t cy, int64_t radius) {
    constexpr int kSpokes = 36;
    const double pi = std::acos(-1.0);
    for (int64_t y = cy - radius; y <= cy + radius; ++y) {
        for (int64_t x = cx - radius; x <= cx + radius; ++x) {
            // The half-pixel offset keeps dx and dy from ever being 0, so the angle is defined at
            // the centre too.
            const double dx = static_cast<double>(x - cx) + 0.5;
            const double dy = static_cast<double>(y - cy) + 0.5;
            if (dx * dx + dy * dy > static_cast<double>(radius * radius)) continue;
            // The radius comes from the height, so on a narrow sensor the star can pass the sides;
            // a negative x would turn into a huge value in the cast below.
            if (x < 0 || y < 0 || x >= c.width || y >= c.height) continue;
            const double turn = (std::atan2(dy, dx) + pi) / (2 * pi);
            const int sector = static_cast<int>(turn * 2 * kSpokes);
            c.Set(static_cast<uint32_t>(x), static_cast<uint32_t>(y), sector % 2 == 0 ? kWhite : kBlack);
        }
    }
}

void DrawChecker(Canvas& c, int64_t x0, int64_t x1, int64_t y0, int64_t y1, int64_t square) {
    for (int64_t y = y0; y < y1; ++y) {
        for (int64_t x = x0; x < x1; ++x) {
            const bool white = ((x - x0) / square + (y - y0) / square) % 2 == 0;
            c.Set(static_cast<uint32_t>(x), static_cast<uint32_t>(y), white ? kWhite : kBlack);
        }
    }
}

Canvas DrawBackground(uint32_t w, uint32_t h, uint32_t channels) {
    const SceneLayout l = LayoutScene(w, h);
    Canvas c(w, h, channels);
    c.FillRect(0, 0, w, h, kBackground);
    const int64_t left = At(w, 0.04), right = At(w, 0.96);
    // The top-left corner is marked, so a small window there shows a picture
    // and a mirror shows where the corner went.
    const int64_t corner = std::max<int64_t>(8, h / 20);
    // Each row is one pixel shorter than the one above, which makes a triangle: at a height of 480
    // it is 24 pixels wide in row 0 and 1 pixel in row 23.
    for (int64_t y = 0; y < corner; ++y) c.FillRect(0, y, corner - y, y + 1, kWhite);
    c.DrawText(left, At(h, 0.02), l.textScale, kTitle, kWhite);
    DrawRamps(c, left, right, At(h, 0.09), At(h, 0.165), At(h, 0.20));
    DrawBars(c, left, right, At(h, 0.23), At(h, 0.34));
    DrawLinePairs(c, left, At(w, 0.46), At(h, 0.38), At(h, 0.70));
    DrawStar(c, At(w, 0.625), At(h, 0.54), At(h, 0.155));
    DrawChecker(c, At(w, 0.79), right, At(h, 0.38), At(h, 0.70), std::max<int64_t>(2, h / 32));
    // Five letters and one blank cell fill the six cells that the layout leaves free to the left
    // of the digits.
    c.DrawText(l.digitsX - int64_t{kGlyphAdvance} * 6 * l.textScale, l.digitsY, l.textScale, "FRAME", kLabel);
    c.FillRect(0, At(h, 0.84), w, At(h, 0.97), kTrack);
    // Tick marks along the track, so the box's motion reads against them.
    for (int i = 0; i <= 24; ++i) {
        // The 24 intervals span the box's travel plus its own width, so the last mark stands where
        // the box's right edge would end.
        const int64_t x = l.trackX + int64_t{l.trackLength + l.boxSize} * i / 24;
        c.FillRect(x, At(h, 0.84), x + l.textScale, l.trackY - l.textScale, kWhite);
        c.FillRect(x, l.trackY + l.boxSize + l.textScale, x + l.textScale, At(h, 0.97), kWhite);
    }
    return c;
}

}  // namespace

namespace {

// Shared by both public layouts. textScale must be at least 1, because the cell width derived from
// it is a divisor below.
SceneLayout LayoutWithTextScale(uint32_t width, uint32_t height, uint32_t textScale) {
    SceneLayout l;
    l.width = width;
    l.height = height;
    l.textScale = textScale;
    l.serialX = At(width, 0.04);
    l.serialY = At(height, 0.74);
    l.cellWidth = kGlyphAdvance * l.textScale;
    l.cellHeight = kGlyphLine * l.textScale;
    l.digitsY = l.serialY;
    l.digitsX = Even(width * 0.52 + kGlyphAdvance * 6 * l.textScale);
    const int64_t room = (width * 50 / 100) / l.cellWidth;
    // At least four characters: "SN " and one of the serial.
    l.serialChars = static_cast<uint32_t>(std::max<int64_t>(room, 4));
    l.boxSize = static_cast<uint32_t>(std::max<int64_t>(At(height, 0.10), 2));
    l.trackX = At(width, 0.02);
    l.trackY = At(height, 0.85);
    // The box's width comes off the travel so that its right edge stays within the sensor. Both
    // terms are even, as is boxStep, so the wrapped position stays even as well.
    const int64_t length = At(width, 0.96) - l.boxSize;
    l.trackLength = static_cast<uint32_t>(std::max<int64_t>(length, 0));
    // A width of 640 gives 4 pixels a frame; the minimum of 2 keeps the box moving on tiny sizes.
    l.boxStep = static_cast<uint32_t>(std::max<int64_t>(2, Even(width / 160.0)));
    return l;
}

}  // namespace

SceneLayout LayoutScene(uint32_t width, uint32_t height) {
    return LayoutWithTextScale(width, height, std::max<uint32_t>(1, height / 160));
}

SceneLayout LayoutMovingParts(uint32_t width, uint32_t height) {
    // The digits as large as on the sensor's chart, but all eight inside the
    // window's width where they fit at all, and the box no wider than a
    // quarter of it: the parts never outgrow the window.
    const uint32_t fitting = width / (kFrameDigits * kGlyphAdvance);
    SceneLayout l = LayoutWithTextScale(width, height, std::max<uint32_t>(1, std::min(height / 160, fitting)));
    l.boxSize = static_cast<uint32_t>(std::max<int64_t>(2, std::min<int64_t>(l.boxSize, Even(width / 4.0))));
    // Worked out again because the box may have shrunk: a window 64 wide and 640 high cuts it from
    // 64 to 16 pixels, and the travel becomes 60 - 16 = 44.
    l.trackLength = static_cast<uint32_t>(std::max<int64_t>(At(width, 0.96) - l.boxSize, 0));
    const int64_t digitsWidth = int64_t{kFrameDigits} * l.cellWidth;
    // When the digits are wider than the window the difference is negative, and the outer maximum
    // puts them at the left edge.
    l.digitsX = std::max<int64_t>(0, std::min<int64_t>(l.digitsX, Even(static_cast<double>(width - digitsWidth))));
    // Lifts the digits where needed so that they end above the box's track, but never above the
    // top row.
    l.digitsY = std::max<int64_t>(0, std::min<int64_t>(l.digitsY, l.trackY - l.cellHeight));
    return l;
}

std::shared_ptr<const Canvas> SceneBackground(uint32_t width, uint32_t height, uint32_t channels) {
    // Kept for the life of the process: a handful of sensor sizes at most,
    // and cameras come and go far more often than sizes do. Bounded in
    // count and in bytes, so model files of many sizes cannot pile them up.
    constexpr std::size_t kMaxEntries = 8;
    constexpr std::size_t kMaxSamples = 64u << 20;  // 128 MB
    static std::mutex mutex;
    static std::map<std::tuple<uint32_t, uint32_t, uint32_t>, std::shared_ptr<const Canvas>> cache;
    const auto key = std::make_tuple(width, height, channels);
    // Held while drawing too, so threads asking for the same new size draw it once and the others
    // wait.
    std::lock_guard<std::mutex> guard(mutex);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    const std::size_t wanted = std::size_t{width} * height * channels;
    std::size_t held = 0;
    for (const auto& entry : cache) held += entry.second->samples.size();
    // Entries go in key order, smallest width first, not by age. An evicted canvas lives on while
    // a caller holds its pointer. The loop also ends on an empty cache, so a canvas over the limit
    // by itself is still stored, alone.
    while (!cache.empty() && (cache.size() >= kMaxEntries || held + wanted > kMaxSamples)) {
        held -= cache.begin()->second->samples.size();
        cache.erase(cache.begin());
    }
    auto canvas = std::make_shared<const Canvas>(DrawBackground(width, height, channels));
    cache.emplace(key, canvas);
    return canvas;
}

Canvas SerialLabel(const SceneLayout& layout, const std::string& serial, uint32_t channels) {
    std::string text = "SN " + serial;
    // A long serial loses its end: with room for 8 characters, "SN 1234567" becomes "SN 12345".
    if (text.size() > layout.serialChars) text.resize(layout.serialChars);
    Canvas c(static_cast<uint32_t>(text.size()) * layout.cellWidth, layout.cellHeight, channels);
    c.FillRect(0, 0, c.width, c.height, kBackground);
    c.DrawText(0, 0, layout.textScale, text, kLabel);
    return c;
}

// digit must be 0 to 9, as it is added to the character '0'. The cell is filled with the chart's
// background, so placing it also covers the digit drawn there before.
Canvas DigitCell(const SceneLayout& layout, int digit, uint32_t channels) {
    Canvas c(layout.cellWidth, layout.cellHeight, channels);
    c.FillRect(0, 0, c.width, c.height, kBackground);
    c.DrawText(0, 0, layout.textScale, std::string(1, static_cast<char>('0' + digit)), kLabel);
    return c;
}

Canvas MovingBox(const SceneLayout& layout, uint32_t channels) {
    const uint32_t n = layout.boxSize;
    Canvas c(n, n, channels);
    c.FillRect(0, 0, n, n, kWhite);
    const int64_t border = std::max<int64_t>(1, n / 16);
    c.FillRect(border, border, n - border, n - border, kBox);
    // A 4 x 4 checker in the middle: the box's own fine detail.
    const int64_t inner = n / 2, at = (n - inner) / 2, square = std::max<int64_t>(1, inner / 4);
    for (int64_t y = 0; y < inner; ++y) {
        for (int64_t x = 0; x < inner; ++x) {
            const bool white = (x / square + y / square) % 2 == 0;
            c.Set(static_cast<uint32_t>(at + x), static_cast<uint32_t>(at + y), white ? kWhite : kBlack);
        }
    }
    return c;
}

}  // namespace qmsim
