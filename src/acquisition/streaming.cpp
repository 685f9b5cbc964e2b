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
// The buffer rule. The driver writes into the application's buffers only
// while they are the ring of the last StartSnap that succeeded, and only
// until the channel is closed:
//  - CloseSnap withdraws the ring, whatever the transport answers, so a
//    channel opened again (even on a camera still running) has no ring until
//    a StartSnap gives one;
//  - a StartSnap that fails after it got past its state and argument checks
//    leaves no ring at all: neither the old one nor its own;
//  - a frame longer than a whole frame of the format read at StartSnap
//    (window width and height, pixel format) is recorded as a failed frame
//    (kOversizedFrame) and copied nowhere.
//
// Threads. OpenSnap, StartSnap, StopSnap and CloseSnap run on application
// threads (or, called from the application's callback, on the delivery
// thread). They change the acquisition state under `lock` (recursive, as a
// Win32 critical section is), but none holds it across the channel's open or
// close in the USB base library: the open may hand over a frame it still
// held and wait until the callback returned, the close may wait for a
// delivery in progress, and a callback may call any of the four, which take
// `lock`. So:
//
//  - A channel open or close is a "channel call": it is counted
//    (channelCalls, closingCalls) under `lock`, made without it, and
//    uncounted under it again. An application thread waits until no other
//    channel call is under way before it starts one (WaitForChannelCalls),
//    so the USB base library sees the opens and closes in the order the
//    driver's state went through them. A call from inside this camera's
//    callback never waits: the call under way may be waiting for that very
//    callback. It goes ahead at once, inside the other one: a close or open
//    from the callback of a frame handed over by a channel open counts as
//    coming after that open, which then leaves the state as the callback
//    made it (OpenSnap compares channelClosings). Only a reopen from the
//    callback while a close is under way is refused (STATUS_IN_WORK): the
//    close wins, and the channel is closed when KXCloseSnap returns. A
//    channel call lasts until its operation returns, its wait for the
//    deliveries in flight included.
//  - StartSnap and StopSnap write registers under `lock`; a register write
//    hands over no frame and waits for no delivery.
//
// OnUsbFrame runs on the USB base library's delivery thread, one frame at a
// time per camera, and takes no lock. What the two sides share, and how they
// stay consistent:
//
//  - snapCallback holds the application's callback and its context as one
//    pair (CallbackPair, a seqlock): OpenSnap (whether the library's open
//    succeeds or not: the new pair stays) and CloseSnap (null and null) each
//    store both at once, under `lock`; OnUsbFrame loads the pair once per
//    frame. A delivery therefore hands every callback the context given with
//    it. What a delivery loaded is its own copy, so the pair may be replaced
//    or cleared at once; OpenSnap and CloseSnap then wait for the deliveries
//    in flight, so that once they return no callback is running with the
//    pair they replaced: the application may free the old context.
//  - Deliveries are numbered: OnUsbFrame takes a ticket (deliveryTickets,
//    its one read-modify-write, seq_cst) before it reads anything; it stores
//    the ticket in copiesDone once it is past the ring (copied or not) and in
//    deliveriesDone after its last touch of the shared fields, each followed
//    by a wake-up of deliveryWake for whoever waits (one load while nobody
//    does). Deliveries of one camera never overlap, so these are plain
//    stores, and "done >= ticket" means every delivery that took a ticket up
//    to then has got that far. A writer stores first (a pair in
//    snapCallback, whose last store is seq_cst, or null in ringSlots,
//    seq_cst) and reads deliveryTickets after (seq_cst): a delivery either
//    took its ticket before that read, and is waited for, or reads the field
//    after the store.
//  - The ring: withdrawing it stores null in ringSlots and waits until
//    copiesDone reaches the ticket count; only then is ringBuffers rebuilt
//    and published again with release. That span runs no application code
//    and takes no lock, so it may be waited for while holding `lock`.
//    ringIndex, ringCount and ringFrameBytes are written only while
//    ringSlots is withdrawn, or (ringIndex) by the delivery inside the span.
//  - CloseSnap, a StartSnap that replaced a ring, and OpenSnap wait for
//    deliveriesDone outside `lock` (the callback waited for may call an
//    operation that takes it), so once they return no callback is running
//    that saw the old callback or carries a bufferIndex of the old ring. A
//    call made from inside this camera's own callback does not wait for
//    itself: deliveryThread tells the delivery's thread (a per-device field,
//    not thread-local storage, which costs a look-up per frame in a shared
//    library). Every wait sleeps on deliveryWake until the delivery it waits
//    for wakes it.
//  - A frame that finds no ring (none built, withdrawn, or a snapshot sealed
//    it) only has its status recorded: nothing is copied, the ring does not
//    move, the application is not called.
#include <cstring>

