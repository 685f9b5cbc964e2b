// usb_base_exports.cpp - the seven operations the driver imports.
//
// Each call is checked against the injected faults, done by the camera and
// then traced, so the trace shows the status the driver saw.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "qmsim/control.h"
#include "simulator.h"
#include "transport/usb_base.h"

using qmsim::Simulator;
using qmsim::TraceEntry;
namespace op = qmsim::op;

namespace {

// The size enumeration reports when a test fakes it (qmsim_set_enumeration_size), or -1.
std::atomic<int64_t> g_fakedEnumerationSize{-1};

// Bridges the driver's C calls to the simulator. Apart from enumeration, a call finds its camera
// by descriptor or handle, prepares a trace entry, asks the fault table, checks what it must and
// then lets the camera act; Finish records the status on each of these exits. An injected fault
// therefore wins over argument errors, and the camera does not carry out a faulted call. Handles
// are numbers carried in a pointer type: they are looked up, not dereferenced.
uintptr_t HandleValue(UsbDeviceHandle handle) { return reinterpret_cast<uintptr_t>(handle); }

TraceEntry Entry(const char* name, int32_t camera) {
    TraceEntry entry;
    entry.op = name;
    entry.camera = camera;
    return entry;
}

// Ids start at 1, so 0 is free to mean no camera in the trace and the fault check.
int32_t CameraId(const std::shared_ptr<qmsim::SimCamera>& camera) { return camera != nullptr ? camera->Id() : 0; }

// The driver's side of the boundary is C: nothing thrown (only running out of
// memory can throw here) may cross it.
template <typename Body>
StatusCode Guarded(Body body) noexcept {
    try {
        return body();
    } catch (...) {
        // An exception that left this noexcept function would terminate the process, so each one
        // becomes a status here.
        return STATUS_NOT_ENOUGH_SYSTEM_MEMORY;
    }
}

// Runs after the operation, so calls that a frame callback completes meanwhile are recorded ahead
// of it.
StatusCode Finish(TraceEntry entry, StatusCode status) {
    entry.status = status;
    Simulator::Instance().Trace().Record(std::move(entry));
    return status;
}

}  // namespace

