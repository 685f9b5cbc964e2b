// streaming.cpp - continuous capture into the application's ring of buffers.
//
// Two flags make four acquisition states:
//
//               OpenSnap                 StartSnap
//     Closed ------------> Open ----------------------> Running
//       ^   <------------   |  <----------------------   |   |
//       |     CloseSnap     |         StopSnap           |   | CloseSnap
//       |                   +-- OpenSnap: stays Open     |   v
//       +-------------------------- StopSnap ------ Running unobserved
//                                                  (camera runs, channel closed;
//                                                   OpenSnap leads back to Running)
//
// Every operation answers in every state; public_tests' state table checks
// each forbidden call.
//
// Threads. OpenSnap, StartSnap, StopSnap and CloseSnap run on application
// threads, each holding `lock` for its whole run (the lock is recursive, so
// an application callback may call them on the delivery thread while an
// operation of the same thread holds it). OnUsbFrame runs on the USB base
// library's delivery thread, one frame at a time per camera, and takes no
// lock. What the two sides share, and how they stay consistent:
//
//  - snapCallback / snapContext: OpenSnap stores the context before the
//    callback; OnUsbFrame reads the callback once per frame, then the
//    context. CloseSnap clears the callback at once but the context only
//    once no delivery that may have read the old callback is left.
//  - The ring: StartSnap first withdraws ringSlots, then waits until no
//    delivery is between loading ringSlots and finishing its copy
//    (ringReaders, seq_cst on both sides), and only then rebuilds
//    ringBuffers and publishes it again with release. That span runs no
//    application code and takes no lock, so StartSnap may wait for it while
//    holding `lock`. ringIndex and ringCount are written only while
//    ringSlots is withdrawn, or by the delivery that holds the span.
//  - A frame that finds no ring (none built yet, a StartSnap refused its
//    buffers, or a snapshot sealed its ring) only has its status recorded:
//    nothing is copied, the ring does not move, the application is not
//    called.
//  - "No callback after CloseSnap returned": OnUsbFrame counts itself in
//    deliveriesInFlight before it reads snapCallback; CloseSnap clears
//    snapCallback before it reads the count (seq_cst on both sides), so
//    either the delivery sees the null callback or CloseSnap sees the
//    delivery and, once it has released `lock`, waits for it to return. A
//    CloseSnap called from inside that delivery's own callback does not wait
//    for itself.
#include <chrono>
#include <cstring>
#include <thread>

#include "device/camera_device.h"
#include "platform/allocation.h"