#include "device/camera_device.h"
#include "platform/allocation.h"
#include "platform/thread.h"

namespace kx {

namespace {

constexpr uint32_t kRegisterAcquisitionStart = 0x404;  // write 0 to start
constexpr uint32_t kRegisterAcquisitionStop = 0x408;   // command: no data

// What a frame's size follows: the output window and the pixel format.
constexpr uint32_t kRegisterWindowWidth = 0x218;
constexpr uint32_t kRegisterWindowHeight = 0x21C;
constexpr uint32_t kRegisterPixelFormat = 0x29C;
// A camera without a pixel format register delivers its fixed format, which
// the camera family makes Mono8 (PFNC 0x01080001: 8 bits a pixel).
constexpr uint32_t kFixedPixelFormat = 0x01080001;

// Status recorded for a good frame that is longer than the ring's frame, or
// claims bytes it does not carry: the camera answered inconsistently.
constexpr StatusCode kOversizedFrame = STATUS_INTERNAL_ERROR;

bool AnyNull(void* const* buffers, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (buffers[i] == nullptr) return true;
    }
    return false;
}

// ceil(width * height * bits / 8), saturated to 32 bits (no frame is longer).
uint32_t WholeFrameBytes(uint32_t width, uint32_t height, uint32_t pixelFormat) {
    const uint64_t bitsPerPixel = (pixelFormat >> 16) & 0xFFu;  // PFNC: bits 16 to 23
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    if (pixels > (UINT64_MAX - 7) / 256) return UINT32_MAX;
    const uint64_t bytes = (pixels * bitsPerPixel + 7) / 8;
    return bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
}

}  // namespace

// Only this thread stores its own tag, and deliveries of one camera never
// overlap: while this thread is inside one, the field holds its tag.
bool CCameraDevice::DeliveringOnThisThread() const {
    return deliveryThread.load(std::memory_order_relaxed) == CurrentThreadTag();
}

uint32_t CCameraDevice::WithdrawRing() {
    ringSlots.store(nullptr, std::memory_order_seq_cst);
    const uint32_t ticket = deliveryTickets.load(std::memory_order_seq_cst);
    // Never this thread's own delivery: it is past the ring before it calls
    // the application.
    deliveryWake.WaitUntil([this, ticket] {
        return static_cast<int32_t>(copiesDone.load(std::memory_order_seq_cst) - ticket) >= 0;
    });
    ringBuffers.clear();  // keeps its room: the next StartSnap need not allocate
    return ticket;
}

void CCameraDevice::WaitForDeliveriesBefore(uint32_t ticket) {
    // This thread's own delivery holds a ticket it cannot return while here.
    if (DeliveringOnThisThread()) --ticket;
    deliveryWake.WaitUntil([this, ticket] {
        return static_cast<int32_t>(deliveriesDone.load(std::memory_order_seq_cst) - ticket) >= 0;
    });
}

void CCameraDevice::WaitForChannelCalls() {
    deliveryWake.WaitUntil([this] { return channelCalls.load(std::memory_order_seq_cst) == 0; });
}

StatusCode CCameraDevice::ReadFrameBytes(uint32_t* bytes) {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pixelFormat = 0;
    StatusCode rc = ReadRegister(kRegisterWindowWidth, &width, 4, nullptr);
    if (rc != STATUS_OK) return rc;
    rc = ReadRegister(kRegisterWindowHeight, &height, 4, nullptr);
    if (rc != STATUS_OK) return rc;
    rc = ReadRegister(kRegisterPixelFormat, &pixelFormat, 4, nullptr);
    if (rc == STATUS_NOT_SUPPORT_INTERFACE) {
        pixelFormat = kFixedPixelFormat;
    } else if (rc != STATUS_OK) {
        return rc;
    }
    *bytes = WholeFrameBytes(width, height, pixelFormat);
    return STATUS_OK;
}

