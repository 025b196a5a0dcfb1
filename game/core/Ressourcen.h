#pragma once

#include <cstdint>

namespace torvane {

// A turn's income (energy and food as changes) or a price (Aktienpunkte 0).
struct Ressourcen {
    int32_t Geld = 0;
    int32_t Energie = 0;
    int32_t Holz = 0;
    int32_t Nahrung = 0;
    int32_t Aktienpunkte = 0; // share points of the car dealers

    friend bool operator==(const Ressourcen&, const Ressourcen&) = default;
};

} // namespace torvane