extern "C" {

QM_EXPORT StatusCode KX_API QmEnumerate(void* buffer, uint32_t size, uint32_t* needed, uint32_t reserved) {
    return Guarded([&]() -> StatusCode {
        Simulator& sim = Simulator::Instance();
        TraceEntry entry = Entry(op::kEnumerate, 0);
        entry.hasLength = true;
        entry.length = size;
        if (StatusCode fault = sim.Faults().Check(op::kEnumerate, 0, false, 0)) return Finish(std::move(entry), fault);
        // A null buffer with size 0 is the size query: *needed is written and no record is copied.
        if (needed == nullptr || (buffer == nullptr && size != 0)) return Finish(std::move(entry), STATUS_PARAMETER_INVALID);
        const auto cameras = sim.Plugged();
        const uint32_t recordSize = sizeof(DeviceDescriptor);
        *needed = static_cast<uint32_t>(cameras.size()) * recordSize;
        const int64_t faked = g_fakedEnumerationSize.load();
        if (faked >= 0) *needed = static_cast<uint32_t>(faked);
        // Whole records only, as many as fit; *needed tells a caller whose
        // buffer was too small (a camera plugged in since its size query).
        const uint32_t limit = faked >= 0 ? std::min(size, *needed) : size;
        auto* out = static_cast<uint8_t*>(buffer);
        std::size_t written = 0;
        // With records of R bytes, three cameras and a buffer of 2R + 5 bytes, two records are
        // copied, *needed says 3R and the status is still STATUS_OK.
        for (std::size_t i = 0; buffer != nullptr && (i + 1) * recordSize <= limit && i < cameras.size(); ++i) {
            std::memcpy(out + i * recordSize, cameras[i]->Record().data(), recordSize);
            written = (i + 1) * recordSize;
        }
        // A faked size need not be a multiple of the record size. With one camera and a faked size
        // of R + 4, a large enough buffer gets one record and four 0xEE bytes. Without faking, the
        // bytes after the last record stay untouched.
        if (faked >= 0 && buffer != nullptr && written < limit) std::memset(out + written, 0xEE, limit - written);
        return Finish(std::move(entry), STATUS_OK);
    });
}

QMSIM_API int32_t qmsim_set_enumeration_size(int32_t bytes) {
    // Negative values all become -1, which turns faking off, so 0 remains usable as a faked size.
    g_fakedEnumerationSize.store(bytes < 0 ? -1 : bytes);
    return STATUS_OK;
}

QM_EXPORT StatusCode KX_API QmOpen(const DeviceDescriptor* descriptor, uint32_t mode, UsbDeviceHandle* handle) {
    return Guarded([&]() -> StatusCode {
        Simulator& sim = Simulator::Instance();
        std::shared_ptr<qmsim::SimCamera> camera;
        // The camera is looked up before the arguments are checked, because the fault check and
        // the trace entry need its id; hence the null test here.
        if (descriptor != nullptr) {
            qmsim::DescriptorRecord record;
            std::memcpy(record.data(), descriptor, record.size());
            camera = sim.FindPlugged(record);
        }
        TraceEntry entry = Entry(op::kOpen, CameraId(camera));
        if (StatusCode fault = sim.Faults().Check(op::kOpen, CameraId(camera), false, 0)) {
            return Finish(std::move(entry), fault);
        }
        if (descriptor == nullptr || handle == nullptr || mode != 1) return Finish(std::move(entry), STATUS_PARAMETER_INVALID);
        if (camera == nullptr) return Finish(std::move(entry), STATUS_NO_DEVICE_FOUND);
        const uintptr_t value = sim.NewHandle();
        // The camera gets the number first, and the table learns it only after a successful open.
        // A failed open uses up the number and leaves *handle unwritten.
        StatusCode rc = camera->Open(value);
        if (rc == STATUS_OK) {
            sim.AddHandle(value, camera);
            *handle = reinterpret_cast<UsbDeviceHandle>(value);
        }
        return Finish(std::move(entry), rc);
    });
}

QM_EXPORT StatusCode KX_API QmClose(UsbDeviceHandle handle) {
    return Guarded([&]() -> StatusCode {
        Simulator& sim = Simulator::Instance();
        auto camera = sim.FindHandle(HandleValue(handle));
        TraceEntry entry = Entry(op::kClose, CameraId(camera));
        if (StatusCode fault = sim.Faults().Check(op::kClose, CameraId(camera), false, 0)) {
            return Finish(std::move(entry), fault);
        }
        if (camera == nullptr) return Finish(std::move(entry), STATUS_DEVICE_HANDLE_INVALID);
        // No simulator lock is held while Close waits for the delivery thread, so a callback still
        // running can make calls of its own. The handle is removed only on success; after a failed
        // or faulted close it still resolves.
        StatusCode rc = camera->Close(HandleValue(handle));
        if (rc == STATUS_OK) sim.RemoveHandle(HandleValue(handle));
        return Finish(std::move(entry), rc);
    });
}

QM_EXPORT StatusCode KX_API QmOpenImageChannel(UsbDeviceHandle handle, void* context, UsbFrameCallback callback) {
    return Guarded([&]() -> StatusCode {
        Simulator& sim = Simulator::Instance();
        auto camera = sim.FindHandle(HandleValue(handle));
        TraceEntry entry = Entry(op::kChannelOpen, CameraId(camera));
        if (StatusCode fault = sim.Faults().Check(op::kChannelOpen, CameraId(camera), false, 0)) {
            return Finish(std::move(entry), fault);
        }
        if (camera == nullptr) return Finish(std::move(entry), STATUS_DEVICE_HANDLE_INVALID);
        // An armed frame reaches the callback before OpenChannel returns, so callback and context
        // must be ready for use when the call is made.
        return Finish(std::move(entry), camera->OpenChannel(HandleValue(handle), context, callback));
    });
}

QM_EXPORT StatusCode KX_API QmCloseImageChannel(UsbDeviceHandle handle) {
    return Guarded([&]() -> StatusCode {
        Simulator& sim = Simulator::Instance();
        auto camera = sim.FindHandle(HandleValue(handle));
        TraceEntry entry = Entry(op::kChannelClose, CameraId(camera));
        if (StatusCode fault = sim.Faults().Check(op::kChannelClose, CameraId(camera), false, 0)) {
            return Finish(std::move(entry), fault);
        }
        if (camera == nullptr) return Finish(std::move(entry), STATUS_DEVICE_HANDLE_INVALID);
        // CloseChannel does not wait for a callback in progress, so the context must stay valid
        // until that callback has ended, even after this returns.
        return Finish(std::move(entry), camera->CloseChannel(HandleValue(handle)));
    });
}

QM_EXPORT StatusCode KX_API QmWriteRegister(UsbDeviceHandle handle, uint32_t address, const void* data,
                                            uint32_t length) {
    return Guarded([&]() -> StatusCode {
        Simulator& sim = Simulator::Instance();
        auto camera = sim.FindHandle(HandleValue(handle));
        TraceEntry entry = Entry(op::kWrite, CameraId(camera));
        entry.hasAddress = true;
        entry.address = address;
        entry.hasLength = true;
        entry.length = length;
        // Copied before the fault and handle checks, so a refused write also shows its bytes. Null
        // data with a nonzero length is traced with that length and no bytes.
        if (data != nullptr && length != 0) {
            const auto* bytes = static_cast<const uint8_t*>(data);
            entry.data.assign(bytes, bytes + length);
        }
        if (StatusCode fault = sim.Faults().Check(op::kWrite, CameraId(camera), true, address)) {
            return Finish(std::move(entry), fault);
        }
        if (camera == nullptr) return Finish(std::move(entry), STATUS_DEVICE_HANDLE_INVALID);
        return Finish(std::move(entry), camera->Write(HandleValue(handle), address, data, length));
    });
}

QM_EXPORT StatusCode KX_API QmReadRegister(UsbDeviceHandle handle, uint32_t address, void* data, uint32_t length,
                                           uint32_t* returned) {
    return Guarded([&]() -> StatusCode {
        Simulator& sim = Simulator::Instance();
        auto camera = sim.FindHandle(HandleValue(handle));
        TraceEntry entry = Entry(op::kRead, CameraId(camera));
        entry.hasAddress = true;
        entry.address = address;
        entry.hasLength = true;
        // The trace holds the requested length; the count in *returned and the bytes read are not
        // recorded.
        entry.length = length;
        if (StatusCode fault = sim.Faults().Check(op::kRead, CameraId(camera), true, address)) {
            return Finish(std::move(entry), fault);
        }
        if (camera == nullptr) return Finish(std::move(entry), STATUS_DEVICE_HANDLE_INVALID);
        return Finish(std::move(entry), camera->Read(HandleValue(handle), address, data, length, returned));
    });
}

}  // extern "C"
