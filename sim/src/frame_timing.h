// frame_timing.h - how long the simulated sensor is busy with one frame: its
// exposure, then the blanking the model has. No frame comes sooner after the
// one before, whatever the frame rate asks for, and a trigger that comes
// while the sensor is busy is ignored (and counted), as on industrial cameras
// that are not ready for a new frame trigger during an exposure.
#ifndef QMSIM_FRAME_TIMING_H
#define QMSIM_FRAME_TIMING_H

#include <chrono>

#include "register_map.h"

namespace qmsim {

// The model's pixel clock: a line of the window takes (width + horizontal
// blanking) clocks, and the vertical blanking is that many lines.
constexpr double kPixelClockHz = 100e6;
// A register holds up to 4294967295 microseconds (71 minutes); the timing
// takes the models' largest exposure (0x460) at most, and at most a second
// of blanking, so a written value cannot stall the delivery thread for hours.
constexpr std::chrono::seconds kMaxExposureTime{10};
constexpr std::chrono::seconds kMaxBlankingTime{1};

// The shortest frame period the registers allow: the exposure (0x458,
// microseconds) plus the vertical blanking (0x2014 lines of the window's
// width plus 0x2010 clocks). A missing register counts 0.
std::chrono::nanoseconds SensorFramePeriod(const RegisterMap& registers);

}  // namespace qmsim

#endif  // QMSIM_FRAME_TIMING_H
