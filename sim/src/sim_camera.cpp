// sim_camera.cpp - transport, control and frame delivery of one camera.
#include "sim_camera.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "frame_format.h"
#include "frame_timing.h"
#include "models/model_registers.h"
#include "models/model_table.h"

namespace qmsim {

namespace {

// Bound of qmsim_deliver_frame's wait for a frame that has not reached the
// delivery thread yet; a callback already running is waited for in full.
constexpr std::chrono::seconds kDemandQueueLimit{30};

// The identification block that holds the camera's serial number, as the
// descriptor's <SN> tag gives it, so an application can learn the serial
// number that BeginKXDeviceEx matches (information type 3 reads it without
// its terminating NUL).
constexpr uint32_t kRegSerialNumber = 0x80;
constexpr std::size_t kIdentificationBlockLimit = 20;

std::string SerialOf(const std::string& descriptorText) {
    const std::size_t begin = descriptorText.find("<SN>");
    if (begin == std::string::npos) return "";
    const std::size_t end = descriptorText.find("</SN>", begin + 4);
    return end == std::string::npos ? "" : descriptorText.substr(begin + 4, end - begin - 4);
}

}  // namespace

SimCamera::SimCamera(int32_t id, std::string model, const std::string& descriptorText, RegisterMap registers)
    : id_(id),
      model_(std::move(model)),
      registers_(std::move(registers)),
      frameRate_(kDefaultFrameRate),
      renderer_(SerialOf(descriptorText)) {
    RegisterMap builtin;
    if (BuildModel(model_, &builtin)) referenceExposure_ = builtin.GetU32(kRegExposure);
    const std::size_t textBytes = std::min(descriptorText.size(), sizeof(DeviceDescriptor::text) - 1);
    std::memcpy(record_.data(), descriptorText.data(), textBytes);
    // The second field tells cameras with equal texts apart, as a device path would.
    const std::string path = "qmsim:" + std::to_string(id);
    std::memcpy(record_.data() + sizeof(DeviceDescriptor::text), path.data(), path.size());
    const std::string serial = SerialOf(descriptorText);
    if (registers_.Has(kRegSerialNumber) && !serial.empty() && serial.size() < kIdentificationBlockLimit) {
        Bytes block(serial.begin(), serial.end());
        block.push_back(0);
        registers_.Set(kRegSerialNumber, std::move(block));
    }
}

SimCamera::~SimCamera() = default;

// --- Transport -----------------------------------------------------------------

DeliverySession* SimCamera::SessionFor(uintptr_t handle) const {
    return session_ != nullptr && session_->handle == handle ? session_.get() : nullptr;
}

StatusCode SimCamera::CheckHandle(uintptr_t handle) const {
    const DeliverySession* s = SessionFor(handle);
    if (s == nullptr) return STATUS_DEVICE_HANDLE_INVALID;
    return s->dead ? STATUS_HW_IO_ERROR : STATUS_OK;
}

StatusCode SimCamera::Open(uintptr_t handle) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!plugged_) return STATUS_NO_DEVICE_FOUND;
    if (session_ != nullptr) return STATUS_HW_ACCESS_ERROR;
    auto session = std::make_shared<DeliverySession>();
    session->handle = handle;
    acquiring_ = false;
    ClearTriggers();
    session_ = session;
    // The thread waits for mutex_ before it looks at anything.
    session->thread = std::thread([self = shared_from_this(), session] { self->DeliveryLoop(session); });
    session->threadId = session->thread.get_id();
    return STATUS_OK;
}

StatusCode SimCamera::Close(uintptr_t handle) {
    std::shared_ptr<DeliverySession> session;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (SessionFor(handle) == nullptr) return STATUS_DEVICE_HANDLE_INVALID;
        session = std::move(session_);
        session->stopping = true;
        session->callback = nullptr;
        session->context = nullptr;
        acquiring_ = false;
        ClearTriggers();
        wake_.notify_all();
    }
    // From inside the callback the thread cannot be joined: it ends by itself
    // once the callback returns.
    if (session->threadId == std::this_thread::get_id()) {
        session->thread.detach();
    } else {
        session->thread.join();
    }
    return STATUS_OK;
}

