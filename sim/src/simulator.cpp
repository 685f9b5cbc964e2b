// simulator.cpp - cameras, handles and the model file.
#include "simulator.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "models/model_table.h"

namespace qmsim {

// Keeps the one process-wide set of simulated cameras and the table that maps open handles to
// them. First use plugs cameras from the model file or two defaults, and a later successful load
// replaces the whole set and numbers cameras from 1 again. Lookups return shared pointers, so a
// camera outlives both the lock and its removal from the set while a caller or an open handle
// still holds it. mutex_ is not recursive: the methods ending in Locked expect it held, while the
// other methods that touch this state take it themselves.
Simulator& Simulator::Instance() {
    // Never destroyed: delivery threads and late calls during process exit
    // may still reach it.
    static Simulator* instance = new Simulator();
    return *instance;
}

Simulator::Simulator() { LoadStartupCameras(); }

int32_t Simulator::LoadStartupCameras() {
    const char* path = std::getenv("QMSIM_CONFIG");
    // Unset and empty mean the same: plug a mono and then a color camera, with ids 1 and 2 when
    // nextId_ is 1.
    if (path == nullptr || path[0] == '\0') {
        std::lock_guard<std::mutex> guard(mutex_);
        for (const char* model : {"mono", "color"}) {
            RegisterMap registers;
            BuildModel(model, &registers);
            PlugLocked(model, DefaultDescriptorText(model, nextId_), std::move(registers));
        }
        return STATUS_OK;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        Refused(std::string("model file ") + path + ": cannot be read");
        return STATUS_FILE_INVALID;
    }
    std::stringstream text;
    text << file.rdbuf();
    return LoadConfigText(text.str());
}

void Simulator::Refused(const std::string& message) {
    std::fprintf(stderr, "qmsim: %s\n", message.c_str());
    std::lock_guard<std::mutex> guard(mutex_);
    lastError_ = message;
}

void Simulator::SetLastError(const std::string& message) {
    std::lock_guard<std::mutex> guard(mutex_);
    lastError_ = message;
}

std::string Simulator::LastError() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return lastError_;
}

int32_t Simulator::Reset() {
    // Clearing first means that an unreadable or invalid model file leaves no cameras rather than
    // the previous ones.
    Clear();
    return LoadStartupCameras();
}

void Simulator::Clear() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        UnplugAllLocked();
    }
    faults_.Clear();
    trace_.Clear();
}

// Entries stay in handles_, so calls on an old handle still reach its unplugged camera. Ids
// restart at 1 but handle numbers do not, so an old handle cannot match a new camera.
void Simulator::UnplugAllLocked() {
    for (auto& camera : cameras_) camera->Unplug();
    cameras_.clear();
    nextId_ = 1;
}

int32_t Simulator::LoadConfigText(const std::string& text) {
    std::vector<CameraConfig> cameras;
    std::string error;
    // The text is parsed completely before anything changes, so a refused text leaves the cameras
    // and faults as they were.
    if (!ParseConfig(text, &cameras, &error)) {
        Refused(error);
        return STATUS_FILE_INVALID;
    }
    ApplyConfig(cameras);
    return STATUS_OK;
}

void Simulator::ApplyConfig(const std::vector<CameraConfig>& cameras) {
    std::lock_guard<std::mutex> guard(mutex_);
    UnplugAllLocked();
    faults_.Clear();
    lastError_.clear();
    for (const CameraConfig& config : cameras) {
        RegisterMap registers;
        BuildModel(config.model, &registers);
        // Order matters: configured values overwrite the model's, then the removals apply, so an
        // address in both lists ends up absent.
        for (const auto& reg : config.registers) registers.Set(reg.first, reg.second);
        for (uint32_t address : config.absent) registers.Remove(address);
        const std::string descriptor =
            config.hasDescriptor ? config.descriptor : DefaultDescriptorText(config.model, nextId_);
        const int32_t id = PlugLocked(config.model, descriptor, std::move(registers));
        if (config.hasFrameRate) cameras_.back()->SetFrameRate(config.frameRate);
        // Images win when a configuration names both images and a content.
        if (config.images != nullptr) {
            cameras_.back()->SetImages(config.images);
        } else if (config.hasContent) {
            cameras_.back()->SetFrameContent(config.content);
        }
        for (Fault fault : config.faults) {
            fault.camera = id;
            faults_.Add(std::move(fault));
        }
    }
}

int32_t Simulator::PlugLocked(const std::string& model, const std::string& descriptorText, RegisterMap registers) {
    const int32_t id = nextId_++;
    cameras_.push_back(std::make_shared<SimCamera>(id, model, descriptorText, std::move(registers)));
    return id;
}

int32_t Simulator::Plug(const std::string& model, const char* descriptorText) {
    RegisterMap registers;
    if (!BuildModel(model, &registers)) return STATUS_PARAMETER_INVALID;
    std::lock_guard<std::mutex> guard(mutex_);
    // nextId_ is read under the same lock in which PlugLocked assigns it, so a default descriptor
    // is built from the id the camera gets.
    const std::string text = descriptorText != nullptr ? descriptorText : DefaultDescriptorText(model, nextId_);
    return PlugLocked(model, text, std::move(registers));
}

std::shared_ptr<SimCamera> Simulator::Find(int32_t id) const {
    std::lock_guard<std::mutex> guard(mutex_);
    for (const auto& camera : cameras_) {
        if (camera->Id() == id) return camera;
    }
    return nullptr;
}

std::vector<std::shared_ptr<SimCamera>> Simulator::Plugged() const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<std::shared_ptr<SimCamera>> plugged;
    for (const auto& camera : cameras_) {
        if (camera->Plugged()) plugged.push_back(camera);
    }
    return plugged;
}

std::shared_ptr<SimCamera> Simulator::FindPlugged(const DescriptorRecord& record) const {
    // Plugged() takes and releases mutex_, so the comparison runs on a snapshot. Whole records
    // must match byte for byte; among identical ones the first camera plugged wins.
    for (auto& camera : Plugged()) {
        if (camera->Record() == record) return camera;
    }
    return nullptr;
}

uintptr_t Simulator::NewHandle() {
    std::lock_guard<std::mutex> guard(mutex_);
    // Never reused and never dereferenced: a stale handle is simply unknown.
    nextHandle_ += 0x10;
    // The first handle is 0x51A00010, the next 0x51A00020. FindHandle does not know the number
    // until AddHandle stores it.
    return 0x51A00000u + nextHandle_;
}

void Simulator::AddHandle(uintptr_t handle, std::shared_ptr<SimCamera> camera) {
    std::lock_guard<std::mutex> guard(mutex_);
    handles_[handle] = std::move(camera);
}

void Simulator::RemoveHandle(uintptr_t handle) {
    std::lock_guard<std::mutex> guard(mutex_);
    handles_.erase(handle);
}

std::shared_ptr<SimCamera> Simulator::FindHandle(uintptr_t handle) const {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = handles_.find(handle);
    return it == handles_.end() ? nullptr : it->second;
}

}  // namespace qmsim
