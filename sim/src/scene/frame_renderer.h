// frame_renderer.h - turns what the sensor sees into the bytes of a frame, as
// the camera's settings say: resolution, window, mirroring, brightness
// (exposure and gain), pixel format.
//
// Speed: everything that does not change from frame to frame is rendered
// once per change of the settings: the still frame, and the moving parts
// (digits of the frame number, the box) as small blocks of finished bytes.
// A frame is then one copy of the still frame and a few row copies of those
// blocks at the places the frame number and the box are at; no allocation.
//
// Thread-safe: the delivery thread and qmsim_render_frame share a renderer.
#ifndef QMSIM_SCENE_FRAME_RENDERER_H
#define QMSIM_SCENE_FRAME_RENDERER_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frame_format.h"
#include "scene/canvas.h"
#include "scene/image_file.h"
#include "scene/pixel_layout.h"
#include "scene/test_scene.h"

namespace qmsim {

// The camera's state that shapes a frame, read from its registers.
struct SceneSettings {
    FrameContent content = FrameContent::Scene;
    uint32_t sensorWidth = 0, sensorHeight = 0;  // the full resolution: what the scene is drawn on
    uint32_t imageWidth = 0, imageHeight = 0;    // the current resolution
    uint32_t windowX = 0, windowY = 0, windowWidth = 0, windowHeight = 0;
    bool mirrorX = false, mirrorY = false;
    uint32_t brightness = 65536;  // exposure times gain, 65536 = as the sensor sees it
    uint32_t pfnc = 0x01080001;
    std::shared_ptr<const ImageSet> images;  // content Image

    bool SameFrameAs(const SceneSettings& o) const;
};

class FrameRenderer {
public:
    explicit FrameRenderer(std::string serial) : serial_(std::move(serial)) {}

    // Writes frame seq (length bytes: the frame's size for these settings).
    // Throws std::bad_alloc (or another std::exception) when the frame of new
    // settings cannot be held.
    void Render(const SceneSettings& settings, uint64_t seq, uint8_t* data, uint32_t length);

private:
    // Finished bytes of a moving part: rows of width pixels.
    struct Block {
        int32_t width = 0, height = 0;
        uint32_t rowBytes = 0;
        std::vector<uint8_t> bytes;
    };

    void Rebuild(const SceneSettings& s);
    // The still frame showing canvas (an overlay on top at its sensor place).
    void RenderStill(const Canvas& canvas, const Canvas* overlay, int64_t overlayX, int64_t overlayY,
                     std::vector<uint8_t>& out);
    // A moving part's canvas, drawn in frame pixels, as finished bytes.
    Block RenderBlock(const Canvas& canvas) const;
    uint16_t Value(const Canvas& c, uint32_t x, uint32_t y, uint32_t ox, uint32_t oy) const;
    // Where a moving part at (x, y) of the window lands in the (mirrored)
    // frame, even, so the mosaic keeps its colours and packed pairs stay whole.
    int64_t PlaceX(int64_t x, int32_t width) const;
    int64_t PlaceY(int64_t y, int32_t height) const;
    void Blit(const Block& block, int64_t x, int64_t y, uint8_t* frame) const;
    const std::vector<uint8_t>& StillFor(uint64_t seq);

    const std::string serial_;
    std::mutex mutex_;  // guards everything below
    bool built_ = false;
    SceneSettings requested_;  // the settings the frame was built for
    SceneSettings settings_;   // the same, made usable: sizes of at least 1, the drawn sensor
    PixelLayout layout_;
    uint32_t frameBytes_ = 0;
    uint32_t rowBytes_ = 0;  // 0: rows do not start on whole bytes (odd packed width)
    std::vector<uint32_t> columns_, rows_;  // sensor column and row of each frame column and row
    std::vector<uint16_t> line_;            // one row of values (kept: a folder may render per frame)
    SceneLayout scene_;         // the chart on the (drawn) sensor
    SceneLayout movingParts_;  // the frame number and the box in the window
    std::vector<std::vector<uint8_t>> stills_;  // one per image (or one for the scene)
    std::vector<bool> stillMade_;
    uint64_t stillSlotImage_ = 0;  // the image held when only one still fits
    bool moving_ = false;          // the frame number and the box are drawn
    Block digits_[10];
    Block box_;
    int64_t digitX_[kFrameDigits] = {};
    int64_t digitY_ = 0;
};

}  // namespace qmsim

#endif  // QMSIM_SCENE_FRAME_RENDERER_H
