// frame_renderer.cpp - rendering frames from the scene or an image.
#include "scene/frame_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace qmsim {

namespace {

// A folder of images keeps one still frame per image while they fit in this;
// beyond it one still is kept and made anew whenever the image changes.
constexpr uint64_t kStillBudget = 256ull << 20;
// The scene is drawn on at most this many pixels, however large a sensor a
// model file or a register claims: a larger sensor sees the scene drawn at
// this size and magnified, so memory and drawing stay bounded (48 MB for a
// colour canvas of 16-bit samples).
constexpr uint64_t kMaxScenePixels = 8ull << 20;
constexpr uint32_t kMaxSceneSide = 8192;

// Renders frames in two stages. Render locks, calls Rebuild when a setting that shapes the frame
// has changed, then copies a still frame and, for the moving scene, blits the digits and the box
// over it. Rebuild fills the layout, the sampling tables and the finished blocks that the other
// methods read, so it has to come first. The ramp, and formats without a packing, bypass all this
// and go to RenderFrame.
int64_t FloorEven(int64_t v) { return v & ~int64_t{1}; }

// Sensor coordinate at the centre of cell i of n cells over size: what each
// cell of a lower resolution (a binned or scaled readout) sees.
uint32_t CellCentre(uint64_t i, uint64_t n, uint64_t size) {
    // This is (i + 1/2) * size / n in whole numbers: 4 cells over 8 columns read columns 1, 3, 5
    // and 7. For i below n the result stays below size.
    return static_cast<uint32_t>((2 * i + 1) * size / (2 * n));
}

// The size the scene is drawn at for a sensor of width x height.
void DrawnSize(uint32_t width, uint32_t height, uint32_t* drawnWidth, uint32_t* drawnHeight) {
    double w = std::min(width, kMaxSceneSide), h = std::min(height, kMaxSceneSide);
    if (w * h > static_cast<double>(kMaxScenePixels)) {
        const double shrink = std::sqrt(static_cast<double>(kMaxScenePixels) / (w * h));
        w *= shrink;
        h *= shrink;
    }
    *drawnWidth = std::max<uint32_t>(1, static_cast<uint32_t>(w));
    *drawnHeight = std::max<uint32_t>(1, static_cast<uint32_t>(h));
}

}  // namespace

bool SceneSettings::SameFrameAs(const SceneSettings& o) const {
    // The image sets are compared by pointer, so a newly loaded set causes a rebuild even when its
    // pictures are equal.
    return content == o.content && sensorWidth == o.sensorWidth && sensorHeight == o.sensorHeight &&
           imageWidth == o.imageWidth && imageHeight == o.imageHeight && windowX == o.windowX &&
           windowY == o.windowY && windowWidth == o.windowWidth && windowHeight == o.windowHeight &&
           mirrorX == o.mirrorX && mirrorY == o.mirrorY && brightness == o.brightness && pfnc == o.pfnc &&
           images == o.images;
}

void FrameRenderer::Render(const SceneSettings& settings, uint64_t seq, uint8_t* data, uint32_t length) {
    // An empty window (or one with a size of 0 in either direction, however
    // large the other) has nothing to render.
    if (length == 0) return;
    std::lock_guard<std::mutex> guard(mutex_);
    if (!built_ || !settings.SameFrameAs(requested_)) {
        built_ = false;
        Rebuild(settings);
        requested_ = settings;
        built_ = true;
    }
    if (settings_.content == FrameContent::Ramp || layout_.packing == Packing::None) {
        RenderFrame(seq, data, length);
        return;
    }
    const std::vector<uint8_t>& still = StillFor(seq);
    const size_t copied = std::min<size_t>(length, still.size());
    std::memcpy(data, still.data(), copied);
    if (copied < length) std::memset(data + copied, 0, length - copied);
    if (!moving_ || length != frameBytes_) return;
    uint64_t number = seq;
    for (int k = kFrameDigits - 1; k >= 0; --k) {
        Blit(digits_[number % 10], digitX_[k], digitY_, data);
        number /= 10;
    }
    Blit(box_, PlaceX(movingParts_.BoxX(seq), box_.width), PlaceY(movingParts_.trackY, box_.height), data);
}

