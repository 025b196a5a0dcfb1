#include "Musik.h"

#include <algorithm>
#include <cmath>

namespace torvane {

Musik::Musik() {
    setAttribute(Qt::WA_DontShowOnScreen);
}

void Musik::SetVolume(float Wert) {
    MusicVolume = static_cast<uint8_t>(std::clamp(std::lround(Wert), 0L, 255L));
}

void Musik::StopLied() {}

} // namespace torvane
