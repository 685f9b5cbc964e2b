// pixel_test_util.h - setting a simulated camera's pixel format and taking its still frame, for the pixel format tests.
#ifndef KXCAMERA_TESTS_PIXEL_TEST_UTIL_H
#define KXCAMERA_TESTS_PIXEL_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kxcamera.h"
#include "sim_fixture.h"

namespace kxtest {

constexpr uint32_t kRegLayout = 0x294;
constexpr uint32_t kRegLowFormatMask = 0x1002C;
constexpr uint32_t kRegHighFormatMask = 0x10030;
constexpr int32_t kSetPixelFormat = 0x31;  // KXCommand

// Offers every format, so that a layout register changed by a test does not
// leave the driver's format command without a format to choose.
inline void OfferEveryFormat(int32_t camera) {
    SetReg32(camera, kRegLowFormatMask, 0xFFFFFFFEu);
    SetReg32(camera, kRegHighFormatMask, 0xFFFFFFFFu);
}

// Selects a format through the driver, as an application does: the format's
// application code, with the layout the camera's register 0x294 names.
inline void SelectFormat(DeviceHandle handle, const kxc_pixel_format& format) {
    uint32_t code = format.application_code;
    uint32_t size = sizeof code;
    ASSERT_EQ(STATUS_OK, KXCommand(handle, kSetPixelFormat, &code, &size)) << format.name;
}

// The frame the camera sends now (frame 0 of its current content).
inline std::vector<uint8_t> RenderFrame(int32_t camera) {
    std::vector<uint8_t> frame(qmsim_frame_size(camera));
    EXPECT_EQ(static_cast<int32_t>(frame.size()),
              qmsim_render_frame(camera, 0, frame.data(), static_cast<uint32_t>(frame.size())));
    return frame;
}

}  // namespace kxtest

#endif
