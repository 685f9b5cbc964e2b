// sim_control.cpp - run-time lookup of the simulated camera's control functions.
#include "sim_control.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace kxcam {
namespace {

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
    Bind(sim.getRegisterU32, "qmsim_get_register_u32");
    Bind(sim.traceClear, "qmsim_trace_clear");
    return sim;
}

}  // namespace

const SimControl& Sim() {
    static const SimControl sim = Load();
    return sim;
}

}  // namespace kxcam