void FrameRenderer::Rebuild(const SceneSettings& s) {
    stills_.clear();
    stillMade_.clear();
    moving_ = false;
    settings_ = s;
    settings_.sensorWidth = std::max<uint32_t>(s.sensorWidth, 1);
    settings_.sensorHeight = std::max<uint32_t>(s.sensorHeight, 1);
    settings_.imageWidth = std::max<uint32_t>(s.imageWidth, 1);
    settings_.imageHeight = std::max<uint32_t>(s.imageHeight, 1);
    if (s.content == FrameContent::Scene || s.content == FrameContent::Still) {
        // From here on the drawn scene is the sensor.
        DrawnSize(settings_.sensorWidth, settings_.sensorHeight, &settings_.sensorWidth, &settings_.sensorHeight);
    }
    const SceneSettings& r = settings_;
    layout_ = LayoutOf(r.pfnc);
    frameBytes_ = FrameBytes(r.windowWidth, r.windowHeight, layout_.bitsPerPixel);
    if (r.content == FrameContent::Ramp || layout_.packing == Packing::None) return;
    const bool packed = layout_.packing == Packing::Packed10 || layout_.packing == Packing::Packed12;
    rowBytes_ = packed && r.windowWidth % 2 != 0 ? 0 : r.windowWidth * layout_.bitsPerPixel / 8;

    columns_.resize(r.windowWidth);
    for (uint32_t ox = 0; ox < r.windowWidth; ++ox) {
        const uint64_t ix = uint64_t{r.windowX} + (r.mirrorX ? r.windowWidth - 1 - ox : ox);
        columns_[ox] = CellCentre(ix, r.imageWidth, r.sensorWidth);
    }
    rows_.resize(r.windowHeight);
    for (uint32_t oy = 0; oy < r.windowHeight; ++oy) {
        const uint64_t iy = uint64_t{r.windowY} + (r.mirrorY ? r.windowHeight - 1 - oy : oy);
        rows_[oy] = CellCentre(iy, r.imageHeight, r.sensorHeight);
    }

    if (r.content == FrameContent::Image) {
        const uint64_t n = r.images != nullptr ? r.images->size() : 0;
        const uint64_t slots = n * frameBytes_ <= kStillBudget ? n : 1;
        stills_.resize(slots);
        stillMade_.assign(slots, false);
        return;
    }
    const uint32_t channels = layout_.Mosaic() ? 3 : 1;
    scene_ = LayoutScene(r.sensorWidth, r.sensorHeight);
    const std::shared_ptr<const Canvas> background = SceneBackground(r.sensorWidth, r.sensorHeight, channels);
    const Canvas label = SerialLabel(scene_, serial_, channels);
    stills_.resize(1);
    RenderStill(*background, &label, scene_.serialX, scene_.serialY, stills_[0]);
    stillMade_.assign(1, true);

    moving_ = r.content == FrameContent::Scene && rowBytes_ != 0;
    if (!moving_) return;
    // The moving parts are drawn in frame pixels at their places in the
    // window, so every window shows that the picture is live, and they cost
    // what the window's size allows, whatever the resolution magnifies.
    movingParts_ = LayoutMovingParts(r.windowWidth, r.windowHeight);
    for (int d = 0; d < 10; ++d) digits_[d] = RenderBlock(DigitCell(movingParts_, d, channels));
    box_ = RenderBlock(MovingBox(movingParts_, channels));
    for (int k = 0; k < kFrameDigits; ++k) {
        digitX_[k] = PlaceX(movingParts_.digitsX + int64_t{k} * movingParts_.cellWidth, digits_[0].width);
    }
    digitY_ = PlaceY(movingParts_.digitsY, digits_[0].height);
}

const std::vector<uint8_t>& FrameRenderer::StillFor(uint64_t seq) {
    if (settings_.content != FrameContent::Image) return stills_[0];
    const ImageSet& images = *settings_.images;
    const uint64_t image = seq % images.size();
    const size_t slot = stills_.size() == images.size() ? static_cast<size_t>(image) : 0;
    // A shared slot must also hold the right image. stillSlotImage_ can be left over from earlier
    // settings, but stillMade_, reset by Rebuild, is tested first.
    if (!stillMade_[slot] || (slot == 0 && stills_.size() == 1 && stillSlotImage_ != image)) {
        RenderStill(images[static_cast<size_t>(image)], nullptr, 0, 0, stills_[slot]);
        stillMade_[slot] = true;
        stillSlotImage_ = image;
    }
    return stills_[slot];
}

uint16_t FrameRenderer::Value(const Canvas& c, uint32_t x, uint32_t y, uint32_t ox, uint32_t oy) const {
    const uint16_t* p = c.Pixel(x, y);
    // The filter follows the place in the frame, not on the sensor, so mirroring or an odd window
    // offset leaves the Bayer pattern unchanged.
    const int filter = layout_.filter[(oy & 1) * 2 + (ox & 1)];
    const uint32_t light = c.channels == 1 ? p[0] : filter >= 0 ? p[filter] : Luma(p[0], p[1], p[2]);
    // Exposure and gain scale the light; the sensor saturates at its maximum
    // and black stays black.
    const uint64_t scaled = std::min<uint64_t>((uint64_t{light} * settings_.brightness) >> 16, 65535);
    // At twice the unit brightness, light 40000 becomes 80000 and is capped at 65535; a depth of
    // 10 then shifts by 6 and gives 1023.
    return static_cast<uint16_t>(scaled >> (16 - layout_.depth));
}

