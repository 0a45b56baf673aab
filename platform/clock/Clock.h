// The clocks the views and the run loop's timers tick by (and the editor times its wheel
// gestures by): a millisecond count that wraps at 2^32 and seconds as a double, both from the
// monotonic clock, so that a change of the wall-clock time does not stall or race the editor's
// ticks. Tests put their own source in.
#pragma once

#include <cstdint>

namespace tinelo {

// Milliseconds since an arbitrary start, modulo 2^32. Compare two readings by their unsigned
// difference only.
std::uint32_t millisecondClock();
// Seconds since an arbitrary start.
double secondClock();

using MillisecondSource = std::uint32_t (*)();
using SecondSource = double (*)();
// Replaces the clocks (null restores the monotonic clock). For tests and benchmarks.
void setMillisecondSource(MillisecondSource source);
void setSecondSource(SecondSource source);

} // namespace tinelo