StatusCode CCameraDevice::OpenSnap(SnapCallback callback, void* context) {
    if (callback == nullptr) return STATUS_PARAMETER_INVALID;
    const bool nested = DeliveringOnThisThread();
    uint32_t closings = 0;
    for (;;) {
        if (!nested) WaitForChannelCalls();
        ScopedLock guard(lock);
        if (!nested && channelCalls.load(std::memory_order_relaxed) != 0) continue;  // another thread came first
        if (closingCalls.load(std::memory_order_relaxed) != 0) return STATUS_IN_WORK;  // reopen racing a close
        // Both at once, and kept whatever the library answers: a delivery
        // from here on, a frame the open hands over included, goes to the
        // new callback with its context.
        snapCallback.Store(callback, context);
        closings = channelClosings;
        channelCalls.fetch_add(1, std::memory_order_seq_cst);
        break;
    }
    // Every delivery that may have loaded the pair just replaced holds a
    // ticket up to this one.
    const uint32_t ticket = deliveryTickets.load(std::memory_order_seq_cst);
    const StatusCode rc = QmOpenImageChannel(usbHandle, this, &CCameraDevice::OnUsbFrame);
    {
        ScopedLock guard(lock);
        // A KXCloseSnap from the callback of a frame this open handed over
        // came after it: the channel stays closed.
        if (rc == STATUS_OK && channelClosings == closings) snapOpened.store(1, std::memory_order_release);
    }
    // Once this returns, the callback and context replaced are the
    // application's again.
    WaitForDeliveriesBefore(ticket);
    EndChannelCall(false);
    return rc;
}

void CCameraDevice::EndChannelCall(bool closing) {
    {
        ScopedLock guard(lock);
        if (closing) closingCalls.fetch_sub(1, std::memory_order_relaxed);
        channelCalls.fetch_sub(1, std::memory_order_seq_cst);
    }
    deliveryWake.Notify();
}

StatusCode CCameraDevice::StartSnap(void** buffers, int32_t count) {
    bool replaced = false;
    uint32_t ticket = 0;
    StatusCode rc;
    {
        ScopedLock guard(lock);
        if (snapOpened.load(std::memory_order_acquire) == 0) return STATUS_NOT_OPEN_SNAP;
        if (snapStarted.load(std::memory_order_acquire) != 0) return STATUS_IN_WORK;
        if (buffers == nullptr || count < 1) return STATUS_PARAMETER_INVALID;

        // From here on the old ring is gone, and a failure leaves no ring;
        // ringCount and ringIndex keep their values.
        replaced = ringSlots.load(std::memory_order_relaxed) != nullptr;
        ticket = WithdrawRing();
        rc = InstallRing(buffers, count);
        if (rc == STATUS_OK) {
            const uint32_t start = 0;
            rc = WriteRegister(kRegisterAcquisitionStart, &start, sizeof(start));
            if (rc == STATUS_OK) {
                snapStarted.store(1, std::memory_order_release);
            } else {
                // Not started: the buffers go back to the application now.
                replaced = true;
                ticket = WithdrawRing();
            }
        }
    }
    // A callback of the ring just replaced may still run (it reports that
    // ring's bufferIndex): it has returned before StartSnap does.
    if (replaced) WaitForDeliveriesBefore(ticket);
    return rc;
}

StatusCode CCameraDevice::InstallRing(void** buffers, int32_t count) {
    if (AnyNull(buffers, count)) return STATUS_PARAMETER_INVALID;
    uint32_t frameBytes = 0;
    StatusCode rc = ReadFrameBytes(&frameBytes);
    if (rc != STATUS_OK) return rc;
    if (!ReserveElements(ringBuffers, static_cast<std::size_t>(count))) return STATUS_NOT_ENOUGH_SYSTEM_MEMORY;
    ringBuffers.assign(buffers, buffers + count);  // fits the reserved room: cannot throw

    ringIndex.store(0, std::memory_order_relaxed);
    ringCount.store(static_cast<uint32_t>(count), std::memory_order_relaxed);
    ringFrameBytes.store(frameBytes, std::memory_order_relaxed);
    snapShotSealed.store(0, std::memory_order_relaxed);
    ringSlots.store(ringBuffers.data(), std::memory_order_release);  // publishes the four above
    return STATUS_OK;
}

