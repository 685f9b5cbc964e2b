// camera.cpp - opening and closing cameras, their geometry and the software trigger.
#include <memory>
#include <new>
#include <string>

#include "camera_object.h"
#include "kxcamera.h"
#include "last_error.h"
#include "pixel_format_table.h"
#include "registers.h"
#include "stream_object.h"
#include "value_text.h"
#include "wait_word.h"

namespace kxcamera {
namespace {

kxc_status Open(DeviceHandle handle, std::string serial, kxc_camera **camera) {
    auto object = std::unique_ptr<kxc_camera>(new (std::nothrow) kxc_camera);
    if (object == nullptr) {
        EndKXDevice(handle);
        return Fail(STATUS_NOT_ENOUGH_SYSTEM_MEMORY, "out of memory for the camera");
    }
    object->handle = handle;
    object->serial = std::move(serial);
    *camera = object.release();
    return KXC_OK;
}

}  // namespace

CameraLock::CameraLock(kxc_camera *camera) : camera_(camera) {
    if (OnDeliveryThread(camera)) {
        held_ = camera->mutex.try_lock();
    } else {
        camera->mutex.lock();
        held_ = true;
    }
}

CameraLock::~CameraLock() {
    if (held_) camera_->mutex.unlock();
}

kxc_status CameraLock::Busy() {
    return Fail(STATUS_IN_WORK, "another thread uses the camera, and a frame callback does not wait for it");
}

}  // namespace kxcamera

using namespace kxcamera;

extern "C" {

KXC_EXPORT kxc_status KXC_API kxc_open(int32_t position, kxc_camera **camera) {
    return Guard([&]() -> kxc_status {
        if (camera == nullptr) return Fail(KXC_INVALID_ARGUMENT, "camera is null");
        // Positions are those of a fresh count: the driver keeps its last
        // enumeration, which misses cameras plugged in since.
        int32_t total = 0;
        KXGetDeviceTotal(&total);
        DeviceHandle handle = nullptr;
        StatusCode rc = BeginKXDevice(position, &handle);
        if (rc != STATUS_OK) return FailCall(rc, "BeginKXDevice(" + std::to_string(position) + ")");
        return Open(handle, "", camera);
    });
}

KXC_EXPORT kxc_status KXC_API kxc_open_serial(const char *serial, kxc_camera **camera) {
    return Guard([&]() -> kxc_status {
        if (camera == nullptr || serial == nullptr) return Fail(KXC_INVALID_ARGUMENT, "serial or camera is null");
        int32_t total = 0;
        KXGetDeviceTotal(&total);
        DeviceHandle handle = nullptr;
        StatusCode rc = BeginKXDeviceEx(serial, &handle);
        if (rc != STATUS_OK) return FailCall(rc, "BeginKXDeviceEx(\"" + ShownText(serial, 64) + "\")");
        return Open(handle, serial, camera);
    });
}

KXC_EXPORT kxc_status KXC_API kxc_close(kxc_camera *camera) {
    if (camera == nullptr) return KXC_OK;
    return Guard([&]() -> kxc_status {
        // Before the lock: a thread stopping the stream may hold it while it waits for this callback.
        if (OnDeliveryThread(camera)) return Fail(STATUS_IN_WORK, "kxc_close from the camera's own frame callback");
        kxc_stream *stream = nullptr;
        {
            std::lock_guard<std::recursive_mutex> lock(camera->mutex);
            camera->closing = true;
            stream = camera->stream;
        }
        // The stream unlinks itself from the camera as it closes.
        if (stream != nullptr) kxc_stream_close(stream);  // closed all the same when the driver refuses
        // A grab woken by that close still ends its stream on the camera.
        WaitUntilZero(camera->grabs);
        { std::lock_guard<std::recursive_mutex> lock(camera->mutex); }  // the last grab has let go of it
        StatusCode rc = EndKXDevice(camera->handle);
        delete camera;
        return rc == STATUS_OK ? KXC_OK : FailCall(rc, "EndKXDevice");
    });
}

KXC_EXPORT DeviceHandle KXC_API kxc_camera_handle(const kxc_camera *camera) {
    return camera != nullptr ? camera->handle : nullptr;
}

KXC_EXPORT const char *KXC_API kxc_camera_serial(const kxc_camera *camera) {
    return camera != nullptr ? camera->serial.c_str() : "";
}

KXC_EXPORT kxc_status KXC_API kxc_camera_geometry(kxc_camera *camera, kxc_geometry *geometry) {
    return Guard([&]() -> kxc_status {
        if (camera == nullptr || geometry == nullptr) return Fail(KXC_INVALID_ARGUMENT, "camera or geometry is null");
        CameraLock lock(camera);
        if (!lock.held()) return CameraLock::Busy();
        kxc_geometry g{};
        // A camera without window registers delivers its whole image.
        if (ReadRegister(camera->handle, kRegWindowWidth, g.width) != STATUS_OK ||
            ReadRegister(camera->handle, kRegWindowHeight, g.height) != STATUS_OK) {
            StatusCode rc = ReadRegister(camera->handle, kRegImageWidth, g.width);
            if (rc == STATUS_OK) rc = ReadRegister(camera->handle, kRegImageHeight, g.height);
            if (rc != STATUS_OK) return FailCall(rc, "KXGetFunction(image size)");
        }
        if (ReadRegister(camera->handle, kRegPixelFormat, g.pfnc) != STATUS_OK) g.pfnc = kMono8;
        g.bytes = FrameBytesForBits(g.width, g.height, BitsOfCode(g.pfnc));
        *geometry = g;
        return KXC_OK;
    });
}

KXC_EXPORT kxc_status KXC_API kxc_trigger(kxc_camera *camera) {
    return Guard([&]() -> kxc_status {
        if (camera == nullptr) return Fail(KXC_INVALID_ARGUMENT, "camera is null");
        // Not under the camera's lock: it must reach the camera while a grab waits.
        StatusCode rc = KXTriggerShot(camera->handle);
        return rc == STATUS_OK ? KXC_OK : FailCall(rc, "KXTriggerShot");
    });
}

}  // extern "C"
