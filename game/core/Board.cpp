#include "Board.h"

#include "BuildingKinds.h"
#include "Language.h"
#include "Shared.h"

#include <algorithm>

namespace torvane {

KreuzungTable Kreuzungen;
BauplatzTable Bauplaetze;

namespace {

constexpr std::array<int, 4> KraftwerkLots{1, 10, 59, 68};
constexpr std::array<int, 16> WohnhausLots{11, 18, 19, 22, 25, 28, 31, 36,
                                           41, 46, 49, 52, 55, 58, 60, 67};
constexpr std::array<int, 4> OelplattformLots{78, 81, 88, 91};

bool contains(const auto& lots, int lot) {
    return std::find(lots.begin(), lots.end(), lot) != lots.end();
}

uint8_t presetTyp(int lot) {
    if (contains(KraftwerkLots, lot))
        return TypKraftwerk;
    if (contains(WohnhausLots, lot))
        return TypWohnhaus;
    if (contains(OelplattformLots, lot))
        return TypOelplattform;
    return TypLeer;
}

} // namespace

bool IsLandBauplatz(int lot) {
    return lot >= 1 && lot <= LandBauplaetze;
}

bool IsLandKreuzung(int kreuzung) {
    return kreuzung >= 1 && kreuzung <= LandKreuzungen;
}

bool TypFitsBauplatz(uint8_t typ, int lot) {
    if (lot < 1 || lot > BauplatzCount)
        return false;
    if (typ == TypLeer)
        return true;
    if (typ == TypKraftwerk)
        return contains(KraftwerkLots, lot);
    if (typ >= TypWohnhaus && typ <= TypAutohaus)
        return IsLandBauplatz(lot);
    if (typ >= TypOelplattform && typ <= TypHelipad)
        return !IsLandBauplatz(lot);
    return false;
}

const std::string& GebaeudenameOf(const clsLanguage& language, uint8_t typ) {
    static const std::string none;
    if (typ == TypLeer)
        return language.L_BUILD_LEER;
    if (typ == TypKraftwerk)
        return language.L_BUILD_KRAFTWERK;
    for (const BuildingKind& kind : BuildingKinds())
        if (kind.Typ == typ)
            return language.*kind.name;
    return none;
}

void InitBauplaetze() {
    const clsLanguage& language = Language();
    for (int lot = 1; lot <= BauplatzCount; ++lot) {
        Bauplatz& platz = Bauplaetze[lot];
        platz.Besitzer = 0;
        platz.Stufe = 1;
        platz.Typ = presetTyp(lot);
        platz.Gebaeudename = GebaeudenameOf(language, platz.Typ);
        platz.Zustand = platz.Typ == TypLeer ? 0 : 2;
        platz.Land = IsLandBauplatz(lot);
    }
}

void ClearBoard() {
    Kreuzungen.clear();
    Bauplaetze.clear();
}

} // namespace torvane
