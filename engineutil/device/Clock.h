#pragma once

#include <cstdint>
#include <ctime>

namespace qx {

// The library's view of time: the local wall clock for log lines and the waits after a
// lost device. Tests replace both so that log lines and device-loss handling are exact
// and quick; nullptr restores the real clock.
using WallClock = std::tm (*)();
using SleepFunction = void (*)(uint32_t milliseconds);

void SetWallClock(WallClock clock);
void SetSleepFunction(SleepFunction sleep);

std::tm LocalTimeNow();
void SleepMilliseconds(uint32_t milliseconds);

} // namespace qx
