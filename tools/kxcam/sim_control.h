// sim_control.h - the simulated camera's control functions, when the driver runs on it.
//
// kxcam links only the driver. The control functions are looked up at run
// time in the USB base library the driver has loaded: present when that is
// the simulated camera, absent on real hardware, so the same kxcam works on
// both and soak and demo simply skip what needs the simulator.
#ifndef KXCAM_SIM_CONTROL_H
#define KXCAM_SIM_CONTROL_H

#include "camera.h"
#include "qmsim/control.h"

namespace kxcam {

struct SimControl {
    decltype(&qmsim_camera_count) cameraCount = nullptr;
    decltype(&qmsim_camera_id) cameraId = nullptr;
    decltype(&qmsim_unplug) unplug = nullptr;
    decltype(&qmsim_replug) replug = nullptr;
    decltype(&qmsim_is_open) isOpen = nullptr;
    decltype(&qmsim_external_trigger) externalTrigger = nullptr;
    decltype(&qmsim_fail_next) failNext = nullptr;
    decltype(&qmsim_get_register_u32) getRegisterU32 = nullptr;
    decltype(&qmsim_trace_clear) traceClear = nullptr;
    decltype(&qmsim_set_frame_content) setFrameContent = nullptr;
    decltype(&qmsim_last_error) lastError = nullptr;

    bool available() const { return cameraCount != nullptr && unplug != nullptr && replug != nullptr; }
};

// Looks the functions up once; call after the driver has been used (so that
// the USB base library is loaded). Fields stay null where absent.
const SimControl& Sim();

// On the simulated camera: asks the selected camera for frames that carry
// their sequence number (the "ramp" content), so a stream can count the
// frames that never arrived. Call before opening the camera. False on real
// hardware or when the simulator refuses.
bool AskForNumberedFrames(const CameraSelection& selection);

}  // namespace kxcam

#endif
