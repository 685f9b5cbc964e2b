// trigger.h - choosing the trigger mode and producing triggers while kxcam waits for frames.
#ifndef KXCAM_TRIGGER_H
#define KXCAM_TRIGGER_H

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "acquisition.h"
#include "camera.h"

namespace kxcam {

// Selects the snap-mode entry of the mode. A camera without snap modes is
// left alone for free-running (it runs free anyway) and refused otherwise.
void SelectTriggerMode(const Camera& camera, const TriggerModeRow& mode);

// While alive, sends a trigger every period from its own thread: a software
// trigger (KXTriggerShot) or, for external mode on the simulated camera, an
// external pulse. Does nothing for free-running mode or for external mode
// on real hardware (the pulses come from the wire).
class TriggerPulser {
public:
    TriggerPulser(const Camera& camera, TriggerMode mode, std::chrono::milliseconds period);
    ~TriggerPulser();
    TriggerPulser(const TriggerPulser&) = delete;
    TriggerPulser& operator=(const TriggerPulser&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Ends the process with a message if a blocking driver call has not returned
// in time (a camera waiting for a trigger that never comes). beforeExit, when
// given, runs on the watchdog's thread first (to save what was captured and
// say so).
class Watchdog {
public:
    Watchdog(std::chrono::milliseconds limit, const char *what, std::function<void()> beforeExit = nullptr);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace kxcam

#endif
