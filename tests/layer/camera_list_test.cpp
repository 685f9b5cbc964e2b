// camera_list_test.cpp - enumerating cameras through the layer: serials found and confirmed, open cameras, capacity.
#include <gtest/gtest.h>

#include <string>

#include "layer_camera_fixture.h"

namespace {

// Checks what kxc_list_cameras reports for plugged cameras, for one this test holds open, and for
// arrays that cannot take them all. The tests plug simulated cameras, list them, and read the
// filled entries and the count; a serial from the list is then used to open its camera.
class LayerCameraList : public kxtest::LayerCameraTest {};

TEST_F(LayerCameraList, NamesEachCamerasSerialAndModelAndTellsOpenOnes) {
    qmsim_plug("mono", "<TYPE>74</TYPE><SN>M1</SN><INDEX>0</INDEX>");
    kxc_camera *colour = OpenLayer("color", "C7");
    kxc_camera_info infos[4] = {};
    int32_t count = 0;
    ASSERT_EQ(KXC_OK, kxc_list_cameras(infos, 4, &count)) << kxtest::LastError();
    ASSERT_EQ(count, 2);
    EXPECT_EQ(infos[0].position, 1);
    EXPECT_EQ(infos[0].type, 74);
    EXPECT_EQ(infos[0].open_elsewhere, 0);
    EXPECT_STREQ(infos[0].serial, "M1");
    EXPECT_STREQ(infos[0].model, "QM-74M");
    EXPECT_STREQ(infos[0].vendor, "QM Imaging");
    // The colour camera is already held open through the layer, so its entry is marked open and
    // its serial stays empty, though it was opened as C7.
    EXPECT_EQ(infos[1].open_elsewhere, 1);
    EXPECT_STREQ(infos[1].serial, "");

    // The serial found opens that camera.
    kxc_camera *mono = nullptr;
    ASSERT_EQ(KXC_OK, kxc_open_serial(infos[0].serial, &mono));
    layerCameras.push_back(mono);
    EXPECT_EQ(kxtest::Get(mono, "DeviceModelName"), "QM-74M");
    (void)colour;
}

TEST_F(LayerCameraList, ACapacityTooSmallStillCountsEveryCamera) {
    qmsim_plug("mono", "<TYPE>74</TYPE><SN>M1</SN><INDEX>0</INDEX>");
    qmsim_plug("mono", "<TYPE>74</TYPE><SN>M2</SN><INDEX>1</INDEX>");
    kxc_camera_info one[1] = {};
    int32_t count = 0;
    EXPECT_EQ(KXC_BUFFER_TOO_SMALL, kxc_list_cameras(one, 1, &count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(one[0].position, 1);
    // A null array is accepted as zero capacity and gets the too-small answer; with capacity 3 it
    // is an invalid argument.
    EXPECT_EQ(KXC_BUFFER_TOO_SMALL, kxc_list_cameras(nullptr, 0, &count));
    EXPECT_EQ(KXC_INVALID_ARGUMENT, kxc_list_cameras(nullptr, 3, &count));
    EXPECT_EQ(KXC_INVALID_ARGUMENT, kxc_list_cameras(one, 1, nullptr));
}

}  // namespace
