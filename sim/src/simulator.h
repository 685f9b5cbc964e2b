// simulator.h - the process-wide state of the simulated camera library:
// the cameras, the open handles, the trace and the faults.
//
// Lock order: mutex_ before any camera's mutex; a camera never calls back
// into the simulator, and no lock is held while a frame callback runs.
#ifndef QMSIM_SIMULATOR_H
#define QMSIM_SIMULATOR_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config_loader.h"
#include "fault_table.h"
#include "sim_camera.h"
#include "trace_log.h"

namespace qmsim {

class Simulator {
public:
    // Built on first use: loads QMSIM_CONFIG, or plugs the default cameras.
    static Simulator& Instance();

    TraceLog& Trace() { return trace_; }
    FaultTable& Faults() { return faults_; }

    int32_t Reset();
    void Clear();
    int32_t LoadConfigText(const std::string& text);
    std::string LastError() const;
    // For a refusal of the control API (an image file that cannot be read).
    void SetLastError(const std::string& message);

    // New camera of a built-in model; descriptor null: the model's default.
    int32_t Plug(const std::string& model, const char* descriptorText);
    // A camera by id, plugged or not; null when unknown.
    std::shared_ptr<SimCamera> Find(int32_t id) const;
    // Plugged cameras in enumeration order.
    std::vector<std::shared_ptr<SimCamera>> Plugged() const;
    std::shared_ptr<SimCamera> FindPlugged(const DescriptorRecord& record) const;

    uintptr_t NewHandle();
    void AddHandle(uintptr_t handle, std::shared_ptr<SimCamera> camera);
    void RemoveHandle(uintptr_t handle);
    std::shared_ptr<SimCamera> FindHandle(uintptr_t handle) const;

private:
    Simulator();
    int32_t LoadStartupCameras();
    void ApplyConfig(const std::vector<CameraConfig>& cameras);
    void Refused(const std::string& message);
    // Called with mutex_ held.
    void UnplugAllLocked();
    int32_t PlugLocked(const std::string& model, const std::string& descriptorText, RegisterMap registers);

    TraceLog trace_;
    FaultTable faults_;
    mutable std::mutex mutex_;  // guards every field below
    std::vector<std::shared_ptr<SimCamera>> cameras_;  // by id, plugged or not
    int32_t nextId_ = 1;
    std::map<uintptr_t, std::shared_ptr<SimCamera>> handles_;  // open handles, also of cameras since cleared away
    uintptr_t nextHandle_ = 0;
    std::string lastError_;
};

}  // namespace qmsim

#endif  // QMSIM_SIMULATOR_H
