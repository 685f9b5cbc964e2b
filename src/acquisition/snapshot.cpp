// snapshot.cpp - synchronous capture of a fixed number of frames, and the
// software trigger.
//
// SnapShot runs the streaming operations in sequence with OnSnapShotFrame as
// the application callback and blocks on snapShotEvent, without the device
// lock, until the frames are in (or one failed). The hand-over:
//  - snapShotFrames and snapShotTarget are written before the channel opens
//    and read by OnSnapShotFrame on the delivery thread.
//  - The event is cleared at the start of every snapshot, so a signal left
//    over from an earlier one (a failed frame and then the target frame both
//    set it) cannot end this one before its frames arrived.
//  - Once OnSnapShotFrame releases the wait it seals the ring
//    (snapShotSealed): frames that arrive before the stop command reaches the
//    camera only have their status recorded and are copied nowhere, so they
//    cannot overwrite the buffers of a snapshot that reports success. The
//    next StartSnap unseals its new ring.
//  - The snapshot answers the status of the frame that released its wait
//    (snapShotResult), not whatever frame came last: at a high frame rate a
//    good late frame would otherwise turn a failed snapshot into a success.
//    lastFrameStatus still records every frame for the device-status query.
//  - Only frames that went into the snapshot's own ring reach
//    OnSnapShotFrame: a frame that arrives after the channel opened but
//    before StartSnap installed the ring finds no ring (CloseSnap withdraws
//    every earlier one) and is not counted.
//  - Every way out after the channel opened closes it again (a failed start
//    or stop included), so nothing the application gave stays in use once
//    SnapShot has returned; a failed stop leaves acquisition running
//    unobserved, for KXStopSnap to stop.
//  - The wait has no time limit: a snapshot may wait for an external
//    trigger, or for KXTriggerShot from another thread. EndKXDevice from
//    another thread ends it (AbortSnapShot): it stops and closes as on any
//    way out and answers STATUS_DEVICE_HANDLE_INVALID, and so the camera can
//    be ended. The event is created and reset, and set by AbortSnapShot,
//    under `lock`, so the abort cannot fall between the reset and the wait.
//  - One snapshot at a time per camera (snapShotBusy): a second one, from
//    another thread, answers STATUS_IN_WORK at once instead of sharing the
//    channel, the ring and the counters with the first.
#include "device/camera_device.h"

namespace kx {

namespace {

constexpr uint32_t kRegisterSoftwareTrigger = 0x434;  // write 0: take one frame

}  // namespace

StatusCode CCameraDevice::SnapShot(void** buffers, int32_t count) {
    if (buffers == nullptr || count <= 0) return STATUS_PARAMETER_INVALID;
    for (int32_t i = 0; i < count; ++i) {
        if (buffers[i] == nullptr) return STATUS_PARAMETER_INVALID;
    }
    // From inside this camera's own callback the wait could never end: the
    // frames it waits for come on the thread that would wait.
    if (DeliveringOnThisThread()) return STATUS_IN_WORK;
    if (snapOpened.load(std::memory_order_acquire) != 0) return STATUS_IN_WORK;
    if (snapShotBusy.exchange(1, std::memory_order_acq_rel) != 0) return STATUS_IN_WORK;
    const StatusCode rc = RunSnapShot(buffers, count);
    snapShotBusy.store(0, std::memory_order_release);
    return rc;
}

StatusCode CCameraDevice::RunSnapShot(void** buffers, int32_t count) {
    snapShotFrames.store(0, std::memory_order_relaxed);
    snapShotTarget.store(count, std::memory_order_relaxed);
    snapShotResult.store(STATUS_OK, std::memory_order_relaxed);
    {
        ScopedLock guard(lock);
        if (!snapShotEvent.Create()) return STATUS_INTERNAL_ERROR;
        snapShotEvent.Reset();
        if (snapShotAborted.load(std::memory_order_relaxed) != 0) return STATUS_DEVICE_HANDLE_INVALID;
    }

    // A failed open leaves the channel closed and no ring: OnSnapShotFrame
    // stays stored but is never called. Once the channel is open, every way
    // out closes it again: the buffers and OnSnapShotFrame are the
    // snapshot's only until it returns.
    StatusCode rc = OpenSnap(&CCameraDevice::OnSnapShotFrame, this);
    if (rc != STATUS_OK) return rc;
    rc = StartSnap(buffers, count);
    if (rc != STATUS_OK) {
        CloseSnap();
        return rc;
    }
    snapShotEvent.Wait();
    const bool aborted = snapShotAborted.load(std::memory_order_acquire) != 0;
    rc = StopSnap();
    if (rc != STATUS_OK) {
        CloseSnap();  // acquisition keeps running, unobserved: KXStopSnap stops it
        return aborted ? STATUS_DEVICE_HANDLE_INVALID : rc;
    }
    rc = CloseSnap();
    if (aborted) return STATUS_DEVICE_HANDLE_INVALID;
    if (rc != STATUS_OK) return rc;
    return snapShotResult.load(std::memory_order_acquire);
}

void CCameraDevice::AbortSnapShot(bool abort) {
    ScopedLock guard(lock);
    snapShotAborted.store(abort ? 1 : 0, std::memory_order_release);
    if (abort && snapShotEvent.Created()) snapShotEvent.Set();
}

StatusCode CCameraDevice::TriggerShot() {
    const uint32_t value = 0;
    return WriteRegister(kRegisterSoftwareTrigger, &value, sizeof(value));
}

// Delivery thread, called by OnUsbFrame after it recorded the frame's status
// and copied a good frame; a failed frame counts as a frame and ends the wait.
int32_t KX_API CCameraDevice::OnSnapShotFrame(SnapInfo* info) {
    CCameraDevice& device = *static_cast<CCameraDevice*>(info->context);
    const StatusCode status = device.lastFrameStatus.load(std::memory_order_relaxed);
    bool release = status != STATUS_OK;
    const int32_t frames = device.snapShotFrames.fetch_add(1, std::memory_order_relaxed) + 1;
    if (frames == device.snapShotTarget.load(std::memory_order_relaxed)) release = true;
    if (release) {
        device.snapShotResult.store(status, std::memory_order_release);
        device.snapShotSealed.store(1, std::memory_order_release);
        device.snapShotEvent.Set();
    }
    return 0;
}

}  // namespace kx
