// control.hpp - header-only C++ layer over the simulated camera's control API.
//
// Wraps control.h for tests and tools written in C++: a Camera value per
// simulated camera, the trace as a vector, faults by name. Failures throw
// qmsim::Error carrying the status; nothing here keeps state of its own, so
// mixing it with the C functions is fine.
#ifndef QMSIM_CONTROL_HPP
#define QMSIM_CONTROL_HPP

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "qmsim/control.h"

namespace qmsim {

class Error : public std::runtime_error {
public:
    Error(const std::string& what, int32_t status)
        : std::runtime_error(what + " failed with status " + std::to_string(status)), status_(status) {}
    int32_t status() const { return status_; }

private:
    int32_t status_;
};

// Returns status when it is not negative, else throws.
inline int32_t Check(int32_t status, const char* what) {
    if (status < 0) throw Error(what, status);
    return status;
}

// One call of the seven transport operations, as the trace recorded it.
struct Transfer {
    std::string op;  // enumerate, open, close, channel_open, channel_close, write, read
    int32_t camera = 0;
    uint32_t address = 0;
    uint32_t length = 0;
    int32_t status = 0;
    std::vector<uint8_t> data;  // bytes of a write
    std::string json;           // the trace line
    int32_t index = 0;          // its number since the last clear
};

// The entries still kept (all since the last clear unless the ring dropped
// the oldest; see qmsim_trace_first).
inline std::vector<Transfer> Trace() {
    std::vector<Transfer> transfers;
    const int32_t count = qmsim_trace_count();
    for (int32_t i = std::max(0, qmsim_trace_first()); i < count; ++i) {
        Transfer t;
        char op[32] = {0};
        if (qmsim_trace_fields(i, op, sizeof(op), &t.camera, &t.address, &t.length, &t.status) != 0) break;
        t.op = op;
        if (t.op == "write" && t.length != 0) {
            t.data.resize(t.length);
            t.data.resize(static_cast<std::size_t>(Check(qmsim_trace_data(i, t.data.data(), t.length), "trace data")));
        }
        const int32_t needed = qmsim_trace_entry(i, nullptr, 0);
        if (needed > 0) {
            std::vector<char> line(static_cast<std::size_t>(needed) + 1);
            qmsim_trace_entry(i, line.data(), static_cast<uint32_t>(line.size()));
            t.json = line.data();
        }
        t.index = i;
        transfers.push_back(std::move(t));
    }
    return transfers;
}

inline void ClearTrace() { Check(qmsim_trace_clear(), "qmsim_trace_clear"); }

// Keeps every trace entry while it lives (for a test that reads the trace of
// a long run), then restores the limit that was set before.
class KeepWholeTrace {
public:
    KeepWholeTrace() : previous_(Check(qmsim_trace_limit(0), "qmsim_trace_limit")) {}
    ~KeepWholeTrace() { qmsim_trace_limit(previous_); }
    KeepWholeTrace(const KeepWholeTrace&) = delete;
    KeepWholeTrace& operator=(const KeepWholeTrace&) = delete;

private:
    int32_t previous_;
};

// Loads a model file given as JSON text; throws with the refusal's message.
inline void LoadConfig(const std::string& json) {
    const int32_t status = qmsim_load_config_text(json.c_str());
    if (status < 0) throw Error(std::string("model file refused (") + qmsim_last_error() + ")", status);
}

// A fault on every camera (camera 0) or one camera; times < 0: every call
// that follows the first `after` matching ones.
struct Fault {
    std::string op = "any";
    int32_t status = -7;
    int32_t after = 0;
    int32_t times = -1;
    int32_t camera = 0;
    bool hasAddress = false;
    uint32_t address = 0;

    Fault& At(uint32_t a) {
        hasAddress = true;
        address = a;
        return *this;
    }
    void Add() const {
        Check(qmsim_add_fault(camera, op.c_str(), hasAddress ? 1 : 0, address, status, after, times), "qmsim_add_fault");
    }
};

inline void ClearFaults() { Check(qmsim_clear_faults(), "qmsim_clear_faults"); }

class Camera {
public:
    explicit Camera(int32_t id) : id_(id) {}

