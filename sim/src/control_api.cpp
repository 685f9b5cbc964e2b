// control_api.cpp - the qmsim_* functions of control.h.
//
// Thin: each finds the camera and hands over to it. No exception leaves a
// function; anything thrown (out of memory) answers STATUS_INTERNAL_ERROR.
#include <algorithm>
#include <cstring>
#include <string>

#include "frame_format.h"
#include "scene/image_file.h"
#include "qmsim/control.h"
#include "simulator.h"

using qmsim::Simulator;

namespace {

// The result type is whatever function returns, and onError is converted to it. The lambdas below
// fix that type by returning int32_t{STATUS_OK} or by naming their return type.
template <typename Function>
auto Guarded(Function function, decltype(function()) onError) noexcept -> decltype(function()) {
    try {
        return function();
    } catch (...) {
        return onError;
    }
}

// Runs action(camera) for a known camera id, else STATUS_NO_DEVICE_FOUND;
// Result is int64_t for the counters.
template <typename Result = int32_t, typename Action>
Result WithCamera(int32_t id, Action action) noexcept {
    return Guarded(
        [&]() -> Result {
            auto camera = Simulator::Instance().Find(id);
            if (camera == nullptr) return STATUS_NO_DEVICE_FOUND;
            return action(*camera);
        },
        Result{STATUS_INTERNAL_ERROR});
}

// Cuts text that does not fit and ends it with a zero byte: "hello" into 4 bytes gives "hel" and
// the terminator. A null out or zero capacity writes nothing; without that test capacity - 1 would
// wrap to the largest uint32_t.
void CopyText(const std::string& text, char* out, uint32_t capacity) {
    if (out == nullptr || capacity == 0) return;
    const std::size_t n = std::min<std::size_t>(text.size(), capacity - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace

extern "C" {

// --- Cameras ---------------------------------------------------------------------

QMSIM_API int32_t qmsim_reset(void) {
    // Runs ahead of Guarded, so the enumeration size is set to -1 even when Reset then fails.
    qmsim_set_enumeration_size(-1);
    return Guarded([] { return Simulator::Instance().Reset(); }, STATUS_INTERNAL_ERROR);
}

QMSIM_API int32_t qmsim_clear(void) {
    qmsim_set_enumeration_size(-1);
    return Guarded(
        [] {
            Simulator::Instance().Clear();
            return int32_t{STATUS_OK};
        },
        STATUS_INTERNAL_ERROR);
}

QMSIM_API int32_t qmsim_load_config_text(const char* json) {
    if (json == nullptr) return STATUS_PARAMETER_INVALID;
    return Guarded([json] { return Simulator::Instance().LoadConfigText(json); }, STATUS_INTERNAL_ERROR);
}

// The pointer stays good until the same thread calls this again, which overwrites the text; a
// caller that needs it longer must copy it.
QMSIM_API const char* qmsim_last_error(void) {
    // One copy per thread, so the text stays valid while another thread
    // has a configuration refused.
    static thread_local std::string copy;
    // Guarded cannot take a function returning void, because onError is a parameter of that type;
    // the 0 is a filler that is not read. If LastError throws, the text from this thread's
    // previous call is returned.
    Guarded(
        [] {
            copy = Simulator::Instance().LastError();
            return 0;
        },
        0);
    return copy.c_str();
}

QMSIM_API int32_t qmsim_plug(const char* model, const char* descriptor_text) {
    if (model == nullptr) return STATUS_PARAMETER_INVALID;
    return Guarded([&] { return Simulator::Instance().Plug(model, descriptor_text); }, STATUS_INTERNAL_ERROR);
}

QMSIM_API int32_t qmsim_unplug(int32_t camera) {
    return WithCamera(camera, [](qmsim::SimCamera& c) {
        c.Unplug();
        return int32_t{STATUS_OK};
    });
}

QMSIM_API int32_t qmsim_replug(int32_t camera) {
    return WithCamera(camera, [](qmsim::SimCamera& c) {
        c.Replug();
        return int32_t{STATUS_OK};
    });
}

QMSIM_API int32_t qmsim_camera_count(void) {
    return Guarded([] { return static_cast<int32_t>(Simulator::Instance().Plugged().size()); },
                   STATUS_INTERNAL_ERROR);
}

QMSIM_API int32_t qmsim_camera_id(int32_t index) {
    return Guarded(
        [index]() -> int32_t {
            auto plugged = Simulator::Instance().Plugged();
            // Indexes start at 1: with two cameras plugged, 1 gives plugged[0], 2 gives
            // plugged[1], and 0 or 3 answers STATUS_NO_DEVICE_FOUND.
            if (index < 1 || static_cast<std::size_t>(index) > plugged.size()) return STATUS_NO_DEVICE_FOUND;
            return plugged[index - 1]->Id();
        },
        STATUS_INTERNAL_ERROR);
}

// Answers 1 or 0 for a known camera. A status code comes back through the same return value when
// the lookup fails, so callers should compare with 1.
QMSIM_API int32_t qmsim_is_open(int32_t camera) {
    return WithCamera(camera, [](qmsim::SimCamera& c) { return int32_t{c.IsOpen() ? 1 : 0}; });
}

// --- Registers ---------------------------------------------------------------------

QMSIM_API int32_t qmsim_set_register(int32_t camera, uint32_t address, const void* data, uint32_t length) {
    // Null data is accepted only together with length 0, as in qmsim_set_replay_frame and
    // qmsim_deliver_frame.
    if (data == nullptr && length != 0) return STATUS_PARAMETER_INVALID;
    return WithCamera(camera, [&](qmsim::SimCamera& c) {
        c.SetRegister(address, data, length);
        return int32_t{STATUS_OK};
    });
}

QMSIM_API int32_t qmsim_set_register_u32(int32_t camera, uint32_t address, uint32_t value) {
    const qmsim::Bytes bytes = qmsim::LittleEndian32(value);
    return qmsim_set_register(camera, address, bytes.data(), 4);
}

QMSIM_API int32_t qmsim_remove_register(int32_t camera, uint32_t address) {
    return WithCamera(camera, [&](qmsim::SimCamera& c) {
        c.RemoveRegister(address);
        return int32_t{STATUS_OK};
    });
}

// *size receives the register's full size, not the number copied: an 8-byte register read with
// capacity 4 copies 4 bytes and reports 8. Null data with capacity 0 therefore asks for the size
// alone. When the camera or register is not found, *size is left as it was.
QMSIM_API int32_t qmsim_get_register(int32_t camera, uint32_t address, void* data, uint32_t capacity,
                                     uint32_t* size) {
    if (data == nullptr && capacity != 0) return STATUS_PARAMETER_INVALID;
    return WithCamera(camera, [&](qmsim::SimCamera& c) -> int32_t {
        qmsim::Bytes bytes;
        if (!c.GetRegister(address, &bytes)) return STATUS_NOT_SUPPORT_INTERFACE;
        const std::size_t n = std::min<std::size_t>(capacity, bytes.size());
        if (n != 0) std::memcpy(data, bytes.data(), n);
        if (size != nullptr) *size = static_cast<uint32_t>(bytes.size());
        return STATUS_OK;
    });
}

// The answer 0 is ambiguous: the register may hold 0 or be absent, or the camera may be unknown;
// qmsim_get_register tells these apart. A register shorter than four bytes leaves the upper bytes
// 0, so a single byte FF reads as 255.
QMSIM_API uint32_t qmsim_get_register_u32(int32_t camera, uint32_t address) {
    uint8_t bytes[4] = {0, 0, 0, 0};
    if (qmsim_get_register(camera, address, bytes, 4, nullptr) != STATUS_OK) return 0;
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// --- Faults -------------------------------------------------------------------------

QMSIM_API int32_t qmsim_add_fault(int32_t camera, const char* op, int32_t has_address, uint32_t address,
                                  int32_t status, int32_t after, int32_t times) {
    // The id is only checked for being negative, not looked up, so a fault can be added for an id
    // that no camera has.
    if (op == nullptr || !qmsim::IsFaultOp(op) || after < 0 || camera < 0) return STATUS_PARAMETER_INVALID;
    return Guarded(
        [&] {
            qmsim::Fault fault;
            fault.camera = camera;
            fault.op = op;
            fault.hasAddress = has_address != 0;
            fault.address = address;
            fault.status = status;
            fault.after = after;
            // Every negative count is stored as -1, so -5 and -1 mean the same; 0 stays 0.
            fault.times = times < 0 ? -1 : times;
            Simulator::Instance().Faults().Add(std::move(fault));
            return int32_t{STATUS_OK};
        },
        STATUS_INTERNAL_ERROR);
}

QMSIM_API int32_t qmsim_clear_faults(void) {
    return Guarded(
        [] {
            Simulator::Instance().Faults().Clear();
            return int32_t{STATUS_OK};
        },
        STATUS_INTERNAL_ERROR);
}

// --- Trace --------------------------------------------------------------------------

QMSIM_API int32_t qmsim_trace_clear(void) {
    return Guarded(
        [] {
            Simulator::Instance().Trace().Clear();
            return int32_t{STATUS_OK};
        },
        STATUS_INTERNAL_ERROR);
}

QMSIM_API int32_t qmsim_trace_count(void) {
    return Guarded([] { return Simulator::Instance().Trace().Count(); }, STATUS_INTERNAL_ERROR);
}

QMSIM_API int32_t qmsim_trace_first(void) {
    return Guarded([] { return Simulator::Instance().Trace().First(); }, STATUS_INTERNAL_ERROR);
}

QMSIM_API int32_t qmsim_trace_limit(int32_t entries) {
    return Guarded([&] { return Simulator::Instance().Trace().SetLimit(entries); }, STATUS_INTERNAL_ERROR);
}

// Returns the full length of the line without its terminator, even when the copy is cut: a
// 60-character line in a 16-byte buffer yields 15 characters, a zero byte and the answer 60. A
// first call with null text gives the length; the buffer then needs one byte more.
QMSIM_API int32_t qmsim_trace_entry(int32_t index, char* text, uint32_t capacity) {
    return Guarded(
        [&]() -> int32_t {
            qmsim::TraceEntry entry;
            if (!Simulator::Instance().Trace().Get(index, &entry)) return STATUS_PARAMETER_OUT_OF_BOUND;
            const std::string line = qmsim::TraceLine(entry);
            CopyText(line, text, capacity);
            return static_cast<int32_t>(line.size());
        },
        STATUS_INTERNAL_ERROR);
}

// Any output may be null to skip it. An index that is out of bounds leaves them all untouched,
// since the entry is fetched into a local before the first one is written.
QMSIM_API int32_t qmsim_trace_fields(int32_t index, char* op, uint32_t op_capacity, int32_t* camera,
                                     uint32_t* address, uint32_t* length, int32_t* status) {
    return Guarded(
        [&]() -> int32_t {
            qmsim::TraceEntry entry;
            if (!Simulator::Instance().Trace().Get(index, &entry)) return STATUS_PARAMETER_OUT_OF_BOUND;
            CopyText(entry.op, op, op_capacity);
            if (camera != nullptr) *camera = entry.camera;
            if (address != nullptr) *address = entry.address;
            if (length != nullptr) *length = entry.length;
            if (status != nullptr) *status = entry.status;
            return STATUS_OK;
        },
        STATUS_INTERNAL_ERROR);
}

QMSIM_API int32_t qmsim_trace_data(int32_t index, void* data, uint32_t capacity) {
    if (data == nullptr && capacity != 0) return STATUS_PARAMETER_INVALID;
    return Guarded(
        [&]() -> int32_t {
            qmsim::TraceEntry entry;
            if (!Simulator::Instance().Trace().Get(index, &entry)) return STATUS_PARAMETER_OUT_OF_BOUND;
            const std::size_t n = std::min<std::size_t>(capacity, entry.data.size());
            if (n != 0) std::memcpy(data, entry.data.data(), n);
            // This is the number of bytes copied, not recorded, unlike the length from
            // qmsim_trace_entry: 100 recorded bytes with capacity 32 answer 32, so an answer equal
            // to capacity may mean that the data was cut.
            return static_cast<int32_t>(n);
        },
        STATUS_INTERNAL_ERROR);
}

// --- Frames -------------------------------------------------------------------------

QMSIM_API int32_t qmsim_set_frame_rate(int32_t camera, double frames_per_second) {
    // Written as a negated >= so that NaN is refused along with negative rates; a plain < 0 test
    // would let NaN through.
    if (!(frames_per_second >= 0)) return STATUS_PARAMETER_INVALID;
    return WithCamera(camera, [&](qmsim::SimCamera& c) {
        c.SetFrameRate(frames_per_second);
        return int32_t{STATUS_OK};
    });
}

QMSIM_API int32_t qmsim_fail_every(int32_t camera, int32_t n, int32_t status) {
    if (n < 0) return STATUS_PARAMETER_INVALID;
    return WithCamera(camera, [&](qmsim::SimCamera& c) {
        c.FailEvery(n, status);
        return int32_t{STATUS_OK};
    });
}

QMSIM_API int32_t qmsim_fail_next(int32_t camera, int32_t status) {
    return WithCamera(camera, [&](qmsim::SimCamera& c) {
        c.FailNext(status);
        return int32_t{STATUS_OK};
    });
}

QMSIM_API int32_t qmsim_set_replay_frame(int32_t camera, const void* data, uint32_t length) {
    if (data == nullptr && length != 0) return STATUS_PARAMETER_INVALID;
    return WithCamera(camera, [&](qmsim::SimCamera& c) {
        c.SetReplayFrame(data, length);
        return int32_t{STATUS_OK};
    });
}

QMSIM_API int32_t qmsim_set_frame_content(int32_t camera, const char* content) {
    if (content == nullptr) return STATUS_PARAMETER_INVALID;
    qmsim::FrameContent parsed;
    // Parsed before the camera is looked up, so a bad name answers STATUS_PARAMETER_INVALID even
    // for an unknown id. The variable holds no usable value until this call succeeds.
    if (!qmsim::ParseFrameContent(content, &parsed)) return STATUS_PARAMETER_INVALID;
    return WithCamera(camera, [&](qmsim::SimCamera& c) {
        c.SetFrameContent(parsed);
        return int32_t{STATUS_OK};
    });
}

// The images load only after the camera has been found, and SetImages is reached only when they
// loaded, so a bad path does not change the camera. The reason is stored as the simulator's last
// error, for qmsim_last_error to hand out.
QMSIM_API int32_t qmsim_set_image_file(int32_t camera, const char* path) {
    if (path == nullptr) return STATUS_PARAMETER_INVALID;
    return WithCamera(camera, [&](qmsim::SimCamera& c) {
        std::shared_ptr<const qmsim::ImageSet> images;
        std::string error;
        if (!qmsim::LoadImages(path, &images, &error)) {
            Simulator::Instance().SetLastError(error);
            return int32_t{STATUS_FILE_INVALID};
        }
        c.SetImages(std::move(images));
        return int32_t{STATUS_OK};
    });
}

QMSIM_API int32_t qmsim_deliver_frame(int32_t camera, int32_t status, const void* data, uint32_t length) {
    if (data == nullptr && length != 0) return STATUS_PARAMETER_INVALID;
    return WithCamera(camera, [&](qmsim::SimCamera& c) { return c.DeliverFrame(status, data, length); });
}

QMSIM_API int32_t qmsim_external_trigger(int32_t camera) {
    return WithCamera(camera, [](qmsim::SimCamera& c) { return c.ExternalTrigger(); });
}

QMSIM_API int64_t qmsim_triggers_missed(int32_t camera) {
    return WithCamera<int64_t>(camera, [](qmsim::SimCamera& c) { return c.TriggersMissed(); });
}

QMSIM_API int64_t qmsim_frames_delivered(int32_t camera) {
    return WithCamera<int64_t>(camera, [](qmsim::SimCamera& c) { return c.FramesDelivered(); });
}

// The unsigned result has no room for a status: 0 also stands for an unknown camera or an
// exception.
QMSIM_API uint32_t qmsim_frame_size(int32_t camera) {
    return Guarded(
        [camera]() -> uint32_t {
            auto c = Simulator::Instance().Find(camera);
            return c != nullptr ? c->FrameSize() : 0;
        },
        0u);
}

QMSIM_API int32_t qmsim_render_frame(int32_t camera, uint64_t seq, void* data, uint32_t capacity) {
    if (data == nullptr && capacity != 0) return STATUS_PARAMETER_INVALID;
    return WithCamera(camera, [&](qmsim::SimCamera& c) {
        const uint32_t size = c.RenderFrameFor(seq, static_cast<uint8_t*>(data), capacity);
        // A size above INT32_MAX would not fit the int32_t result and could be taken for a status,
        // so it gets an error of its own.
        return size > INT32_MAX ? int32_t{STATUS_NOT_ENOUGH_SYSTEM_MEMORY} : static_cast<int32_t>(size);
    });
}

QMSIM_API uint64_t qmsim_frame_sequence(const void* data, uint32_t length) {
    if (data == nullptr) return 0;
    return qmsim::FrameSequence(static_cast<const uint8_t*>(data), length);
}

QMSIM_API int32_t qmsim_frame_on_channel_open(int32_t camera, int32_t status, int32_t length) {
    // The limit is 67108864 bytes, 64 MiB, and that exact length still passes. A negative length
    // is not refused here and reaches FrameOnChannelOpen unchanged.
    if (length > (64 << 20)) return STATUS_PARAMETER_INVALID;
    return WithCamera(camera, [&](qmsim::SimCamera& c) {
        c.FrameOnChannelOpen(status, length);
        return int32_t{STATUS_OK};
    });
}

}  // extern "C"
