// sim_camera.h - one simulated camera: registers, model behaviour and frame
// delivery.
//
// Threads: the transport operations and the control API call in from any
// application thread; while the camera is open, its delivery thread calls the
// image channel's callback, one frame at a time, with no lock held, so the
// callback may call back into the library (even close the camera). mutex_
// guards every field below it; the record, id and model name are fixed at
// construction.
#ifndef QMSIM_SIM_CAMERA_H
#define QMSIM_SIM_CAMERA_H

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "frame_format.h"
#include "register_map.h"
#include "scene/frame_renderer.h"
#include "scene/image_file.h"
#include "transport/usb_base.h"

namespace qmsim {

using DescriptorRecord = std::array<uint8_t, sizeof(DeviceDescriptor)>;
using Clock = std::chrono::steady_clock;

// A frame handed over by qmsim_deliver_frame; the caller waits for done.
struct FrameDemand {
    int32_t status = 0;
    const void* data = nullptr;
    uint32_t length = 0;
    bool done = false;
    int32_t result = 0;
};

// One open of the camera: from QmOpen to QmClose. The delivery thread of the
// open holds it, so a close from inside the callback can leave the thread to
// finish on its own.
struct DeliverySession {
    uintptr_t handle = 0;
    std::thread thread;
    std::thread::id threadId;
    bool stopping = false;          // set by close: the thread ends
    bool dead = false;              // the camera was unplugged since the open
    bool unplugFramePending = false;  // one failed frame still to deliver
    void* context = nullptr;
    UsbFrameCallback callback = nullptr;
    std::deque<FrameDemand*> demands;
};

class SimCamera : public std::enable_shared_from_this<SimCamera> {
public:
    SimCamera(int32_t id, std::string model, const std::string& descriptorText, RegisterMap registers);
    ~SimCamera();

    int32_t Id() const { return id_; }
    const std::string& Model() const { return model_; }
    const DescriptorRecord& Record() const { return record_; }

    // --- Transport (the caller has checked faults and traces the call) ----
    StatusCode Open(uintptr_t handle);
    // Waits for the delivery thread unless called from it.
    StatusCode Close(uintptr_t handle);
    StatusCode OpenChannel(uintptr_t handle, void* context, UsbFrameCallback callback);
    // Never waits for a callback in progress.
    StatusCode CloseChannel(uintptr_t handle);
    StatusCode Write(uintptr_t handle, uint32_t address, const void* data, uint32_t length);
    StatusCode Read(uintptr_t handle, uint32_t address, void* data, uint32_t length, uint32_t* returned);

    // --- Control -----------------------------------------------------------
    bool Plugged() const;
    bool IsOpen() const;
    void Unplug();
    void Replug();
    void SetRegister(uint32_t address, const void* data, uint32_t length);
    void RemoveRegister(uint32_t address);
    bool GetRegister(uint32_t address, Bytes* bytes) const;
    void SetFrameRate(double fps);
    void FailEvery(int32_t n, int32_t status);
    void FailNext(int32_t status);
    void SetReplayFrame(const void* data, uint32_t length);
    void SetFrameContent(FrameContent content);
    // Image files as the sensor: content Image from now on.
    void SetImages(std::shared_ptr<const ImageSet> images);
    // Writes the generated frame seq of the current state (up to capacity
    // bytes) and returns the frame's size. Throws std::bad_alloc (or another
    // std::exception) when a frame of new settings cannot be held.
    uint32_t RenderFrameFor(uint64_t seq, uint8_t* data, uint32_t capacity);
    // Waits (bounded) until the callback returned; STATUS_NOT_OPEN_SNAP
    // without an image channel.
    int32_t DeliverFrame(int32_t status, const void* data, uint32_t length);
    int32_t ExternalTrigger();
    int64_t FramesDelivered() const;
    // Triggers ignored because the sensor was still busy with the frame of
    // an earlier one (its exposure and blanking).
    int64_t TriggersMissed() const;
    uint32_t FrameSize() const;
    // Arms one frame of `length` bytes (0x5A each) with `status` that the
    // next image-channel open hands over, on the delivery thread, before the
    // open returns; a negative length disarms.
    void FrameOnChannelOpen(int32_t status, int64_t length);

private:
    enum class Next { Wait, WaitUntil, Demand, Generated, UnplugFailure };

