// frame_timing.cpp - the sensor's exposure and blanking as a frame period.
#include "frame_timing.h"

#include <algorithm>
#include <cstdint>

#include "models/model_registers.h"

namespace qmsim {

namespace {

constexpr uint32_t kRegHorizontalBlanking = 0x2010;  // pixel clocks per line
constexpr uint32_t kRegVerticalBlanking = 0x2014;    // lines

}  // namespace

std::chrono::nanoseconds SensorFramePeriod(const RegisterMap& registers) {
    using std::chrono::nanoseconds;
    // A negative value (a model file's) is no exposure.
    const auto exposureUs = static_cast<int32_t>(registers.GetU32(kRegExposure));
    const nanoseconds exposure =
        std::min<nanoseconds>(std::chrono::microseconds(std::max(exposureUs, 0)), kMaxExposureTime);
    const double lineClocks = static_cast<double>(registers.GetU32(kRegWindowWidth)) +
                              registers.GetU32(kRegHorizontalBlanking);
    const double blankingSeconds = registers.GetU32(kRegVerticalBlanking) * lineClocks / kPixelClockHz;
    const double limit = std::chrono::duration<double>(kMaxBlankingTime).count();
    const nanoseconds blanking(static_cast<int64_t>(std::min(blankingSeconds, limit) * 1e9));
    return exposure + blanking;
}

}  // namespace qmsim
