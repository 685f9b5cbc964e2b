// acquisition_internal_test.cpp - the device's side of the frame hand-over,
// driven by calling the frame callback directly: out of memory while building
// the ring, frames with no ring, and KXCloseSnap waiting for a delivery that
// is still in the application's callback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "device/camera_device.h"
#include "platform/allocation.h"
#include "qmsim/control.h"

namespace kx {
namespace {

constexpr auto kWaitLimit = std::chrono::seconds(20);
constexpr uint32_t kRegSnapMode = 0x400;
constexpr uint32_t kSnapModeSoftware = 1;  // the simulated camera sends no frame of its own

// A device built on a simulated camera opened directly through the USB base
// library, without the manager.
class FrameHandOverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, qmsim_clear());
        camera = qmsim_plug("mono", "<TYPE>74</TYPE><SN>internal-1</SN><INDEX>5</INDEX>");
        ASSERT_GT(camera, 0);
        qmsim_set_register_u32(camera, kRegSnapMode, kSnapModeSoftware);
        uint32_t needed = 0;
        ASSERT_EQ(0, QmEnumerate(nullptr, 0, &needed, 0));
        ASSERT_GE(needed, sizeof(DeviceDescriptor));
        std::vector<DeviceDescriptor> records(needed / sizeof(DeviceDescriptor));
        ASSERT_EQ(0, QmEnumerate(records.data(), static_cast<uint32_t>(records.size() * sizeof(DeviceDescriptor)),
                                 &needed, 0));
        ASSERT_EQ(0, QmOpen(&records[0], 1, &usb));
        device = NewObject<CCameraDevice>(usb, &records[0]);
        ASSERT_NE(nullptr, device);
    }
    void TearDown() override {
        SetAllocationHook(nullptr);
        if (device != nullptr) {
            device->CloseTransport();
            DeleteObject(device);
        }
        qmsim_clear();
    }

    // One frame as the delivery thread hands it over, on the calling thread.
    void Frame(int32_t status, const void* data, uint32_t length) {
        UsbFrameRecord record{device, status, data, length};
        CCameraDevice::OnUsbFrame(&record);
    }

    int32_t camera = 0;
    UsbDeviceHandle usb = nullptr;
    CCameraDevice* device = nullptr;
};

struct Calls {
    std::atomic<int> count{0};
    std::atomic<uint32_t> lastIndex{0xFFFFFFFFu};
    static int32_t KX_API Callback(SnapInfo* info) {
        auto* self = static_cast<Calls*>(info->context);
        self->lastIndex = info->bufferIndex;
        self->count.fetch_add(1);
        return 0;
    }
};

bool FailEveryAllocation(std::size_t) { return false; }

TEST_F(FrameHandOverTest, RingThatCannotBeAllocatedIsReportedAndReleasesTheLock) {
    Calls calls;
    ASSERT_EQ(STATUS_OK, device->OpenSnap(&Calls::Callback, &calls));
    std::vector<uint8_t> a(64), b(64);
    void* buffers[] = {a.data(), b.data()};
    SetAllocationHook(&FailEveryAllocation);
    EXPECT_EQ(STATUS_NOT_ENOUGH_SYSTEM_MEMORY, device->StartSnap(buffers, 2));
    SetAllocationHook(nullptr);
    EXPECT_EQ(0u, device->snapStarted.load());
    EXPECT_EQ(nullptr, device->ringSlots.load()) << "no ring in place";

    // Another thread can take the lock: StartSnap left through ScopedLock.
    auto other = std::async(std::launch::async, [&] { return device->StartSnap(buffers, 2); });
    ASSERT_EQ(std::future_status::ready, other.wait_for(kWaitLimit));
    EXPECT_EQ(STATUS_OK, other.get());
    EXPECT_EQ(2u, device->ringCount.load());
}

