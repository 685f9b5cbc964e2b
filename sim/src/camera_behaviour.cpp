// camera_behaviour.cpp - where the simulated camera reacts to its registers.
//
// Everything else is storage: a write stores the bytes and a read returns
// them. Called with the camera's mutex held.
#include <algorithm>
#include <cstring>

#include "models/model_registers.h"
#include "sim_camera.h"

namespace qmsim {

namespace {

using WriteAction = void (SimCamera::*)();

// wakes: the write changes what the delivery thread waits for (acquisition,
// triggers, the trigger mode). Only those wake it: under Wine each wake is a
// round trip to the Wine server, which made every settings call several
// times slower than the register transfers themselves.
struct WriteReaction {
    uint32_t address;
    WriteAction action;  // null: nothing to do but wake
    bool wakes;
};

}  // namespace

bool SimCamera::OnWrite(uint32_t address, const void* data, uint32_t length) {
    static const WriteReaction kReactions[] = {
        {kRegAcquisitionStart, &SimCamera::StartAcquisition, true},
        {kRegAcquisitionStop, &SimCamera::StopAcquisition, true},
        {kRegSoftwareTrigger, &SimCamera::SoftwareTrigger, true},
        {kRegSnapMode, nullptr, true},
        {kRegPairAFirst, &SimCamera::ApplyResolutionSelection, false},
        {kRegPairASecond, &SimCamera::ApplyResolutionSelection, false},
        {kRegPairBFirst, &SimCamera::ApplyResolutionSelection, false},
        {kRegPairBSecond, &SimCamera::ApplyResolutionSelection, false},
    };
    bool wake = false;
    for (const WriteReaction& r : kReactions) {
        if (r.address != address) continue;
        if (r.action != nullptr) (this->*r.action)();
        wake = wake || r.wakes;
    }
    return wake;
}

bool SimCamera::OnRead(uint32_t address, void* data, uint32_t length, uint32_t* returned, StatusCode* status) {
    if ((address != kRegMemoryData && address != kRegPortData) || !registers_.Has(address)) return false;
    if (data == nullptr) {
        // The data windows answer a size query with what one transfer can move.
        if (length == 0 && returned != nullptr) {
            const uint32_t size = registers_.GetU32(kRegMemorySize);
            const uint32_t offset = registers_.GetU32(kRegMemoryOffset);
            *returned = address == kRegMemoryData ? (offset < size ? size - offset : 0) : 0;
        }
        *status = STATUS_PARAMETER_INVALID;
        return true;
    }
    uint32_t copied = length;
    if (address == kRegMemoryData) {
        copied = ReadMemory(data, length);
    } else {
        ReadPort(data, length);
    }
    if (returned != nullptr) *returned = copied;
    *status = STATUS_OK;
    return true;
}

uint32_t SimCamera::TriggerModeLocked() const { return registers_.GetU32(kRegSnapMode); }

// The first frame of free running comes once its exposure is over.
void SimCamera::StartAcquisition() {
    acquiring_ = true;
    ClearTriggers();
    const Clock::time_point now = Clock::now();
    busyUntil_ = now;
    nextFrameAt_ = now + (frameRate_ > 0 ? SensorPeriodLocked() : Clock::duration::zero());
}

void SimCamera::StopAcquisition() {
    acquiring_ = false;
    ClearTriggers();
}

// A camera without an image channel has nowhere to send the frame: the
// trigger is lost, as it is outside acquisition.
void SimCamera::SoftwareTrigger() {
    if (acquiring_ && TriggerModeLocked() == kSoftwareTrigger && session_ != nullptr && session_->callback != nullptr) {
        AcceptTrigger();
    }
}

// Like most industrial cameras, the sensor is not ready for a frame trigger
// while it exposes (and blanks) the frame of the one before: such a trigger
// is ignored and counted, not latched for later. So is one that finds every
// frame slot still waiting for delivery.
void SimCamera::AcceptTrigger() {
    const Clock::time_point now = Clock::now();
    if (now < busyUntil_ || triggerCount_ == kTriggerQueue) {
        ++triggersMissed_;
        return;
    }
    busyUntil_ = now + SensorPeriodLocked();
    triggerDue_[(triggerHead_ + triggerCount_) % kTriggerQueue] = busyUntil_;
    ++triggerCount_;
}

// The driver clears one pair and writes the other, one register at a time;
// whenever the four values match an entry of the camera's own table, the
// camera switches to that resolution with the window covering it.
void SimCamera::ApplyResolutionSelection() {
    const Bytes* table = registers_.Find(kRegResolutionTable);
    if (table == nullptr) return;
    const uint32_t current[4] = {registers_.GetU32(kRegPairAFirst), registers_.GetU32(kRegPairASecond),
                                 registers_.GetU32(kRegPairBFirst), registers_.GetU32(kRegPairBSecond)};
    for (std::size_t at = 0; at + kResolutionEntrySize <= table->size(); at += kResolutionEntrySize) {
        const uint8_t* e = table->data() + at;
        if (current[0] != e[0] || current[1] != e[1] || current[2] != e[2] || current[3] != e[3]) continue;
        uint32_t width, height;
        std::memcpy(&width, e + 4, 4);
        std::memcpy(&height, e + 8, 4);
        registers_.SetU32(kRegImageWidth, width);
        registers_.SetU32(kRegImageHeight, height);
        registers_.SetU32(kRegWindowX, 0);
        registers_.SetU32(kRegWindowY, 0);
        registers_.SetU32(kRegWindowWidth, width);
        registers_.SetU32(kRegWindowHeight, height);
        return;
    }
}

// The memory behind the window is as large as the size register says.
void SimCamera::WriteMemory(const void* data, uint32_t length) {
    const uint32_t size = registers_.GetU32(kRegMemorySize);
    const uint32_t offset = registers_.GetU32(kRegMemoryOffset);
    if (memory_.size() < size) memory_.resize(size, 0);
    if (offset >= size) return;
    std::memcpy(memory_.data() + offset, data, std::min(length, size - offset));
}

uint32_t SimCamera::ReadMemory(void* data, uint32_t length) const {
    const uint32_t size = registers_.GetU32(kRegMemorySize);
    const uint32_t offset = registers_.GetU32(kRegMemoryOffset);
    if (offset >= size) return 0;
    const uint32_t copied = std::min(length, size - offset);
    auto* out = static_cast<uint8_t*>(data);
    for (uint32_t i = 0; i < copied; ++i) {
        const std::size_t at = static_cast<std::size_t>(offset) + i;
        out[i] = at < memory_.size() ? memory_[at] : 0;
    }
    return copied;
}

namespace {

// FPGA and I2C addresses count 16-bit words, AD converter addresses bytes.
uint64_t PortKey(uint32_t target, uint32_t address, uint32_t i) {
    const uint64_t byte = target == kPortTargetAd ? static_cast<uint64_t>(address) + i
                                                   : static_cast<uint64_t>(address) * 2 + i;
    return (static_cast<uint64_t>(target) << 34) | byte;
}

}  // namespace

void SimCamera::WritePort(const void* data, uint32_t length) {
    const uint32_t target = registers_.GetU32(kRegPortTarget);
    const uint32_t address = registers_.GetU32(kRegPortAddress);
    const auto* in = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < length; ++i) portBytes_[PortKey(target, address, i)] = in[i];
}

void SimCamera::ReadPort(void* data, uint32_t length) const {
    const uint32_t target = registers_.GetU32(kRegPortTarget);
    const uint32_t address = registers_.GetU32(kRegPortAddress);
    auto* out = static_cast<uint8_t*>(data);
    for (uint32_t i = 0; i < length; ++i) {
        auto it = portBytes_.find(PortKey(target, address, i));
        out[i] = it == portBytes_.end() ? 0 : it->second;
    }
}

}  // namespace qmsim
