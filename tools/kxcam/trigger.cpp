// trigger.cpp - trigger mode selection, trigger pulses and the watchdog.
#include "trigger.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim_control.h"
#include "status.h"

namespace kxcam {

// Puts the camera into a trigger mode, feeds it triggers while frames are awaited, and ends the
// process if that wait lasts too long. TriggerPulser and Watchdog each run one thread for as long
// as the object lives: the constructor starts it, and the destructor raises an atomic flag and
// joins. Both loops test their flag between sleeps, so destruction can take one sleep, a full
// period for the pulser and about 20 ms for the watchdog.
void SelectTriggerMode(const Camera& camera, const TriggerModeRow& mode) {
    StatusCode rc = KXSetSnapMode(camera.handle(), mode.snapModeIndex);
    if (rc == STATUS_NOT_SUPPORT_INTERFACE && mode.mode == TriggerMode::FreeRun) return;
    Check(rc, std::string("KXSetSnapMode(") + std::to_string(mode.snapModeIndex) + ", " + mode.name + ")");
}

TriggerPulser::TriggerPulser(const Camera& camera, TriggerMode mode, std::chrono::milliseconds period) {
    // Returning here leaves thread_ empty, which is why the destructor asks joinable() before it
    // joins.
    if (mode == TriggerMode::FreeRun) return;
    // The simulated camera's id for this handle is not known through the
    // driver; external pulses go to every simulated camera that is open.
    const SimControl& sim = Sim();
    if (mode == TriggerMode::External && (sim.externalTrigger == nullptr || sim.cameraCount == nullptr)) return;
    DeviceHandle handle = camera.handle();
    thread_ = std::thread([this, handle, mode, period, &sim] {
        while (!stop_.load(std::memory_order_acquire)) {
            if (mode == TriggerMode::Software) {
                KXTriggerShot(handle);
            } else {
                // The count is read again in every round, so a camera that appears later gets
                // pulses too. Positions run from 1 to count.
                int32_t count = sim.cameraCount();
                for (int32_t i = 1; i <= count; ++i) {
                    int32_t id = sim.cameraId(i);
                    if (id > 0 && (sim.isOpen == nullptr || sim.isOpen(id) == 1)) sim.externalTrigger(id);
                }
            }
            std::this_thread::sleep_for(period);
        }
    });
}

TriggerPulser::~TriggerPulser() {
    stop_.store(true, std::memory_order_release);
    if (thread_.joinable()) thread_.join();
}

Watchdog::Watchdog(std::chrono::milliseconds limit, const char *what, std::function<void()> beforeExit) {
    thread_ = std::thread([this, limit, what, beforeExit] {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done_.load(std::memory_order_acquire)) {
            if (std::chrono::steady_clock::now() >= deadline) {
                std::fflush(stdout);
                std::fprintf(stderr, "kxcam: %s did not finish within %lld ms (no frames from the camera?)\n", what,
                             static_cast<long long>(limit.count()));
                if (beforeExit) beforeExit();
                std::fflush(stdout);
                std::fflush(stderr);
                // _Exit runs no destructors or atexit handlers, which could hang while another
                // thread is stuck in the driver. It need not flush stdio either, hence the flushes
                // before it.
                std::_Exit(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
}

Watchdog::~Watchdog() {
    done_.store(true, std::memory_order_release);
    thread_.join();
}

}  // namespace kxcam