namespace kx {

namespace {

constexpr uint32_t kRegisterAcquisitionStart = 0x404;  // write 0 to start
constexpr uint32_t kRegisterAcquisitionStop = 0x408;   // command: no data

// The device whose OnUsbFrame runs on this thread, so that CloseSnap called
// from inside its application callback does not wait for itself.
thread_local CCameraDevice* deliveringDevice = nullptr;

// Spins briefly, then sleeps: the waits below end when a delivery on
// another thread finishes a copy or an application callback.
void WaitUntil(const std::atomic<int32_t>& counter, int32_t value) {
    for (int spins = 0; counter.load(std::memory_order_seq_cst) > value; ++spins) {
        if (spins < 64) {
            std::this_thread::yield();
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
}

// Withdraws the ring from the delivery thread and returns once no delivery
// is still reading or copying into it. Called with `lock` held.
void WithdrawRing(CCameraDevice& device) {
    device.ringSlots.store(nullptr, std::memory_order_seq_cst);
    WaitUntil(device.ringReaders, 0);
}

bool AnyNull(void* const* buffers, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (buffers[i] == nullptr) return true;
    }
    return false;
}

}  // namespace

StatusCode CCameraDevice::OpenSnap(SnapCallback callback, void* context) {
    ScopedLock guard(lock);
    if (callback == nullptr) return STATUS_PARAMETER_INVALID;
    // Context first: a frame that sees the new callback also sees its context.
    snapContext.store(context, std::memory_order_release);
    snapCallback.store(callback, std::memory_order_seq_cst);
    StatusCode rc = QmOpenImageChannel(usbHandle, this, &CCameraDevice::OnUsbFrame);
    if (rc == STATUS_OK) snapOpened.store(1, std::memory_order_release);
    return rc;
}

StatusCode CCameraDevice::StartSnap(void** buffers, int32_t count) {
    ScopedLock guard(lock);
    if (snapOpened.load(std::memory_order_acquire) == 0) return STATUS_NOT_OPEN_SNAP;
    if (snapStarted.load(std::memory_order_acquire) != 0) return STATUS_IN_WORK;
    if (buffers == nullptr || count < 1) return STATUS_PARAMETER_INVALID;

    // A failure from here on leaves the ring empty; ringCount and ringIndex
    // keep their values.
    WithdrawRing(*this);
    ringBuffers.clear();
    if (AnyNull(buffers, count)) return STATUS_PARAMETER_INVALID;
    if (!ReserveElements(ringBuffers, static_cast<std::size_t>(count))) return STATUS_NOT_ENOUGH_SYSTEM_MEMORY;
    ringBuffers.assign(buffers, buffers + count);  // fits the reserved room: cannot throw

    ringIndex.store(0, std::memory_order_relaxed);
    ringCount.store(static_cast<uint32_t>(count), std::memory_order_relaxed);
    snapShotSealed.store(0, std::memory_order_relaxed);
    ringSlots.store(ringBuffers.data(), std::memory_order_release);  // publishes the three above

    const uint32_t start = 0;
    StatusCode rc = WriteRegister(kRegisterAcquisitionStart, &start, sizeof(start));
    if (rc == STATUS_OK) snapStarted.store(1, std::memory_order_release);
    return rc;
}

StatusCode CCameraDevice::StopSnap() {
    ScopedLock guard(lock);
    if (snapStarted.load(std::memory_order_acquire) == 0) return STATUS_NOT_START_SNAP;
    StatusCode rc = WriteRegister(kRegisterAcquisitionStop, nullptr, 0);
    if (rc == STATUS_OK) snapStarted.store(0, std::memory_order_release);
    return rc;
}

StatusCode CCameraDevice::CloseSnap() {
    StatusCode rc;
    {
        ScopedLock guard(lock);
        snapOpened.store(0, std::memory_order_release);
        snapCallback.store(nullptr, std::memory_order_seq_cst);
        rc = QmCloseImageChannel(usbHandle);
    }
    // Outside the lock: the delivery waited for may be inside the
    // application's callback, calling an operation that takes it.
    WaitUntil(deliveriesInFlight, deliveringDevice == this ? 1 : 0);
    // The context goes only now: a delivery that read the callback before it
    // was cleared reads the context after, and must not find it null. A
    // KXOpenSnap that came in meanwhile keeps its own.
    ScopedLock guard(lock);
    if (snapCallback.load(std::memory_order_relaxed) == nullptr) snapContext.store(nullptr, std::memory_order_relaxed);
    return rc;
}

void KX_API CCameraDevice::OnUsbFrame(UsbFrameRecord* record) {
    CCameraDevice& device = *static_cast<CCameraDevice*>(record->context);
    device.deliveriesInFlight.fetch_add(1, std::memory_order_seq_cst);
    CCameraDevice* outerDevice = deliveringDevice;  // a callback may deliver another camera's frame
    deliveringDevice = &device;

    const int32_t status = record->status;
    device.lastFrameStatus.store(status, std::memory_order_relaxed);
    SnapCallback callback = device.snapCallback.load(std::memory_order_seq_cst);
    if (callback != nullptr) {
        SnapInfo info;
        info.handle = &device;
        info.cameraIndex = device.cameraIndex;
        info.context = device.snapContext.load(std::memory_order_acquire);
        bool deliver = false;

        device.ringReaders.fetch_add(1, std::memory_order_seq_cst);
        void* const* slots = device.ringSlots.load(std::memory_order_seq_cst);
        // No ring (none built, or a StartSnap failed or is rebuilding it), or
        // a snapshot that already has its frames: the status is recorded and
        // nothing else happens.
        if (slots != nullptr && device.snapShotSealed.load(std::memory_order_acquire) == 0) {
            const uint32_t index = device.ringIndex.load(std::memory_order_relaxed);
            const uint32_t count = device.ringCount.load(std::memory_order_relaxed);
            info.bufferIndex = index;
            if (status == STATUS_OK) std::memcpy(slots[index], record->data, record->length);
            // Advanced before the callback, so that a StartSnap made from
            // inside it begins its new ring at buffer 0.
            device.ringIndex.store(index + 1 == count ? 0 : index + 1, std::memory_order_relaxed);
            deliver = true;
        }
        device.ringReaders.fetch_sub(1, std::memory_order_release);

        if (deliver) callback(&info);
    }

    deliveringDevice = outerDevice;
    // Last touch of the device: once the count drops, CloseSnap may return.
    device.deliveriesInFlight.fetch_sub(1, std::memory_order_release);
}

}  // namespace kx
