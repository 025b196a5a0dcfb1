/*
 * Picks the model scale of a building kind for building, upgrading and refreshing, and finds a
 * kind from a lot's name. The upgrade and refresh choices fall back on BuildScale for kinds
 * without a rule of their own, so a change there reaches them too.
 */
#include "BuildingScales.h"

#include "Board.h"
#include "Language.h"

#include <array>

namespace torvane {

std::optional<uint8_t> KindOfName(const clsLanguage& language, const std::string& name) {
    static constexpr std::array<uint8_t, 12> order{TypWohnhaus,  TypKraftwerk,    TypBank,  TypBoerse,
                                                   TypSolarzelle, TypOelplattform, TypHotel, TypSaegewerk,
                                                   TypDocks,     TypHelipad,      TypBauernhof, TypAutohaus};
    // Without this check an empty name would match the first kind whose language text is empty.
    if (name.empty()) return std::nullopt;
    for (uint8_t typ : order)
        if (GebaeudenameOf(language, typ) == name) return typ;
    return std::nullopt;
}

EngineVector BuildScale(uint8_t typ) {
    switch (typ) {
    case TypBank: return scales::Bank;
    case TypBoerse:
    case TypSolarzelle: return scales::Flat;
    default: return scales::Small;
    }
}

std::optional<EngineVector> UpgradeScale(uint8_t typ, uint8_t variante) {
    switch (typ) {
    case TypWohnhaus: return variante == 1 ? scales::WideHouse : scales::Small;
    case TypSolarzelle: return scales::Tall;
    case TypKraftwerk: return scales::PowerPlant;
    default: return BuildScale(typ);
    }
}

std::optional<EngineVector> RefreshScale(uint8_t typ, uint8_t variante, uint8_t level) {
    // A house of variant 1 is wide only from level 2: level 1 gives Small, level 2 gives
    // WideHouse. UpgradeScale takes no level and goes by the variant alone.
    if (typ == TypWohnhaus) return variante == 1 && level >= 2 ? scales::WideHouse : scales::Small;
    if (typ == TypKraftwerk) return std::nullopt;
    return BuildScale(typ);
}

} // namespace torvane
