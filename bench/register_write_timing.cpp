// register_write_timing.cpp - what a settings call costs while the camera is
// open, on both targets (the Windows DLL under Wine too, where Google
// Benchmark is not built).
//
// Each open simulated camera has a delivery thread waiting for work; a
// register write that needlessly wakes it costs a thread switch, which under
// Wine is a round trip to the Wine server. Prints microseconds per
// KXSetOutputWindow (four register writes and the reads of its ranges) and
// per KXEnableVideoMirror, with the camera open and acquisition stopped.
//
// Run: <build>/bin/kxcamdr_write_timing [calls]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "kxcamdr.h"
#include "qmsim/control.h"

namespace {

using Clock = std::chrono::steady_clock;

template <typename Call>
double MicrosecondsPerCall(int calls, Call call) {
    call();  // first call outside the timing
    const Clock::time_point t0 = Clock::now();
    for (int i = 0; i < calls; ++i) {
        if (call() != STATUS_OK) return -1;
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / calls;
}

}  // namespace

int main(int argc, char** argv) {
    const int calls = argc > 1 ? std::atoi(argv[1]) : 5000;
    if (calls <= 0) return 2;
    qmsim_clear();
    const int32_t camera = qmsim_plug("mono", "<TYPE>74</TYPE><SN>timing</SN><INDEX>0</INDEX>");
    int32_t count = 0;
    DeviceHandle handle = nullptr;
    if (camera <= 0 || KXGetDeviceTotal(&count) != STATUS_OK || BeginKXDeviceEx("timing", &handle) != STATUS_OK) {
        std::fprintf(stderr, "kxcamdr_write_timing: no simulated camera\n");
        return 1;
    }
    int toggle = 0;
    const double window = MicrosecondsPerCall(calls, [&] {
        toggle ^= 1;
        return KXSetOutputWindow(handle, 0, 0, toggle ? 640 : 1280, 480);
    });
    const double mirror = MicrosecondsPerCall(calls, [&] {
        toggle ^= 1;
        return KXEnableVideoMirror(handle, 1, toggle);
    });
    EndKXDevice(handle);
    if (window < 0 || mirror < 0) {
        std::fprintf(stderr, "kxcamdr_write_timing: a call failed\n");
        return 1;
    }
    std::printf("KXSetOutputWindow   %8.2f us per call (%d calls)\n", window, calls);
    std::printf("KXEnableVideoMirror %8.2f us per call (%d calls)\n", mirror, calls);
    return 0;
}
