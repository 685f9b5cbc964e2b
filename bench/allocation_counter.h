// allocation_counter.h - counts heap allocations of the whole process while
// armed, so a benchmark can show that streaming allocates nothing per frame.
//
// The bench binary defines malloc, calloc, realloc and free itself (they
// forward to glibc's own entry points); operator new reaches them too, and so
// does every allocation in the driver, the simulated camera and their
// threads.
#ifndef KXCAMDR_BENCH_ALLOCATION_COUNTER_H
#define KXCAMDR_BENCH_ALLOCATION_COUNTER_H

#include <cstdint>

namespace kxbench {

void ArmAllocationCounter();
// Stops counting and returns the allocations since ArmAllocationCounter.
int64_t DisarmAllocationCounter();

}  // namespace kxbench

#endif  // KXCAMDR_BENCH_ALLOCATION_COUNTER_H
