/*
 * Works out what a player's buildings yield in one turn. The lots are first sorted by building
 * kind, then each kind is run in a fixed order over shared running accounts, so later kinds see
 * what earlier ones added or used up. Energy and food start from the player's stock, and that
 * stock is subtracted again at the end, so the result holds changes, not totals. An observer, if
 * present, is told about import firms along the way.
 */
#include "Income.h"

#include "BoardObserver.h"
#include "Language.h"
#include "Shared.h"

#include <algorithm>
#include <array>
#include <limits>

namespace torvane {

namespace {

// The kinds in the order their passes run.
enum Pass {
    // The order decides the result: Docks and Helipad take a share of what is in the accounts when
    // they run, so moving a kind before or after them changes the income. The values also index
    // passTexts and Holdings.
    Kraftwerk,
    Solarzelle,
    Saegewerk,
    Bauernhof,
    Oelplattform,
    Docks,
    Helipad,
    Bank,
    Hotel,
    Wohnhaus,
    Autohaus,
    Importfirma,
    PassCount
};

// Must list the texts in the order of Pass, as the position is the only link between a kind and
// its name.
std::array<const std::string*, PassCount> passTexts(const clsLanguage& l) {
    return {&l.L_BUILD_KRAFTWERK, &l.L_BUILD_SOLARZELLE,   &l.L_BUILD_SAEGEWERK,
            &l.L_BUILD_BAUERNHOF, &l.L_BUILD_OELPLATTFORM, &l.L_BUILD_DOCKS,
            &l.L_BUILD_HELIPAD,   &l.L_BUILD_BANK,         &l.L_BUILD_HOTEL,
            &l.L_BUILD_WOHNHAUS,  &l.L_BUILD_AUTOHAUS,     &l.L_BUILD_IMPORTFIRMA};
}

struct Member {
    uint8_t lot;
    int level; // 0, 1 or 2 for Stufe 1-3
};

// The player's lots of each kind, in lot order. A name equal to several kinds' texts
// (a language that leaves texts empty) takes part in each of their passes.
struct Holdings {
    // Room for every lot in each kind, so collect cannot overrun it. Only the first count[pass]
    // entries are filled; the rest is uninitialised.
    std::array<std::array<Member, BauplatzCount>, PassCount> members;
    std::array<int, PassCount> count{};
};

void collect(const BauplatzTable& bauplaetze, const clsLanguage& language, uint8_t player,
             Holdings& holdings) {
    auto texts = passTexts(language);
    for (int lot = 1; lot <= BauplatzCount; ++lot) {
        const Bauplatz& platz = bauplaetze[lot];
        if (platz.Besitzer != player)
            continue;
        for (int pass = 0; pass < PassCount; ++pass) {
            if (platz.Gebaeudename != *texts[pass])
                continue;
            // Keeps level within 0-2, which the three-element tables in runPass rely on without a
            // check of their own.
            if (platz.Stufe < 1 || platz.Stufe > 3)
                continue;
            holdings.members[pass][holdings.count[pass]++] = {static_cast<uint8_t>(lot),
                                                              platz.Stufe - 1};
        }
    }
}

// Rounds down, where C++ division rounds towards zero: -30 / 20 gives -2 here, not -1. This
// matters for a negative stock.
int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The accounts run in 64 bits and are narrowed only once, at the limits of int32_t instead of
// wrapping round.
int32_t saturate(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

struct Accounts {
    int64_t money = 0, energy = 0, wood = 0, food = 0, points = 0;
};

void runPass(int pass, const Member& m, Accounts& a) {
    const int level = m.level;
    switch (pass) {
    case Kraftwerk:
        a.energy += std::array{1200, 2500, 4000}[level];
        break;
    case Solarzelle:
        a.energy += std::array{500, 750, 1000}[level];
        break;
    case Saegewerk:
        a.wood += std::array{1000, 1500, 3000}[level];
        break;
    case Bauernhof:
        a.food += std::array{1000, 1500, 3000}[level];
        break;
    case Oelplattform:
        a.money += std::array{2000, 2500, 3500}[level];
        a.energy += std::array{1000, 1500, 2000}[level];
        a.wood += std::array{1000, 1500, 2000}[level];
        break;
    // Money starts at 0 and only Oelplattform pays before this, so Docks alone yield nothing. With
    // 5000 at level 1 the gain is 5000 * 2 / 15, rounded down to 666. A second one also counts the
    // gain of the first.
    case Docks: {
        // Divisors 10, 7.5 and 5, kept exact as fractions.
        constexpr std::array<int, 3> numerator{1, 2, 1}, denominator{10, 15, 5};
        a.money += floorDiv(a.money * numerator[level], denominator[level]);
        break;
    }
    // The share of energy and food includes the stock, that of wood only this turn's yield. A
    // stock of 10000 energy alone brings 500 at level 0.
    case Helipad: {
        // Divisors 20, 12.5 and 10.
        constexpr std::array<int, 3> numerator{1, 2, 1}, denominator{20, 25, 10};
        a.energy += floorDiv(a.energy * numerator[level], denominator[level]);
        a.wood += floorDiv(a.wood * numerator[level], denominator[level]);
        a.food += floorDiv(a.food * numerator[level], denominator[level]);
        break;
    }
    case Bank:
        a.money += std::array{1000, 1500, 2000}[level];
        break;
    // Pays in full or not at all, and uses up food for the next one: with 1200 food and two hotels
    // at level 1, the first takes 1000 and the second finds only 200 and pays nothing.
    case Hotel: {
        const int need = std::array{500, 1000, 2000}[level];
        if (a.food >= need) {
            a.money += std::array{6000, 8000, 12000}[level];
            a.food -= need;
        }
        break;
    }
    // The energy used is 500 at every level; only the money rises.
    case Wohnhaus:
        if (a.energy >= 500) {
            a.money += std::array{2000, 3000, 5000}[level];
            a.energy -= 500;
        }
        break;
    case Autohaus:
        a.points += std::array{50, 100, 150}[level];
        break;
    default:
        break;
    }
}

} // namespace

Ressourcen CalculateIncome(uint8_t player, int32_t energyStock, int32_t foodStock) {
    return CalculateIncome(Bauplaetze, Language(), player, energyStock, foodStock,
                           GetBoardObserver());
}

Ressourcen CalculateIncome(const BauplatzTable& bauplaetze, const clsLanguage& language,
                           uint8_t player, int32_t energyStock, int32_t foodStock,
                           BoardObserver* observer) {
    const bool playerNumber = player >= 1 && player <= 4;
    if (observer) {
        // Cleared before the passes, so a firm the player no longer owns does not stay on display.
        observer->SetImportfirmaVisible(false);
        if (playerNumber)
            observer->SetImportfirm(player, 0);
    }

    Holdings holdings;
    collect(bauplaetze, language, player, holdings);

    Accounts accounts;
    accounts.energy = energyStock;
    accounts.food = foodStock;
    // Kinds outside, lots inside: all lots of one kind finish before the next kind begins.
    for (int pass = 0; pass < PassCount; ++pass) {
        for (int i = 0; i < holdings.count[pass]; ++i) {
            const Member& member = holdings.members[pass][i];
            if (pass == Importfirma) {
                if (observer) {
                    // Called for each firm in lot order, so with firms on lots 4 and 9 the last
                    // report is 9.
                    if (playerNumber)
                        observer->SetImportfirm(player, member.lot);
                    observer->SetImportfirmaVisible(true);
                }
                continue;
            }
            runPass(pass, member, accounts);
        }
    }

    // With 300 energy in stock, one Kraftwerk adding 1200 and one Wohnhaus using 500, the account
    // ends at 1000 and the result is 700. Energy and food can come out negative when more is used
    // than made.
    return {saturate(accounts.money), saturate(accounts.energy - energyStock),
            saturate(accounts.wood), saturate(accounts.food - foodStock),
            saturate(accounts.points)};
}

// Gives the same points as the Autohaus pass without running the others or telling an observer. 50
// * Stufe repeats the 50, 100, 150 of runPass, so the two must change together.
int32_t CarDealerPoints(const BauplatzTable& bauplaetze, const clsLanguage& language,
                        uint8_t player) {
    int32_t points = 0;
    for (int lot = 1; lot <= BauplatzCount; ++lot) {
        const Bauplatz& platz = bauplaetze[lot];
        if (platz.Besitzer == player && platz.Stufe >= 1 && platz.Stufe <= 3 &&
            platz.Gebaeudename == language.L_BUILD_AUTOHAUS)
            points += 50 * platz.Stufe;
    }
    return points;
}

} // namespace torvane
