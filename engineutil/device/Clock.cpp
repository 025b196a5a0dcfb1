#include "Clock.h"

#include <chrono>
#include <thread>

namespace qx {
namespace {

WallClock wallClock = nullptr;
SleepFunction sleepFunction = nullptr;

} // namespace

void SetWallClock(WallClock clock) {
    wallClock = clock;
}
void SetSleepFunction(SleepFunction sleep) {
    sleepFunction = sleep;
}

std::tm LocalTimeNow() {
    if (wallClock)
        return wallClock();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

void SleepMilliseconds(uint32_t milliseconds) {
    if (sleepFunction)
        sleepFunction(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace qx
