// sim_control.cpp - run-time lookup of the simulated camera's control functions.
#include "sim_control.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace kxcam {
namespace {

// Finds the simulator's control functions by name among the libraries already loaded and keeps
// their addresses in one table, filled on the first call of Sim. A name that is not found leaves a
// null pointer, which callers test before use. Because the table is never filled again, the driver
// must have loaded its USB library before that first call.
void *Lookup(const char *name) {
#if defined(_WIN32)
    HMODULE module = GetModuleHandleA("QMUSBBase.dll");
    if (module == nullptr) return nullptr;
    return reinterpret_cast<void *>(GetProcAddress(module, name));
#else
    return dlsym(RTLD_DEFAULT, name);
#endif
}

template <typename F>
void Bind(F& field, const char *name) {
    // The cast takes its type from the field, so the compiler cannot notice a name that belongs to
    // another function.
    field = reinterpret_cast<F>(Lookup(name));
}

SimControl Load() {
    SimControl sim;
    Bind(sim.cameraCount, "qmsim_camera_count");
    Bind(sim.cameraId, "qmsim_camera_id");
    Bind(sim.unplug, "qmsim_unplug");
    Bind(sim.replug, "qmsim_replug");
    Bind(sim.isOpen, "qmsim_is_open");
    Bind(sim.externalTrigger, "qmsim_external_trigger");
    Bind(sim.failNext, "qmsim_fail_next");
    Bind(sim.getRegisterU32, "qmsim_get_register_u32");
    Bind(sim.traceClear, "qmsim_trace_clear");
    Bind(sim.setFrameContent, "qmsim_set_frame_content");
    Bind(sim.lastError, "qmsim_last_error");
    return sim;
}

}  // namespace

const SimControl& Sim() {
    static const SimControl sim = Load();
    return sim;
}

bool AskForNumberedFrames(const CameraSelection& selection) {
    // Enumerating loads the USB base library, so the lookup can find it.
    int32_t total = 0;
    if (KXGetDeviceTotal(&total) != STATUS_OK) return false;
    const SimControl& sim = Sim();
    if (!sim.available() || sim.setFrameContent == nullptr || sim.cameraId == nullptr) return false;
    int32_t position = selection.index;
    // A serial overrides the index; if no listed camera has it, position stays 0, the id becomes 0
    // and the result is false.
    if (!selection.serial.empty()) {
        position = 0;
        for (const CameraEntry& c : ListCameras())
            if (c.serial == selection.serial) position = c.position;
    }
    int32_t id = position > 0 ? sim.cameraId(position) : 0;
    return id > 0 && sim.setFrameContent(id, "ramp") == 0;
}

}  // namespace kxcam
