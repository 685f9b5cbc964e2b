// config_loader.h - the camera model file (QMSIM_CONFIG).
//
//   {"cameras": [{"model": "mono", "descriptor": "<TYPE>74</TYPE>...",
//                 "registers": {"0x458": 60000, "0x5060": "hex:0100..."},
//                 "absent": ["0x294"],
//                 "faults": [{"op": "read", "address": "0x460", "status": -7,
//                             "after": 0, "times": 1}],
//                 "frame_rate": 30, "content": "scene", "image": "a.png"}]}
//
// Parsing is all or nothing: a file with any fault in it gives no cameras
// and a message naming the place.
#ifndef QMSIM_CONFIG_LOADER_H
#define QMSIM_CONFIG_LOADER_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fault_table.h"
#include "frame_format.h"
#include "register_map.h"
#include "scene/image_file.h"

namespace qmsim {

struct CameraConfig {
    std::string model;
    bool hasDescriptor = false;
    std::string descriptor;
    std::vector<std::pair<uint32_t, Bytes>> registers;  // stored over the model's own
    std::vector<uint32_t> absent;                       // removed after registers
    std::vector<Fault> faults;                          // camera filled in when plugged
    bool hasContent = false;
    FrameContent content = FrameContent::Scene;
    std::shared_ptr<const ImageSet> images;  // "image": read while parsing, so a bad file refuses the model file
    bool hasFrameRate = false;
    double frameRate = 0;
};

// False with *error set when the text is refused.
bool ParseConfig(const std::string& text, std::vector<CameraConfig>* cameras, std::string* error);

}  // namespace qmsim

#endif  // QMSIM_CONFIG_LOADER_H