StatusCode SimCamera::OpenChannel(uintptr_t handle, void* context, UsbFrameCallback callback) {
    std::unique_lock<std::mutex> lock(mutex_);
    StatusCode rc = CheckHandle(handle);
    if (rc != STATUS_OK) return rc;
    if (callback == nullptr) return STATUS_PARAMETER_INVALID;
    session_->context = context;
    session_->callback = callback;
    wake_.notify_all();
    if (frameOnOpenArmed_ && !session_->dead && session_->threadId != std::this_thread::get_id()) {
        // A frame the library still held, handed over as the channel opens.
        frameOnOpenArmed_ = false;
        std::shared_ptr<DeliverySession> session = session_;
        Bytes frame = std::move(frameOnOpen_);
        FrameDemand demand;
        demand.status = frameOnOpenStatus_;
        demand.data = frame.data();
        demand.length = static_cast<uint32_t>(frame.size());
        session->demands.push_back(&demand);
        done_.wait(lock, [&] { return demand.done; });
    }
    return STATUS_OK;
}

void SimCamera::FrameOnChannelOpen(int32_t status, int64_t length) {
    std::lock_guard<std::mutex> guard(mutex_);
    frameOnOpenArmed_ = length >= 0;
    frameOnOpenStatus_ = status;
    frameOnOpen_.assign(length > 0 ? static_cast<std::size_t>(length) : 0, 0x5A);
}

StatusCode SimCamera::CloseChannel(uintptr_t handle) {
    std::lock_guard<std::mutex> guard(mutex_);
    StatusCode rc = CheckHandle(handle);
    if (rc != STATUS_OK) return rc;
    session_->callback = nullptr;
    session_->context = nullptr;
    ClearTriggers();
    return STATUS_OK;
}

StatusCode SimCamera::Write(uintptr_t handle, uint32_t address, const void* data, uint32_t length) {
    std::lock_guard<std::mutex> guard(mutex_);
    StatusCode rc = CheckHandle(handle);
    if (rc != STATUS_OK) return rc;
    if (data == nullptr && length != 0) return STATUS_PARAMETER_INVALID;
    if (length != 0) {
        if (address == kRegMemoryData && registers_.Has(address)) {
            WriteMemory(data, length);
        } else if (address == kRegPortData && registers_.Has(address)) {
            WritePort(data, length);
        } else {
            registers_.Set(address, data, length);
        }
    }
    if (OnWrite(address, data, length)) wake_.notify_all();
    return STATUS_OK;
}

StatusCode SimCamera::Read(uintptr_t handle, uint32_t address, void* data, uint32_t length, uint32_t* returned) {
    std::lock_guard<std::mutex> guard(mutex_);
    StatusCode rc = CheckHandle(handle);
    if (rc != STATUS_OK) return rc;
    if (OnRead(address, data, length, returned, &rc)) return rc;
    const Bytes* block = registers_.Find(address);
    if (block == nullptr) return STATUS_NOT_SUPPORT_INTERFACE;
    const uint32_t size = static_cast<uint32_t>(block->size());
    if (data == nullptr) {
        if (length == 0 && returned != nullptr) *returned = size;
        return STATUS_PARAMETER_INVALID;
    }
    const uint32_t copied = std::min(length, size);
    if (copied != 0) std::memcpy(data, block->data(), copied);
    if (returned != nullptr) *returned = copied;
    return STATUS_OK;
}

// --- Control -------------------------------------------------------------------

bool SimCamera::Plugged() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return plugged_;
}

bool SimCamera::IsOpen() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return session_ != nullptr;
}

void SimCamera::Unplug() {
    std::lock_guard<std::mutex> guard(mutex_);
    plugged_ = false;
    ClearTriggers();
    if (session_ != nullptr) {
        session_->dead = true;
        if (acquiring_ && session_->callback != nullptr) session_->unplugFramePending = true;
    }
    if (session_ == nullptr || !session_->unplugFramePending) acquiring_ = false;
    wake_.notify_all();
}

void SimCamera::Replug() {
    std::lock_guard<std::mutex> guard(mutex_);
    plugged_ = true;
}

void SimCamera::SetRegister(uint32_t address, const void* data, uint32_t length) {
    std::lock_guard<std::mutex> guard(mutex_);
    registers_.Set(address, data, length);
    wake_.notify_all();  // a trigger mode or frame size may have changed
}

void SimCamera::RemoveRegister(uint32_t address) {
    std::lock_guard<std::mutex> guard(mutex_);
    registers_.Remove(address);
    wake_.notify_all();
}

bool SimCamera::GetRegister(uint32_t address, Bytes* bytes) const {
    std::lock_guard<std::mutex> guard(mutex_);
    const Bytes* block = registers_.Find(address);
    if (block == nullptr) return false;
    *bytes = *block;
    return true;
}