void FrameRenderer::RenderStill(const Canvas& canvas, const Canvas* overlay, int64_t overlayX, int64_t overlayY,
                                std::vector<uint8_t>& out) {
    const uint32_t width = settings_.windowWidth;
    out.assign(frameBytes_, 0);
    // Leaves the still all zero and keeps the remainders below from dividing by 0.
    if (canvas.width == 0 || canvas.height == 0) return;
    std::vector<uint16_t>& line = line_;
    line.resize(width);
    for (uint32_t oy = 0; oy < settings_.windowHeight; ++oy) {
        const uint32_t sy = rows_[oy];
        const bool overlayRow = overlay != nullptr && sy >= overlayY && sy < overlayY + int64_t{overlay->height};
        for (uint32_t ox = 0; ox < width; ++ox) {
            const uint32_t sx = columns_[ox];
            if (overlayRow && sx >= overlayX && sx < overlayX + int64_t{overlay->width}) {
                line[ox] = Value(*overlay, static_cast<uint32_t>(sx - overlayX), static_cast<uint32_t>(sy - overlayY),
                                 ox, oy);
            } else {
                // An image smaller than the sensor repeats over it.
                line[ox] = Value(canvas, sx % canvas.width, sy % canvas.height, ox, oy);
            }
        }
        // Pixels are counted through the whole frame because an odd packed row ends inside a pair:
        // with a width of 5, row 1 starts at pixel 5, the second half of the pair at byte 6.
        PackPixels(line.data(), width, static_cast<size_t>(oy) * width, layout_, out.data());
    }
}

FrameRenderer::Block FrameRenderer::RenderBlock(const Canvas& canvas) const {
    // One canvas pixel a frame pixel; the width even, so packed pairs and
    // the mosaic stay whole.
    const SceneSettings& r = settings_;
    Block b;
    b.width = static_cast<int32_t>(std::max<uint32_t>(2, canvas.width & ~1u));
    b.height = static_cast<int32_t>(std::max<uint32_t>(1, canvas.height));
    b.rowBytes = static_cast<uint32_t>(b.width) * layout_.bitsPerPixel / 8;
    b.bytes.assign(size_t{b.rowBytes} * b.height, 0);
    std::vector<uint16_t> line(b.width);
    for (int32_t oy = 0; oy < b.height; ++oy) {
        const int32_t ly = r.mirrorY ? b.height - 1 - oy : oy;
        const uint32_t cy = CellCentre(ly, b.height, canvas.height);
        for (int32_t ox = 0; ox < b.width; ++ox) {
            const int32_t lx = r.mirrorX ? b.width - 1 - ox : ox;
            line[ox] = Value(canvas, CellCentre(lx, b.width, canvas.width), cy, ox, oy);
        }
        PackPixels(line.data(), b.width, 0, layout_, b.bytes.data() + size_t{b.rowBytes} * oy);
    }
    return b;
}

int64_t FrameRenderer::PlaceX(int64_t x, int32_t width) const {
    if (settings_.mirrorX) x = int64_t{settings_.windowWidth} - x - width;
    return FloorEven(x);
}

int64_t FrameRenderer::PlaceY(int64_t y, int32_t height) const {
    if (settings_.mirrorY) y = int64_t{settings_.windowHeight} - y - height;
    return FloorEven(y);
}

void FrameRenderer::Blit(const Block& block, int64_t x, int64_t y, uint8_t* frame) const {
    const int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(x + block.width, settings_.windowWidth);
    const int64_t y0 = std::max<int64_t>(y, 0), y1 = std::min<int64_t>(y + block.height, settings_.windowHeight);
    if (x0 >= x1 || y0 >= y1) return;
    // x0 and x1 are even for packed formats (even places, even widths), so
    // these are whole bytes.
    const uint32_t bits = layout_.bitsPerPixel;
    // At 12 bits, a block 10 wide at x = -4 skips 6 bytes of its row and copies the other 9 to the
    // start of the frame's row.
    const size_t skip = static_cast<size_t>(x0 - x) * bits / 8;
    const size_t at = static_cast<size_t>(x0) * bits / 8;
    const size_t count = static_cast<size_t>(x1) * bits / 8 - at;
    for (int64_t row = y0; row < y1; ++row) {
        std::memcpy(frame + static_cast<size_t>(row) * rowBytes_ + at,
                    block.bytes.data() + static_cast<size_t>(row - y) * block.rowBytes + skip, count);
    }
}

}  // namespace qmsim