    void DeliveryLoop(std::shared_ptr<DeliverySession> session);
    Next PickNext(DeliverySession& s, Clock::time_point* wakeAt);
    // Frames of the sensor (the scene, still or image files) take its
    // exposure and blanking; the ramp (the camera's own test pattern) and
    // replayed frames do not pass through it.
    bool SensorTimedLocked() const;
    // The exposure and blanking of a frame, 0 for frames not sensor-timed.
    Clock::duration SensorPeriodLocked() const;
    // The period of free running: the frame rate's, but never shorter than
    // the sensor's; 0 (back to back) at rate 0.
    Clock::duration FreeRunPeriodLocked() const;
    void DeliverGenerated(std::unique_lock<std::mutex>& lock, DeliverySession& s, Bytes& frame);
    void Call(std::unique_lock<std::mutex>& lock, DeliverySession& s, int32_t status, const void* data,
              uint32_t length);
    uint32_t FrameSizeLocked() const;
    SceneSettings SceneSettingsLocked() const;
    // The session of an open handle, or null.
    DeliverySession* SessionFor(uintptr_t handle) const;
    StatusCode CheckHandle(uintptr_t handle) const;

    // Model behaviour (camera_behaviour.cpp), called with mutex_ held.
    // True when the delivery thread must look again (acquisition, triggers).
    bool OnWrite(uint32_t address, const void* data, uint32_t length);
    bool OnRead(uint32_t address, void* data, uint32_t length, uint32_t* returned, StatusCode* status);
    void StartAcquisition();
    void StopAcquisition();
    void SoftwareTrigger();
    // A trigger in a triggered mode while acquiring with an open channel:
    // starts an exposure unless one is under way.
    void AcceptTrigger();
    void ClearTriggers() { triggerCount_ = 0; }
    void ApplyResolutionSelection();
    uint32_t TriggerModeLocked() const;
    void WriteMemory(const void* data, uint32_t length);
    uint32_t ReadMemory(void* data, uint32_t length) const;
    void WritePort(const void* data, uint32_t length);
    void ReadPort(void* data, uint32_t length) const;

    const int32_t id_;
    const std::string model_;
    DescriptorRecord record_{};

    mutable std::mutex mutex_;
    std::condition_variable wake_;  // the delivery thread waits on it
    std::condition_variable done_;  // demand and frame waiters wait on it
    RegisterMap registers_;
    Bytes memory_;                                    // behind the memory window
    std::map<uint64_t, uint8_t> portBytes_;           // behind the parameter port, by (target << 32 | byte)
    bool plugged_ = true;
    std::shared_ptr<DeliverySession> session_;        // while open
    bool acquiring_ = false;
    // Accepted triggers whose frames are still to come, each due once its
    // exposure and blanking are over: a ring, so a trigger allocates nothing.
    static constexpr uint32_t kTriggerQueue = 64;
    std::array<Clock::time_point, kTriggerQueue> triggerDue_{};
    uint32_t triggerHead_ = 0;
    uint32_t triggerCount_ = 0;
    Clock::time_point busyUntil_{};  // the sensor takes no trigger before
    int64_t triggersMissed_ = 0;
    bool frameOnOpenArmed_ = false;
    int32_t frameOnOpenStatus_ = 0;
    Bytes frameOnOpen_;               // the frame the next channel open hands over
    Clock::time_point nextFrameAt_{};
    double frameRate_;
    int32_t failEvery_ = 0;
    int32_t failEveryStatus_ = 0;
    int32_t failNextStatus_ = 0;
    FrameContent content_ = FrameContent::Scene;
    std::shared_ptr<const ImageSet> images_;
    uint32_t referenceExposure_ = 0;  // the model's own exposure: brightness 1 there
    std::shared_ptr<const Bytes> replay_;
    size_t replayOffset_ = 0;    // where the frame starts in *replay_: on a page boundary
    uint32_t replayLength_ = 0;
    uint64_t sequence_ = 0;
    int64_t delivered_ = 0;

    // Outside mutex_ (it has its own): the delivery thread renders without
    // holding the camera's lock.
    FrameRenderer renderer_;
};

}  // namespace qmsim

#endif  // QMSIM_SIM_CAMERA_H
