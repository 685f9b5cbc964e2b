// camera_device.h - CCameraDevice, one opened camera.
//
// The manager hands the application a handle that stands for the device.
// Its operations are grouped by subsystem, each group implemented in the
// folder of that subsystem:
//   device/        construction, destruction, CloseTransport, register access
//   acquisition/   streaming, snapshot, software trigger
//   params/        geometry, snap mode, controls, direct access, device info
//   command/       the KXCommand dispatcher and its families
//
// Threads. Application threads call every operation except the two frame
// callbacks, which run on the USB base library's delivery thread, one frame
// at a time per camera. `lock` is taken only through ScopedLock, by the
// acquisition operations (OpenSnap, StartSnap, StopSnap, CloseSnap, and
// SnapShot's event hand-over), and never across a call into the USB base
// library that may hand over a frame or wait for a delivery to end: the
// channel's open and close run outside it (see acquisition/streaming.cpp).
// The fields marked "shared" below are read by the delivery thread while an
// application thread may write them; they are atomics, and the order of the
// acquisition operations (not a lock) keeps each frame's view consistent.
// Everything else is used by application threads only, which serialise their
// calls on one device.
//
// Lifetime. The manager hands the application `handle`, a number that is
// never the device's address, and counts the exports running on the device
// (`users`): EndKXDevice frees the device only once none is left.
#ifndef KXCAMDR_DEVICE_CAMERA_DEVICE_H
#define KXCAMDR_DEVICE_CAMERA_DEVICE_H

#include <atomic>
#include <cstdint>
#include <vector>

#include "acquisition/callback_pair.h"
#include "command/image_info_table.h"
#include "kxcamdr.h"
#include "platform/sync.h"
#include "platform/wake_signal.h"
#include "transport/usb_base.h"

