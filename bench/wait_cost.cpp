// wait_cost.cpp - what a bounded wait of the driver costs the waiting thread:
// "A 300 ms bounded wait costs under 1 ms of CPU". A callback takes 300 ms;
// KXCloseSnap, a KXStartSnap that replaces the ring (after KXStopSnap) and a
// KXOpenSnap that replaces the callback must each wait for it. The program
// prints the wall time and the CPU time of each call. A wait that sleeps until
// the delivery wakes it costs next to no CPU; one that polls costs some, one
// that spins all of it. Public API and the simulator's control API only, so
// the same source builds for Linux (target kxcamdr_wait_cost) and for the
// Windows DLL (see docs/performance.md for the command line).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
    if (!g_entered.exchange(true)) std::this_thread::sleep_for(std::chrono::milliseconds(kCallbackMilliseconds));
    return 0;
}

int32_t KX_API QuickCallback(SnapInfo*) { return 0; }

// Rounds of each wait; the mean is printed. Windows counts thread times in
// 10 ms steps, so one round there tells 0 from 10 ms only: run 20 or more.
int g_rounds = 1;

// Hands a frame to the slow callback, runs `call` while it sleeps, g_rounds
// times (prepare runs before each round, outside the measurement), and
// prints what the call cost; returns the mean CPU milliseconds.
template <class Prepare, class Call>
double Measure(const char* what, int32_t camera, Prepare prepare, Call call) {
    static unsigned char frame[256];
    double cpu = 0;
    double wall = 0;
    for (int round = 0; round < g_rounds; ++round) {
        prepare();
        g_entered = false;
        std::thread delivery([camera] { qmsim_deliver_frame(camera, STATUS_OK, frame, sizeof(frame)); });
        while (!g_entered.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

        const auto wallStart = std::chrono::steady_clock::now();
        const double cpuStart = ThreadCpuMilliseconds();
        call();
        cpu += ThreadCpuMilliseconds() - cpuStart;
        wall += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
        delivery.join();
    }
    cpu /= g_rounds;
    wall /= g_rounds;
    std::printf("%-36s waited %.0f ms for the callback, using %.2f ms of CPU (mean of %d)\n", what, wall, cpu, g_rounds);
    return cpu;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) g_rounds = std::max(1, std::atoi(argv[1]));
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
    static unsigned char buffers[4][256];
    void* ring[2] = {buffers[0], buffers[1]};
    void* other[2] = {buffers[2], buffers[3]};
    auto streaming = [&] {
        KXOpenSnap(handle, &SlowCallback, nullptr);
        KXStopSnap(handle);
        KXStartSnap(handle, ring, 2);
    };
    double worst = 0;
    worst = std::max(worst, Measure("KXCloseSnap", camera, streaming, [&] { KXCloseSnap(handle); }));
    worst = std::max(worst, Measure("KXStartSnap replacing the ring", camera, streaming, [&] {
        KXStopSnap(handle);
        KXStartSnap(handle, other, 2);
    }));
    worst = std::max(worst, Measure("KXOpenSnap replacing the callback", camera, streaming,
                                    [&] { KXOpenSnap(handle, &QuickCallback, nullptr); }));

    KXStopSnap(handle);
    KXCloseSnap(handle);
    EndKXDevice(handle);
    std::printf("worst: %.2f ms of CPU in a %d ms wait (goal: under 1 ms)\n", worst, kCallbackMilliseconds);
    return worst < 1.0 ? 0 : 2;
}
