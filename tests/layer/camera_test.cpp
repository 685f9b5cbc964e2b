// camera_test.cpp - opening, closing and the geometry of cameras through the layer.
#include <gtest/gtest.h>

#include "kxcamera.h"
#include "sim_fixture.h"

namespace {

using kxtest::SimTest;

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
    ASSERT_EQ(STATUS_OK, KXSetOutputWindow(handle, 0, 0, 640, 480));
    kxc_geometry g{};
    ASSERT_EQ(KXC_OK, kxc_camera_geometry(camera, &g));
    EXPECT_EQ(g.width, 640u);
    EXPECT_EQ(g.height, 480u);
    EXPECT_EQ(g.pfnc, kxc_pixel_format_by_name("Mono8")->pfnc);
    EXPECT_EQ(g.bytes, 640u * 480u);
    ASSERT_EQ(KXC_OK, kxc_close(camera));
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
    EXPECT_NE(std::string(text).find("BeginKXDevice(1): STATUS_IN_WORK"), std::string::npos) << text;
    EXPECT_EQ(KXC_OK, kxc_close(first));
    EXPECT_EQ(KXC_OK, kxc_close(nullptr));
}

}  // namespace