TEST_F(FrameHandOverTest, FrameWithoutARingIsRecordedOnly) {
    Calls calls;
    ASSERT_EQ(STATUS_OK, device->OpenSnap(&Calls::Callback, &calls));
    uint8_t frame[16] = {1, 2, 3};
    Frame(STATUS_OK, frame, sizeof(frame));  // no ring ever built: ringCount is 0
    Frame(STATUS_HW_IO_ERROR, frame, sizeof(frame));
    EXPECT_EQ(0, calls.count.load());
    EXPECT_EQ(STATUS_HW_IO_ERROR, device->lastFrameStatus.load());
    EXPECT_EQ(0u, device->ringIndex.load());

    // A refused ring keeps count and index but is withdrawn.
    std::vector<uint8_t> a(16), c(16);
    void* good[] = {a.data(), c.data()};
    ASSERT_EQ(STATUS_OK, device->StartSnap(good, 2));
    Frame(STATUS_OK, frame, sizeof(frame));
    ASSERT_EQ(STATUS_OK, device->StopSnap());
    void* withNull[] = {a.data(), nullptr, c.data()};
    EXPECT_EQ(STATUS_PARAMETER_INVALID, device->StartSnap(withNull, 3));
    EXPECT_TRUE(device->ringBuffers.empty());
    EXPECT_EQ(2u, device->ringCount.load());
    EXPECT_EQ(1u, device->ringIndex.load());
    std::memset(a.data(), 0, a.size());
    Frame(STATUS_OK, frame, sizeof(frame));
    EXPECT_EQ(1, calls.count.load());
    EXPECT_EQ(0, a[0]) << "copied nowhere";
}

// The application's callback blocks; KXCloseSnap from another thread must not
// return before it has.
TEST_F(FrameHandOverTest, CloseSnapWaitsForTheCallbackInProgress) {
    struct Blocking {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool release = false;
        std::atomic<bool> closeReturned{false};
        std::atomic<bool> returnedTooEarly{false};
        static int32_t KX_API Callback(SnapInfo* info) {
            auto* self = static_cast<Blocking*>(info->context);
            std::unique_lock<std::mutex> guard(self->mutex);
            self->entered = true;
            self->changed.notify_all();
            self->changed.wait_for(guard, kWaitLimit, [&] { return self->release; });
            if (self->closeReturned.load()) self->returnedTooEarly = true;
            return 0;
        }
    } blocking;

    ASSERT_EQ(STATUS_OK, device->OpenSnap(&Blocking::Callback, &blocking));
    std::vector<uint8_t> a(16);
    void* buffers[] = {a.data()};
    ASSERT_EQ(STATUS_OK, device->StartSnap(buffers, 1));
    uint8_t frame[16] = {};
    std::thread delivery([&] { Frame(STATUS_OK, frame, sizeof(frame)); });
    {
        std::unique_lock<std::mutex> guard(blocking.mutex);
        ASSERT_TRUE(blocking.changed.wait_for(guard, kWaitLimit, [&] { return blocking.entered; }));
    }
    std::thread closer([&] {
        device->CloseSnap();
        blocking.closeReturned = true;
    });
    // Give a CloseSnap that does not wait the time to return early.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
        std::lock_guard<std::mutex> guard(blocking.mutex);
        blocking.release = true;
    }
    blocking.changed.notify_all();
    delivery.join();
    closer.join();
    EXPECT_FALSE(blocking.returnedTooEarly.load());
    EXPECT_EQ(device->deliveryTickets.load(), device->deliveriesDone.load()) << "no delivery left in flight";
}

TEST_F(FrameHandOverTest, SnapshotEventIsCreatedOnceAndFramesAfterTheTargetAreNotCopied) {
    EXPECT_FALSE(device->snapShotEvent.Created());
    std::vector<uint8_t> a(16, 0), b(16, 0);
    void* buffers[] = {a.data(), b.data()};
    // Run the snapshot's steps by hand to hand over frames in between.
    device->snapShotTarget = 2;
    device->snapShotFrames = 0;
    ASSERT_TRUE(device->snapShotEvent.Create());
    ASSERT_EQ(STATUS_OK, device->OpenSnap(&CCameraDevice::OnSnapShotFrame, device));
    ASSERT_EQ(STATUS_OK, device->StartSnap(buffers, 2));
    uint8_t first[16], second[16], late[16];
    std::memset(first, 1, sizeof(first));
    std::memset(second, 2, sizeof(second));
    std::memset(late, 3, sizeof(late));
    Frame(STATUS_OK, first, sizeof(first));
    EXPECT_EQ(0, device->snapShotSealed.load());
    Frame(STATUS_OK, second, sizeof(second));
    EXPECT_EQ(1, device->snapShotSealed.load());
    Frame(STATUS_OK, late, sizeof(late));
    EXPECT_EQ(1, a[0]) << "the late frame did not overwrite buffer 0";
    EXPECT_EQ(2, b[0]);
    device->snapShotEvent.Wait();  // signalled: returns at once
    ASSERT_EQ(STATUS_OK, device->StopSnap());
    ASSERT_EQ(STATUS_OK, device->CloseSnap());
}

}  // namespace
}  // namespace kx
