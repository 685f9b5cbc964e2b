// wait_cost.cpp - what a bounded wait of the driver costs the waiting thread:
// KXCloseSnap called while the application's callback takes 300 ms must wait
// for it; the program prints the wall time and the CPU time of that call. A
// wait that sleeps costs next to no CPU; one that spins costs all of it.
// Public API and the simulator's control API only, so the same source builds
// for Linux (target kxcamdr_wait_cost) and for the Windows DLL (see
// docs/performance.md for the command line).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#endif

#include "kxcamdr.h"
#include "qmsim/control.h"

namespace {

constexpr int kCallbackMilliseconds = 300;
std::atomic<bool> g_entered{false};

double ThreadCpuMilliseconds() {
#if defined(_WIN32)
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    ULARGE_INTEGER k, u;
    k.LowPart = kernel.dwLowDateTime;
    k.HighPart = kernel.dwHighDateTime;
    u.LowPart = user.dwLowDateTime;
    u.HighPart = user.dwHighDateTime;
    return static_cast<double>(k.QuadPart + u.QuadPart) / 10000.0;  // 100 ns units
#else
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
#endif
}

int32_t KX_API SlowCallback(SnapInfo*) {
    g_entered = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(kCallbackMilliseconds));
    return 0;
}

}  // namespace

int main() {
    qmsim_clear();
    const int32_t camera = qmsim_plug("mono", "<TYPE>74</TYPE><SN>WAIT-1</SN><INDEX>0</INDEX>");
    qmsim_set_register_u32(camera, 0x218, 64);  // window 64 x 4
    qmsim_set_register_u32(camera, 0x21C, 4);
    qmsim_set_register_u32(camera, 0x400, 1);   // software trigger: frames only when handed over
    int32_t count = 0;
    KXGetDeviceTotal(&count);
    DeviceHandle handle = nullptr;
    if (BeginKXDeviceEx("WAIT-1", &handle) != STATUS_OK) {
        std::fprintf(stderr, "wait_cost: no camera\n");
        return 1;
    }
    static unsigned char buffers[2][256];
    void* ring[2] = {buffers[0], buffers[1]};
    KXOpenSnap(handle, &SlowCallback, nullptr);
    KXStartSnap(handle, ring, 2);
    static unsigned char frame[256];
    std::thread delivery([camera] { qmsim_deliver_frame(camera, STATUS_OK, frame, sizeof(frame)); });
    while (!g_entered.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuMilliseconds();
    KXCloseSnap(handle);
    const double cpu = ThreadCpuMilliseconds() - cpuStart;
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
    std::printf("KXCloseSnap waited %.0f ms for the callback, using %.1f ms of CPU\n", wall, cpu);

    delivery.join();
    KXStopSnap(handle);
    EndKXDevice(handle);
    return 0;
}
