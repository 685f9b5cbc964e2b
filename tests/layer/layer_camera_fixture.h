// layer_camera_fixture.h - a simulated camera opened through the layer, and reading features back in tests.
#ifndef KXCAMDR_TESTS_LAYER_CAMERA_FIXTURE_H
#define KXCAMDR_TESTS_LAYER_CAMERA_FIXTURE_H

#include <cctype>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kxcamera.h"
#include "sim_fixture.h"

namespace kxtest {

// Closes every camera it opened, before the simulated cameras go.
class LayerCameraTest : public SimTest {
protected:
    void TearDown() override {
        for (kxc_camera *c : layerCameras) kxc_close(c);
        layerCameras.clear();
        SimTest::TearDown();
    }

    // Plugs a camera of model and opens it through the layer; the trace is cleared after.
    kxc_camera *OpenLayer(const std::string& model, const std::string& serial) {
        const std::string text = "<TYPE>74</TYPE><SN>" + serial + "</SN><INDEX>0</INDEX>";
        camera = qmsim_plug(model.c_str(), text.c_str());
        EXPECT_GT(camera, 0);
        int32_t count = 0;
        EXPECT_EQ(STATUS_OK, KXGetDeviceTotal(&count));
        kxc_camera *c = nullptr;
        EXPECT_EQ(KXC_OK, kxc_open_serial(serial.c_str(), &c));
        if (c != nullptr) layerCameras.push_back(c);
        ClearTrace();
        return c;
    }

    std::vector<kxc_camera *> layerCameras;
};

// A case's text as a test name: gtest takes letters, digits and '_' only.
inline std::string CaseName(std::string text) {
    for (char& ch : text)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return text;
}

inline std::string LastError() {
    char text[2048];
    kxc_last_error(text, sizeof text);
    return text;
}

inline std::string Get(kxc_camera *c, const char *name) {
    char text[512] = "";
    kxc_status rc = kxc_feature_get_text(c, name, text, sizeof text, nullptr);
    return rc == KXC_OK ? std::string(text) : "<" + std::string(kxc_status_name(rc)) + ">";
}

// Every readable feature's value, to show that nothing changed.
inline std::map<std::string, std::string> AllValues(kxc_camera *c) {
    std::map<std::string, std::string> values;
    for (int32_t i = 0; i < kxc_feature_count(); ++i) {
        const kxc_feature_info *f = kxc_feature_at(i);
        if ((f->access & KXC_ACCESS_READ) != 0) values[f->name] = Get(c, f->name);
    }
    return values;
}

// The writes of the trace as (address, bytes), in order.
inline std::vector<std::pair<uint32_t, std::vector<uint8_t>>> Writes() {
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> writes;
    for (const Transfer& t : TraceOf("write")) writes.emplace_back(t.address, t.data);
    return writes;
}

// The 4-byte values written to one address, in order.
inline std::vector<int64_t> ValuesWrittenTo(uint32_t address) {
    std::vector<int64_t> values;
    for (const Transfer& t : TraceOf("write"))
        if (t.address == address && t.data.size() == 4)
            values.push_back(static_cast<int32_t>(t.data[0] | t.data[1] << 8 | t.data[2] << 16 |
                                                  static_cast<uint32_t>(t.data[3]) << 24));
    return values;
}

}  // namespace kxtest

#endif
