/*
 * Assembles a sentence from translated fragments and fixed amounts. The name is compared with one
 * building text after another, the first match decides the sentence, and the level picks the
 * amount from a three-entry list. Most spaces come from the amounts and the literals between
 * fragments, so changing either can run words together.
 */
#include "BuildingDescriptions.h"

#include "Language.h"
#include "Shared.h"

#include <array>

namespace torvane {

namespace {

// The piece of a level's column; levels 1-3.
using Pieces = std::array<const char*, 3>;

// The level here is an index 0-2, not the level 1-3 of the public functions. Each amount brings a
// space on both sides, so index 1 with " 1500 " gives the verb, 1500, the resource and the
// per-round text.
std::string produces(const clsLanguage& l, const Pieces& amount, int level,
                     const std::string& what) {
    return l.L_BTEXT_PRODUZIERT + amount[level] + what + " " + l.L_BTEXT_PRORUNDE;
}

} // namespace

std::string GetGebaeudeDescription(std::string_view Gebaeude, uint8_t Stufe) {
    return GetGebaeudeDescription(Language(), Gebaeude, Stufe);
}

std::string GetGebaeudeDescription(const clsLanguage& l, std::string_view name, uint8_t Stufe) {
    // The import firm's text does not depend on the level; it is checked in its place in
    // the order, after the farm.
    const bool levelKnown = Stufe >= 1 && Stufe <= 3;
    // An unknown level gets index 0 to stay inside the arrays; the branches test levelKnown before
    // they use it.
    const int i = levelKnown ? Stufe - 1 : 0;

    // Consumption is 500 energy at each level, while the money produced rises from 2000 to 5000.
    if (name == l.L_BUILD_WOHNHAUS)
        return levelKnown
                   ? l.L_BTEXT_VERBRAUCHT + " 500 " + l.L_BTEXT_ENERGIE + " " + l.L_BTEXT_UND +
                         " " + produces(l, {" 2000 ", " 3000 ", " 5000 "}, i, l.L_BTEXT_GELD)
                   : "";
    if (name == l.L_BUILD_BANK)
        return levelKnown ? produces(l, {" 1000 ", " 1500 ", " 2000 "}, i, l.L_BTEXT_GELD) + " " +
                                l.L_BTEXT_UND + " " + l.L_BTEXT_ERMOEGLICHTKREDITAUFNAHMEMIT +
                                Pieces{" 20% ", " 15% ", " 10% "}[i] + l.L_BTEXT_ZINSEN
                          : "";
    // At level 3 shares are bought at their plain value, which needs a sentence without a
    // percentage. It returns before the lookup, so the empty third piece is never read.
    if (name == l.L_BUILD_BOERSE) {
        if (Stufe == 3)
            return l.L_BTEXT_ERMOEGLICHTKAUFZUAKTIENWERT;
        return levelKnown ? l.L_BTEXT_ERMOEGLICHTAKTIENKAUFZU + Pieces{" 130% ", " 110% ", ""}[i] +
                                l.L_BTEXT_DESAKTIENWERTES
                          : "";
    }
    if (name == l.L_BUILD_KRAFTWERK)
        return levelKnown ? produces(l, {" 1200 ", " 2500 ", " 4000 "}, i, l.L_BTEXT_ENERGIE) : "";
    if (name == l.L_BUILD_SOLARZELLE)
        return levelKnown ? produces(l, {" 500 ", " 750 ", " 1000 "}, i, l.L_BTEXT_ENERGIE) : "";
    if (name == l.L_BUILD_SAEGEWERK)
        return levelKnown ? produces(l, {" 1000 ", " 1500 ", " 3000 "}, i, l.L_BTEXT_HOLZ) : "";
    if (name == l.L_BUILD_BAUERNHOF)
        return levelKnown ? produces(l, {" 1000 ", " 1500 ", " 3000 "}, i, l.L_BTEXT_NAHRUNG) : "";
    if (name == l.L_BUILD_IMPORTFIRMA)
        return l.L_BTEXT_IMPORTFIRMA;
    if (name == l.L_BUILD_AUTOHAUS)
        return levelKnown ? l.L_BTEXT_ERHOEHTAKTIENTWERTUM + Pieces{" 50 ", " 100 ", " 150 "}[i] +
                                l.L_BTEXT_PUNKTE + " " + l.L_BTEXT_PRORUNDE
                          : "";
    if (name == l.L_BUILD_OELPLATTFORM) {
        if (!levelKnown)
            return "";
        // One amount is used twice, for energy and for wood. Level 2 therefore reads 2500 money,
        // 1500 energy, 1500 wood.
        const char* each = Pieces{", 1000 ", ", 1500 ", ", 2000 "}[i];
        return l.L_BTEXT_PRODUZIERT + Pieces{" 2000 ", " 2500 ", " 3500 "}[i] + l.L_BTEXT_GELD +
               each + l.L_BTEXT_ENERGIE + each + l.L_BTEXT_HOLZ + " " + l.L_BTEXT_PRORUNDE;
    }
    if (name == l.L_BUILD_HOTEL)
        return levelKnown ? l.L_BTEXT_VERBRAUCHT + Pieces{" 500 ", " 1000 ", " 2000 "}[i] +
                                l.L_BTEXT_NAHRUNG + " " + l.L_BTEXT_UND + " " +
                                produces(l, {" 6000 ", " 8000 ", " 12000 "}, i, l.L_BTEXT_GELD)
                          : "";
    // The percentage ends the sentence here and for the helipad, so these pieces have no trailing
    // space.
    if (name == l.L_BUILD_DOCKS)
        return levelKnown
                   ? l.L_BTEXT_ERHOEHTDASEINKOMMENPRORUNDEUM + Pieces{" 10%", " 15%", " 20%"}[i]
                   : "";
    if (name == l.L_BUILD_HELIPAD)
        return levelKnown ? l.L_BTEXT_ERHOEHTDENRESSOURCENGEWINNPRORUNDEUM +
                                Pieces{" 5%", " 8%", " 10%"}[i]
                          : "";
    return "";
}

} // namespace torvane