    // Plugs a camera of a built-in model; an empty descriptor text takes the
    // model's default.
    static Camera Plug(const std::string& model, const std::string& descriptor = "") {
        return Camera(Check(qmsim_plug(model.c_str(), descriptor.empty() ? nullptr : descriptor.c_str()), "qmsim_plug"));
    }
    // The camera at enumeration position index (from 1).
    static Camera AtPosition(int32_t index) { return Camera(Check(qmsim_camera_id(index), "qmsim_camera_id")); }

    int32_t id() const { return id_; }

    void Set(uint32_t address, uint32_t value) const {
        Check(qmsim_set_register_u32(id_, address, value), "qmsim_set_register_u32");
    }
    void SetBytes(uint32_t address, const std::vector<uint8_t>& bytes) const {
        Check(qmsim_set_register(id_, address, bytes.data(), static_cast<uint32_t>(bytes.size())), "qmsim_set_register");
    }
    void Remove(uint32_t address) const { Check(qmsim_remove_register(id_, address), "qmsim_remove_register"); }
    bool Has(uint32_t address) const { return qmsim_get_register(id_, address, nullptr, 0, nullptr) == 0; }
    uint32_t Get(uint32_t address) const { return qmsim_get_register_u32(id_, address); }
    std::vector<uint8_t> GetBytes(uint32_t address) const {
        uint32_t size = 0;
        Check(qmsim_get_register(id_, address, nullptr, 0, &size), "qmsim_get_register");
        std::vector<uint8_t> bytes(size);
        Check(qmsim_get_register(id_, address, bytes.data(), size, &size), "qmsim_get_register");
        return bytes;
    }

    void Unplug() const { Check(qmsim_unplug(id_), "qmsim_unplug"); }
    void Replug() const { Check(qmsim_replug(id_), "qmsim_replug"); }
    bool IsOpen() const { return Check(qmsim_is_open(id_), "qmsim_is_open") == 1; }

    void SetFrameRate(double fps) const { Check(qmsim_set_frame_rate(id_, fps), "qmsim_set_frame_rate"); }
    void FailEvery(int32_t n, int32_t status) const { Check(qmsim_fail_every(id_, n, status), "qmsim_fail_every"); }
    void FailNext(int32_t status) const { Check(qmsim_fail_next(id_, status), "qmsim_fail_next"); }
    void SetReplayFrame(const std::vector<uint8_t>& frame) const {
        Check(qmsim_set_replay_frame(id_, frame.data(), static_cast<uint32_t>(frame.size())), "qmsim_set_replay_frame");
    }
    // "scene", "still" or "ramp" (frames carry their sequence number); see
    // qmsim_set_frame_content.
    void SetFrameContent(const char* content) const {
        Check(qmsim_set_frame_content(id_, content), "qmsim_set_frame_content");
    }
    // A PNG file or a folder of them as the sensor.
    void SetImageFile(const std::string& path) const {
        Check(qmsim_set_image_file(id_, path.c_str()), "qmsim_set_image_file");
    }
    // Returns after the driver's callback returned.
    void Deliver(const std::vector<uint8_t>& frame, int32_t status = 0) const {
        Check(qmsim_deliver_frame(id_, status, frame.data(), static_cast<uint32_t>(frame.size())), "qmsim_deliver_frame");
    }
    void ExternalTrigger() const { Check(qmsim_external_trigger(id_), "qmsim_external_trigger"); }
    int64_t FramesDelivered() const { return qmsim_frames_delivered(id_); }
    int64_t TriggersMissed() const { return qmsim_triggers_missed(id_); }
    uint32_t FrameSize() const { return qmsim_frame_size(id_); }
    // The generated frame with sequence number seq in the camera's current state.
    std::vector<uint8_t> Render(uint64_t seq) const {
        std::vector<uint8_t> frame(FrameSize());
        Check(qmsim_render_frame(id_, seq, frame.data(), static_cast<uint32_t>(frame.size())), "qmsim_render_frame");
        return frame;
    }

private:
    int32_t id_;
};

inline uint64_t FrameSequence(const std::vector<uint8_t>& frame) {
    return qmsim_frame_sequence(frame.data(), static_cast<uint32_t>(frame.size()));
}

}  // namespace qmsim

#endif  // QMSIM_CONTROL_HPP
