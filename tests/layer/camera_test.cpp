// camera_test.cpp - opening, closing and the geometry of cameras through the layer.
#include <gtest/gtest.h>

#include "kxcamera.h"
#include "sim_fixture.h"

namespace {

using kxtest::SimTest;

// Follows a camera through its life in the layer: plugged into the simulator, opened by position
// or serial, asked for its geometry and raw driver handle, and closed. The layer's calls are mixed
// with direct driver calls on the same handle, so the tests also show that both see one device.
class LayerCamera : public SimTest {};

TEST_F(LayerCamera, OpensBySerialReadsTheGeometryAndEndsTheHandleOnClose) {
    qmsim_plug("mono", "<TYPE>74</TYPE><SN>M1</SN><INDEX>0</INDEX>");
    int32_t count = 0;
    ASSERT_EQ(STATUS_OK, KXGetDeviceTotal(&count));
    kxc_camera *camera = nullptr;
    ASSERT_EQ(KXC_OK, kxc_open_serial("M1", &camera));
    EXPECT_STREQ(kxc_camera_serial(camera), "M1");
    DeviceHandle handle = kxc_camera_handle(camera);
    ASSERT_NE(handle, nullptr);
    // The window is set through the driver, so the geometry read next must come from the camera's
    // present state: 640 x 480 in Mono8 gives 307200 bytes.
    ASSERT_EQ(STATUS_OK, KXSetOutputWindow(handle, 0, 0, 640, 480));
    kxc_geometry g{};
    ASSERT_EQ(KXC_OK, kxc_camera_geometry(camera, &g));
    EXPECT_EQ(g.width, 640u);
    EXPECT_EQ(g.height, 480u);
    EXPECT_EQ(g.pfnc, kxc_pixel_format_by_name("Mono8")->pfnc);
    EXPECT_EQ(g.bytes, 640u * 480u);
    ASSERT_EQ(KXC_OK, kxc_close(camera));
    // The handle was fetched before the close because the camera object must not be used after it.
    EXPECT_EQ(STATUS_DEVICE_HANDLE_INVALID, KXTriggerShot(handle));
}

TEST_F(LayerCamera, AnOpenCameraCannotBeOpenedTwiceAndTheRefusalIsNamed) {
    qmsim_plug("mono", "<TYPE>74</TYPE><SN>M1</SN><INDEX>0</INDEX>");
    kxc_camera *first = nullptr;
    ASSERT_EQ(KXC_OK, kxc_open(1, &first));
    kxc_camera *second = nullptr;
    EXPECT_EQ(STATUS_IN_WORK, kxc_open(1, &second));
    EXPECT_EQ(second, nullptr);
    char text[256];
    kxc_last_error(text, sizeof text);
    // The message names the driver call and the position it was given.
    EXPECT_NE(std::string(text).find("BeginKXDevice(1): STATUS_IN_WORK"), std::string::npos) << text;
    EXPECT_EQ(KXC_OK, kxc_close(first));
    EXPECT_EQ(KXC_OK, kxc_close(nullptr));
}

// The driver keeps its last enumeration; opening counts afresh, so a camera
// plugged in after that count opens by its position and by its serial.
TEST_F(LayerCamera, OpensACameraPluggedInAfterTheLastCount) {
    qmsim_plug("mono", "<TYPE>74</TYPE><SN>M1</SN><INDEX>0</INDEX>");
    // This count fixes the driver's enumeration at one camera, so position 2 can only open if
    // kxc_open counts again.
    int32_t count = 0;
    ASSERT_EQ(STATUS_OK, KXGetDeviceTotal(&count));
    ASSERT_EQ(count, 1);
    qmsim_plug("color", "<TYPE>74</TYPE><SN>C2</SN><INDEX>1</INDEX>");
    kxc_camera *second = nullptr;
    ASSERT_EQ(KXC_OK, kxc_open(2, &second));
    EXPECT_EQ(KXC_OK, kxc_close(second));
    qmsim_plug("mono", "<TYPE>74</TYPE><SN>M3</SN><INDEX>2</INDEX>");
    kxc_camera *third = nullptr;
    ASSERT_EQ(KXC_OK, kxc_open_serial("M3", &third));
    EXPECT_EQ(KXC_OK, kxc_close(third));
}

}  // namespace