namespace kx {

// One entry of the resolution table (register 0x5060), as the camera packs it.
struct ResolutionEntry {
    uint8_t pairA[2];
    uint8_t pairB[2];
    uint32_t width;
    uint32_t height;
};
static_assert(sizeof(ResolutionEntry) == 12, "ResolutionEntry is 12 bytes");

// One entry of the snap-mode table (register 0x5064): values for registers
// 0x400, 0x430, 0x454 and 0x46C.
struct SnapModeEntry {
    uint8_t values[4];
};
static_assert(sizeof(SnapModeEntry) == 4, "SnapModeEntry is 4 bytes");

class CCameraDevice;

// Holds a device's lock from construction to the end of the scope.
class ScopedLock {
public:
    explicit ScopedLock(CriticalSection& section) : section_(section) { section_.Enter(); }
    ~ScopedLock() { section_.Leave(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    CriticalSection& section_;
};

class CCameraDevice {
public:
    // Reads the start-up registers; nothing the camera answers makes it fail.
    CCameraDevice(UsbDeviceHandle usbHandle, const DeviceDescriptor* record);
    // Frees what the device owns; calls nothing in the USB base library.
    ~CCameraDevice();
    CCameraDevice(const CCameraDevice&) = delete;
    CCameraDevice& operator=(const CCameraDevice&) = delete;

    // Closes the camera in the USB base library; changes no field.
    StatusCode CloseTransport();

    const DeviceDescriptor& Descriptor() const { return descriptor; }

    // --- Register access and validation (device/register_access.cpp) --------
    StatusCode WriteRegister(uint32_t address, const void* data, uint32_t length);
    StatusCode ReadRegister(uint32_t address, void* data, uint32_t length, uint32_t* returned);
    bool IsFeatureImplemented(uint32_t implementedAddress, uint32_t* value = nullptr);
    StatusCode CheckRangeByRegisters(int32_t value, uint32_t implementedAddress, uint32_t maxAddress,
                                     uint32_t minAddress, uint32_t incrementAddress);
    StatusCode CheckRangeFixed(uint32_t value, uint32_t implementedAddress, uint32_t maxValue,
                               uint32_t minValue, uint32_t incrementAddress);
    StatusCode ReadFeatureRegister(uint32_t implementedAddress, uint32_t valueAddress, void* data,
                                   uint32_t* size);
    StatusCode WriteFeatureRegister(uint32_t implementedAddress, uint32_t valueAddress, uint32_t maxAddress,
                                    uint32_t minAddress, uint32_t incrementAddress, const void* data,
                                    uint32_t* size);
    StatusCode IsOptionSupported(uint32_t option, uint32_t maskAddress);
    StatusCode LoadResolutionTable(const ResolutionEntry** table, int32_t* count);
    StatusCode LoadSnapModeTable(const SnapModeEntry** table, int32_t* count);

    // --- Streaming (acquisition/streaming.cpp) -------------------------------
    StatusCode OpenSnap(SnapCallback callback, void* context);
    StatusCode StartSnap(void** buffers, int32_t count);
    StatusCode StopSnap();
    StatusCode CloseSnap();
    static void KX_API OnUsbFrame(UsbFrameRecord* record);
    // True on the delivery thread while it runs this device's OnUsbFrame
    // (inside the application's callback, say).
    bool DeliveringOnThisThread() const;

    // --- Snapshot and trigger (acquisition/snapshot.cpp) ---------------------
    StatusCode SnapShot(void** buffers, int32_t count);
    StatusCode TriggerShot();
    static int32_t KX_API OnSnapShotFrame(SnapInfo* info);
    // EndKXDevice: a snapshot waiting now, or starting later, ends with
    // STATUS_DEVICE_HANDLE_INVALID instead of waiting; Resume undoes it when
    // the end failed.
    void AbortSnapShot(bool abort);

    // --- Image geometry (params/geometry.cpp) --------------------------------
    StatusCode SetResolution(int32_t index);
    StatusCode SetOutputWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
    StatusCode SetBlanking(int32_t first, int32_t second);
    StatusCode EnableVideoMirror(int32_t direction, int32_t enable);

    // --- Snap mode, trigger, strobe, speed (params/snap_mode.cpp) ------------
    StatusCode SetSnapMode(int32_t index);
    StatusCode SetTriggerPolarity(uint32_t polarity);
    StatusCode SetStrobePolarity(int32_t polarity);
    StatusCode SetSnapSpeed(int32_t speed);
    StatusCode SnapSpeedCommand(int32_t code, void* buffer, uint32_t* size);

    // --- ADC, AGC, AEC (params/controls.cpp) ---------------------------------
    StatusCode ADCControl(uint32_t code, int32_t value);
    StatusCode AGCControl(uint32_t code, int32_t value);
    StatusCode AECControl(uint32_t code, int32_t value);

    // --- Direct device access (params/direct_access.cpp) ---------------------
    StatusCode DeviceMemRead(uint32_t offset, void* buffer, uint32_t length);
    StatusCode DeviceMemWrite(uint32_t offset, const void* buffer, uint32_t length);
    StatusCode GetFPGAParam(uint32_t address, uint16_t* buffer, uint32_t count);
    StatusCode SetFPGAParam(uint32_t address, const uint16_t* buffer, uint32_t count);
    StatusCode SetADParam(uint32_t address, const void* buffer, uint32_t length);
    StatusCode GetI2CParam(uint32_t address, uint16_t* buffer, uint32_t count);
    StatusCode SetI2CParam(uint32_t address, const uint16_t* buffer, uint32_t count);
    StatusCode SetBufferSize(uint32_t code);
    StatusCode GetBufferSize(uint32_t* code);
    StatusCode PeriDeviceControl(uint32_t selector, int32_t value);
    StatusCode GetArriveStatus(uint8_t* status);
    StatusCode SetFunction(uint32_t address, const void* buffer, uint32_t length);
    StatusCode GetFunction(uint32_t address, void* buffer, uint32_t length, uint32_t* returned);
    StatusCode DeviceControl(uint32_t type, uint8_t* buffer, int32_t* size);

    // --- Device information query (params/device_info.cpp) -------------------
    StatusCode GetDeviceInfo(uint32_t type, void* buffer, int32_t* size);

    // --- Commands (command/) -------------------------------------------------
    StatusCode ExecuteCommand(int32_t code, void* buffer, uint32_t* size);

private:
    // Helpers of the operations above, implemented beside them.
    uint32_t WithdrawRing();
    StatusCode InstallRing(void** buffers, int32_t count);
    StatusCode ReadFrameBytes(uint32_t* bytes);
    void WaitForDeliveriesBefore(uint32_t ticket);
    // Until no other application thread has a channel open or close under way.
    void WaitForChannelCalls();
    void EndChannelCall(bool closing);
    StatusCode RunSnapShot(void** buffers, int32_t count);
    StatusCode WriteResolutionPair(int pair, uint8_t first, uint8_t second);
    StatusCode ReadCoefficients(uint8_t* buffer, int32_t* size);
    StatusCode ReadSizedBlock(uint32_t address, void* buffer, int32_t* size);
    StatusCode ReadNumberAfterV(void* buffer, int32_t* size);
    StatusCode ParameterPortTransfer(uint32_t target, uint32_t address, void* buffer, uint32_t bytes,
                                     bool write);
    StatusCode WordPortTransfer(uint32_t target, uint32_t address, void* buffer, uint32_t count, bool write);

    StatusCode WriteOptionRegister(uint32_t maskAddress, uint32_t valueAddress, void* buffer, uint32_t* size);
    StatusCode PixelFormatCommand(int32_t code, void* buffer, uint32_t* size);
    StatusCode LoadInfoBuffer();
    StatusCode ReadInfoEntry(int32_t key, void* buffer, uint32_t* size);
    StatusCode RectangleCommand(int32_t code, void* buffer, uint32_t* size);
    StatusCode LimitPairCommand(int32_t code, void* buffer, uint32_t* size);
    StatusCode StrobeCommand(int32_t code, void* buffer, uint32_t* size);
    StatusCode ScaledReadingCommand(int32_t code, void* buffer, uint32_t* size);
    StatusCode QueryCommand(int32_t code, void* buffer, uint32_t* size);

    friend struct CommandTableAccess;  // the dispatcher's table of handlers
    friend struct DeviceInfoQuery;     // the handlers of GetDeviceInfo's types

public:
    // Fields, in the order of the device's data model. They are public so
    // that the internal test suite can inspect them; nothing outside src/
    // sees this header.

    int8_t snapModeCount = -1;      // entries in snapModeTable, once loaded
    int8_t resolutionCount = -1;    // entries in resolutionTable, once loaded
    CallbackPair snapCallback;                        // shared; callback and context, null while the channel is closed
    std::atomic<uint8_t> snapOpened{0};               // written under lock, read anywhere
    std::atomic<uint8_t> snapStarted{0};              // written under lock, read anywhere
    UsbDeviceHandle usbHandle;
    AutoResetEvent snapShotEvent;                     // created by the first SnapShot
    std::atomic<int32_t> snapShotFrames{0};           // shared
    std::atomic<int32_t> snapShotTarget{0};           // shared
    std::atomic<int32_t> lastFrameStatus{0};          // shared; written by the delivery thread
    int32_t exposureValue = 60000;
    int32_t cameraIndex = 0;
    uint32_t imageWidth = 0;
    uint32_t imageHeight = 0;
    std::atomic<uint32_t> ringCount{0};               // shared
    std::atomic<uint32_t> ringIndex{0};               // shared; advanced by the delivery thread
    std::vector<void*> ringBuffers;                   // storage; the delivery thread reads it only through ringSlots
    // Acquisition hand-over with the delivery thread (see acquisition/streaming.cpp):
    std::atomic<void* const*> ringSlots{nullptr};     // shared; ringBuffers.data() while a ring is in place
    std::atomic<uint32_t> ringFrameBytes{0};          // shared; a whole frame of the format the ring was started with
    std::atomic<uint32_t> deliveryTickets{0};         // shared; OnUsbFrame calls begun (wraps)
    std::atomic<uint32_t> copiesDone{0};              // shared; ticket of the last delivery past the ring
    std::atomic<uint32_t> deliveriesDone{0};          // shared; ticket of the last delivery that returned
    std::atomic<uintptr_t> deliveryThread{0};         // shared; tag of the thread inside OnUsbFrame, or 0
    std::atomic<uint8_t> snapShotSealed{0};           // shared; set once a snapshot's wait was released
    std::atomic<int32_t> snapShotResult{0};           // shared; status of the frame that released it
    std::atomic<uint8_t> snapShotBusy{0};             // a KXSnapShot is under way (a second one answers -14)
    std::atomic<uint8_t> snapShotAborted{0};          // written under lock: EndKXDevice ends snapshots
    WakeSignal deliveryWake;                          // wakes waits for copiesDone, deliveriesDone, channelCalls
    std::atomic<uint32_t> channelCalls{0};            // written under lock; channel opens and closes outside it
    std::atomic<uint32_t> closingCalls{0};            // written under lock; the closes among them
    uint32_t channelClosings = 0;                     // under lock; CloseSnap calls begun, ever (wraps)
    DeviceDescriptor descriptor;
    int32_t exposureUnit = 1;
    CriticalSection lock;                             // the acquisition state; never held across a channel open or close
    uint8_t* resolutionTable = nullptr;
    uint8_t* snapModeTable = nullptr;
    uint8_t* infoBuffer = nullptr;
    uint32_t infoBufferSize = 0;
    ImageInfoTable infoTable;
    int32_t infoTableStale = 1;
    int32_t cameraType = -1;

    // Kept by the manager (api/device_manager.cpp), under its lock.
    DeviceHandle handle = nullptr;                    // what the application holds; set before registration
    std::atomic<uint32_t> users{0};                   // exports running on the device
    bool ending = false;                              // EndKXDevice under way: new calls answer -2
};

}  // namespace kx

#endif  // KXCAMDR_DEVICE_CAMERA_DEVICE_H
