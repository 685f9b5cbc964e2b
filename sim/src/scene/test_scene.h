// test_scene.h - the built-in scene the simulated sensor looks at.
//
// A chart a person recognises and that shows each setting: a title, a
// 16-bit ramp and grey steps, colour bars, line pairs from 64 down to 2
// pixels, a star and a checkerboard (fine and coarse detail), the camera's
// serial number and the frame number, and a box that moves along a track
// from frame to frame. Everything is placed in fractions of the sensor, so
// every sensor size shows the whole chart.
//
// The still part is drawn once per sensor size and shared; the parts that
// differ per camera (serial) or per frame (frame number, box) are small
// canvases of their own that the renderer places: the serial at its place on
// the sensor, the moving parts at their places in the window.
#ifndef QMSIM_SCENE_TEST_SCENE_H
#define QMSIM_SCENE_TEST_SCENE_H

#include <cstdint>
#include <memory>
#include <string>

#include "scene/canvas.h"

namespace qmsim {

constexpr int kFrameDigits = 8;  // the frame number modulo 10^8, zero-padded

// Where the scene's parts sit on a sensor, in sensor pixels. Positions of
// the parts that move are even, so a Bayer mosaic keeps its colours.
struct SceneLayout {
    uint32_t width = 0, height = 0;
    uint32_t textScale = 1;  // sensor pixels per font pixel
    int64_t serialX = 0, serialY = 0;
    uint32_t serialChars = 0;  // room for "SN " and the serial
    int64_t digitsX = 0, digitsY = 0;
    uint32_t cellWidth = 0, cellHeight = 0;  // one digit
    int64_t trackX = 0, trackY = 0;
    uint32_t trackLength = 0;  // the box's left edge runs over [trackX, trackX + trackLength)
    uint32_t boxSize = 0;
    uint32_t boxStep = 0;      // sensor pixels the box moves per frame

    // The box's left edge in frame seq.
    int64_t BoxX(uint64_t seq) const {
        return trackLength == 0 ? trackX : trackX + static_cast<int64_t>((seq * boxStep) % trackLength);
    }
};

SceneLayout LayoutScene(uint32_t width, uint32_t height);
// Where the moving parts (frame number, box) sit in a window of that size,
// in frame pixels: as on the chart of a sensor of the window's size, so the
// whole frame of the full sensor shows them where the chart has its places
// for them, and any window of 64 x 64 pixels or more shows both.
SceneLayout LayoutMovingParts(uint32_t width, uint32_t height);

// The still part (without serial, frame number and box), cached per size and
// channel count (1 grey, 3 RGB).
std::shared_ptr<const Canvas> SceneBackground(uint32_t width, uint32_t height, uint32_t channels);
// "SN <serial>" on the scene's background, to sit at (serialX, serialY).
Canvas SerialLabel(const SceneLayout& layout, const std::string& serial, uint32_t channels);
// One digit of the frame number, to sit at digitsX + k * cellWidth.
Canvas DigitCell(const SceneLayout& layout, int digit, uint32_t channels);
Canvas MovingBox(const SceneLayout& layout, uint32_t channels);

}  // namespace qmsim

#endif  // QMSIM_SCENE_TEST_SCENE_H