void SimCamera::SetFrameRate(double fps) {
    std::lock_guard<std::mutex> guard(mutex_);
    frameRate_ = fps;
    // A faster rate takes effect at once, but no sooner than the sensor allows.
    nextFrameAt_ = std::min(nextFrameAt_, Clock::now() + FreeRunPeriodLocked());
    wake_.notify_all();
}

void SimCamera::FailEvery(int32_t n, int32_t status) {
    std::lock_guard<std::mutex> guard(mutex_);
    failEvery_ = n;
    failEveryStatus_ = status;
}

void SimCamera::FailNext(int32_t status) {
    std::lock_guard<std::mutex> guard(mutex_);
    failNextStatus_ = status;
}

void SimCamera::SetReplayFrame(const void* data, uint32_t length) {
    // The frame starts on a page boundary, as a USB stack's transfer buffers
    // do: what a copy out of it costs then does not hang on where the heap
    // happened to put it (some machines copy many times slower between
    // badly placed addresses).
    constexpr size_t kPage = 4096;
    std::shared_ptr<const Bytes> frame;
    size_t offset = 0;
    if (length != 0) {
        auto storage = std::make_shared<Bytes>(length + kPage);
        offset = (kPage - reinterpret_cast<uintptr_t>(storage->data()) % kPage) % kPage;
        std::memcpy(storage->data() + offset, data, length);
        frame = std::move(storage);
    }
    std::lock_guard<std::mutex> guard(mutex_);
    replay_ = std::move(frame);
    replayOffset_ = offset;
    replayLength_ = length;
}

void SimCamera::SetFrameContent(FrameContent content) {
    std::lock_guard<std::mutex> guard(mutex_);
    content_ = content;
}

void SimCamera::SetImages(std::shared_ptr<const ImageSet> images) {
    std::lock_guard<std::mutex> guard(mutex_);
    images_ = std::move(images);
    content_ = FrameContent::Image;
}

uint32_t SimCamera::RenderFrameFor(uint64_t seq, uint8_t* data, uint32_t capacity) {
    std::unique_lock<std::mutex> lock(mutex_);
    const uint32_t size = FrameSizeLocked();
    const SceneSettings settings = SceneSettingsLocked();
    lock.unlock();
    if (settings.content == FrameContent::Ramp) {
        RenderFrame(seq, data, std::min(size, capacity));
        return size;
    }
    if (!FrameFits(settings.windowWidth, settings.windowHeight, size)) return size;  // the camera would lose it
    if (capacity >= size) {
        renderer_.Render(settings, seq, data, size);
    } else if (capacity != 0) {
        Bytes frame(size);
        renderer_.Render(settings, seq, frame.data(), size);
        std::memcpy(data, frame.data(), capacity);
    }
    return size;
}

int32_t SimCamera::DeliverFrame(int32_t status, const void* data, uint32_t length) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (session_ == nullptr || session_->callback == nullptr) return STATUS_NOT_OPEN_SNAP;
    if (session_->dead) return STATUS_HW_IO_ERROR;
    // From inside the callback the frame would have to run inside itself.
    if (session_->threadId == std::this_thread::get_id()) return STATUS_IN_WORK;
    std::shared_ptr<DeliverySession> session = session_;
    FrameDemand demand;
    demand.status = status;
    demand.data = data;
    demand.length = length;
    session->demands.push_back(&demand);
    wake_.notify_all();
    if (!done_.wait_for(lock, kDemandQueueLimit, [&] {
            return demand.done ||
                   std::find(session->demands.begin(), session->demands.end(), &demand) == session->demands.end();
        })) {
        session->demands.erase(std::find(session->demands.begin(), session->demands.end(), &demand));
        return STATUS_HW_IO_TIMEOUT;
    }
    // Taken by the delivery thread: the callback runs as long as it runs.
    done_.wait(lock, [&] { return demand.done; });
    return demand.result;
}

int32_t SimCamera::ExternalTrigger() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!plugged_) return STATUS_HW_IO_ERROR;
    // Like a pulse on the trigger input: lost unless the camera waits for one.
    if (acquiring_ && TriggerModeLocked() == kExternalTrigger && session_ != nullptr && session_->callback != nullptr) {
        AcceptTrigger();
        wake_.notify_all();
    }
    return STATUS_OK;
}

int64_t SimCamera::TriggersMissed() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return triggersMissed_;
}