StatusCode CCameraDevice::StopSnap() {
    ScopedLock guard(lock);
    if (snapStarted.load(std::memory_order_acquire) == 0) return STATUS_NOT_START_SNAP;
    StatusCode rc = WriteRegister(kRegisterAcquisitionStop, nullptr, 0);
    if (rc == STATUS_OK) snapStarted.store(0, std::memory_order_release);
    return rc;
}

StatusCode CCameraDevice::CloseSnap() {
    const bool nested = DeliveringOnThisThread();
    for (;;) {
        if (!nested) WaitForChannelCalls();
        ScopedLock guard(lock);
        if (!nested && channelCalls.load(std::memory_order_relaxed) != 0) continue;
        snapOpened.store(0, std::memory_order_release);
        snapCallback.Store(nullptr, nullptr);
        WithdrawRing();
        ++channelClosings;
        channelCalls.fetch_add(1, std::memory_order_seq_cst);
        closingCalls.fetch_add(1, std::memory_order_relaxed);
        break;
    }
    const StatusCode rc = QmCloseImageChannel(usbHandle);
    const uint32_t ticket = deliveryTickets.load(std::memory_order_seq_cst);
    // Outside the lock: the delivery waited for may be inside the
    // application's callback, calling an operation that takes it. Still a
    // channel call: a reopen from that callback is refused, so the channel
    // is closed when this returns.
    WaitForDeliveriesBefore(ticket);
    EndChannelCall(true);
    return rc;
}

void KX_API CCameraDevice::OnUsbFrame(UsbFrameRecord* record) {
    CCameraDevice& device = *static_cast<CCameraDevice*>(record->context);
    const uint32_t ticket = device.deliveryTickets.fetch_add(1, std::memory_order_seq_cst) + 1;
    device.deliveryThread.store(CurrentThreadTag(), std::memory_order_relaxed);

    int32_t status = record->status;
    SnapCallback callback = nullptr;
    void* context = nullptr;
    device.snapCallback.Load(&callback, &context);  // one KXOpenSnap's pair
    bool deliver = false;
    SnapInfo info;
    if (callback != nullptr) {
        info.handle = device.handle;
        info.cameraIndex = device.cameraIndex;
        info.context = context;

        void* const* slots = device.ringSlots.load(std::memory_order_seq_cst);
        // No ring (none built, withdrawn, or being rebuilt), or a snapshot
        // that already has its frames: the status is recorded and nothing
        // else happens.
        if (slots != nullptr && device.snapShotSealed.load(std::memory_order_acquire) == 0) {
            const uint32_t index = device.ringIndex.load(std::memory_order_relaxed);
            const uint32_t count = device.ringCount.load(std::memory_order_relaxed);
            info.bufferIndex = index;
            if (status == STATUS_OK && record->length != 0) {
                // Never more than a whole frame of the ring's format: the
                // buffers are sized for that and nothing more.
                if (record->length > device.ringFrameBytes.load(std::memory_order_relaxed) || record->data == nullptr) {
                    status = kOversizedFrame;
                } else {
                    std::memcpy(slots[index], record->data, record->length);
                }
            }
            // Advanced before the callback, so that a StartSnap made from
            // inside it begins its new ring at buffer 0.
            device.ringIndex.store(index + 1 == count ? 0 : index + 1, std::memory_order_relaxed);
            deliver = true;
        }
    }
    device.copiesDone.store(ticket, std::memory_order_seq_cst);  // past the ring, on every path
    device.deliveryWake.Notify();
    device.lastFrameStatus.store(status, std::memory_order_relaxed);
    if (deliver) callback(&info);

    device.deliveryThread.store(0, std::memory_order_relaxed);
    // Last touch of the shared fields: once it is stored, CloseSnap may
    // return. The wake-up after it still uses the device, which is safe: the
    // device is freed only after the library's close, which returns only
    // once no callback of the handle runs.
    device.deliveriesDone.store(ticket, std::memory_order_seq_cst);
    device.deliveryWake.Notify();
}

}  // namespace kx