int64_t SimCamera::FramesDelivered() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return delivered_;
}

uint32_t SimCamera::FrameSize() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return FrameSizeLocked();
}

// The sensor is the largest resolution of the camera's table (the scene is
// drawn on it; the others bin or scale it); without a table, the current one.
SceneSettings SimCamera::SceneSettingsLocked() const {
    SceneSettings s;
    s.content = content_;
    if (content_ == FrameContent::Ramp) return s;  // nothing else matters
    s.imageWidth = registers_.GetU32(kRegImageWidth);
    s.imageHeight = registers_.GetU32(kRegImageHeight);
    s.sensorWidth = s.imageWidth;
    s.sensorHeight = s.imageHeight;
    if (const Bytes* table = registers_.Find(kRegResolutionTable)) {
        uint64_t largest = 0;
        for (std::size_t at = 0; at + kResolutionEntrySize <= table->size(); at += kResolutionEntrySize) {
            uint32_t width, height;
            std::memcpy(&width, table->data() + at + 4, 4);
            std::memcpy(&height, table->data() + at + 8, 4);
            if (uint64_t{width} * height > largest) {
                largest = uint64_t{width} * height;
                s.sensorWidth = width;
                s.sensorHeight = height;
            }
        }
    }
    s.windowX = registers_.GetU32(kRegWindowX);
    s.windowY = registers_.GetU32(kRegWindowY);
    s.windowWidth = registers_.GetU32(kRegWindowWidth);
    s.windowHeight = registers_.GetU32(kRegWindowHeight);
    s.mirrorX = registers_.GetU32(kRegMirrorDirection1) != 0;
    s.mirrorY = registers_.GetU32(kRegMirrorDirection2) != 0;
    s.pfnc = registers_.GetU32(kRegPixelFormat, 0x01080001);
    // Brightness is exposure over the model's own exposure times gain over
    // unit gain (100); a negative value (a model file's) is black.
    const auto gain = static_cast<int32_t>(registers_.GetU32(kRegGlobalGain, 100));
    const auto exposure = static_cast<int32_t>(registers_.GetU32(kRegExposure, referenceExposure_));
    double brightness = 65536.0 * std::max(gain, 0) / 100.0;
    if (referenceExposure_ != 0) brightness = brightness * std::max(exposure, 0) / referenceExposure_;
    s.brightness = static_cast<uint32_t>(std::min(brightness, 4294967295.0));
    s.images = images_;
    return s;
}

uint32_t SimCamera::FrameSizeLocked() const {
    return FrameBytes(registers_.GetU32(kRegWindowWidth), registers_.GetU32(kRegWindowHeight),
                      BitsPerPixel(registers_.GetU32(kRegPixelFormat, 0x01080001)));
}

// --- Delivery ------------------------------------------------------------------

void SimCamera::DeliveryLoop(std::shared_ptr<DeliverySession> session) {
    Bytes frame;  // generated frames; grows with the frame size, never per frame
    std::unique_lock<std::mutex> lock(mutex_);
    DeliverySession& s = *session;
    while (!s.stopping) {
        Clock::time_point wakeAt;
        switch (PickNext(s, &wakeAt)) {
            case Next::Wait:
                wake_.wait(lock);
                break;
            case Next::WaitUntil:
                wake_.wait_until(lock, wakeAt);
                break;
            case Next::UnplugFailure:
                s.unplugFramePending = false;
                acquiring_ = false;
                Call(lock, s, STATUS_HW_IO_ERROR, nullptr, 0);
                break;
            case Next::Demand: {
                FrameDemand* demand = s.demands.front();
                s.demands.pop_front();
                Call(lock, s, demand->status, demand->data, demand->length);
                demand->done = true;
                demand->result = STATUS_OK;
                done_.notify_all();
                break;
            }
            case Next::Generated:
                DeliverGenerated(lock, s, frame);
                break;
        }
    }
    for (FrameDemand* demand : s.demands) {
        demand->done = true;
        demand->result = s.dead ? STATUS_HW_IO_ERROR : STATUS_NOT_OPEN_SNAP;
    }
    s.demands.clear();
    done_.notify_all();
}

bool SimCamera::SensorTimedLocked() const {
    return replay_ == nullptr && content_ != FrameContent::Ramp;
}

Clock::duration SimCamera::SensorPeriodLocked() const {
    if (!SensorTimedLocked()) return Clock::duration::zero();
    return std::chrono::duration_cast<Clock::duration>(SensorFramePeriod(registers_));
}

// Rate 0 is the test tool's "as fast as the machine allows": no pacing at
// all, which is what benchmarks and stress tests ask for.
Clock::duration SimCamera::FreeRunPeriodLocked() const {
    if (frameRate_ <= 0) return Clock::duration::zero();
    const auto asked = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / frameRate_));
    return std::max(asked, SensorPeriodLocked());
}

SimCamera::Next SimCamera::PickNext(DeliverySession& s, Clock::time_point* wakeAt) {
    if (s.unplugFramePending) return Next::UnplugFailure;
    if (!s.demands.empty()) {
        if (s.callback != nullptr && !s.dead) return Next::Demand;
        for (FrameDemand* demand : s.demands) {
            demand->done = true;
            demand->result = s.dead ? STATUS_HW_IO_ERROR : STATUS_NOT_OPEN_SNAP;
        }
        s.demands.clear();
        done_.notify_all();
    }
    if (!acquiring_ || s.callback == nullptr || s.dead) return Next::Wait;
    const uint32_t mode = TriggerModeLocked();
    if (mode == kSoftwareTrigger || mode == kExternalTrigger) {
        if (triggerCount_ == 0) return Next::Wait;
        // The frame of a trigger comes once its exposure is over.
        const Clock::time_point due = triggerDue_[triggerHead_];
        if (Clock::now() < due) {
            *wakeAt = due;
            return Next::WaitUntil;
        }
        triggerHead_ = (triggerHead_ + 1) % kTriggerQueue;
        --triggerCount_;
        return Next::Generated;
    }
    // The clock is read only when something paces the frames: on some
    // machines reading it costs more than handing over a small frame.
    const Clock::duration period = FreeRunPeriodLocked();
    if (period <= Clock::duration::zero()) return Next::Generated;
    const Clock::time_point now = Clock::now();
    if (now < nextFrameAt_) {
        *wakeAt = nextFrameAt_;
        return Next::WaitUntil;
    }
    // A late frame does not make the next ones come in a burst.
    nextFrameAt_ = nextFrameAt_ + period < now ? now + period : nextFrameAt_ + period;
    return Next::Generated;
}

void SimCamera::DeliverGenerated(std::unique_lock<std::mutex>& lock, DeliverySession& s, Bytes& frame) {
    const uint64_t seq = sequence_++;
    int32_t status = STATUS_OK;
    if (failNextStatus_ != 0) {
        status = failNextStatus_;
        failNextStatus_ = 0;
    } else if (failEvery_ > 0 && (seq + 1) % static_cast<uint64_t>(failEvery_) == 0) {
        status = failEveryStatus_;
    }
    if (status != STATUS_OK) {
        Call(lock, s, status, nullptr, 0);
        return;
    }
    if (replay_ != nullptr) {
        // The copy keeps the bytes alive while a new replay frame is set.
        std::shared_ptr<const Bytes> replay = replay_;
        Call(lock, s, STATUS_OK, replay->data() + replayOffset_, replayLength_);
        return;
    }
    const uint32_t size = FrameSizeLocked();
    const SceneSettings settings = SceneSettingsLocked();
    bool made = FrameFits(registers_.GetU32(kRegWindowWidth), registers_.GetU32(kRegWindowHeight), size);
    lock.unlock();
    // A window set to an absurd size, or a frame of new settings that cannot
    // be held: the camera reports the frame lost.
    try {
        if (made && frame.size() < size) frame.resize(size);
        if (made) renderer_.Render(settings, seq, frame.data(), size);
    } catch (const std::exception&) {  // bad_alloc, or length_error on a 32-bit build
        made = false;
    }
    lock.lock();
    if (made) {
        Call(lock, s, STATUS_OK, frame.data(), size);
    } else {
        Call(lock, s, STATUS_NOT_ENOUGH_SYSTEM_MEMORY, nullptr, 0);
    }
}

void SimCamera::Call(std::unique_lock<std::mutex>& lock, DeliverySession& s, int32_t status, const void* data,
                     uint32_t length) {
    // Read under the lock: once the channel closed, no new delivery starts.
    const UsbFrameCallback callback = s.callback;
    if (callback == nullptr || s.stopping) return;
    UsbFrameRecord record{s.context, status, data, length};
    lock.unlock();
    callback(&record);
    lock.lock();
    ++delivered_;
    done_.notify_all();
}

}  // namespace qmsim
