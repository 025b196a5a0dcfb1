/*
 * Plays a computer player's turn on the shared board tables and packs the outcome into a turn
 * report. AITURN runs its steps in a fixed order: moves, building, upgrade, stage, and the board
 * capture last, so that the report holds what the earlier steps changed. Each step has its own
 * catch, so a failure there does not keep the later ones from running. The lists passed in are
 * scratch space: moving and building clear theirs before filling them, so nothing carries over
 * from one turn to the next.
 */
#include "AITurn.h"

#include "BoardGeometry.h"
#include "GameMessages.h"
#include "LinkChannel.h"
#include "Random.h"
#include "Shared.h"
#include "Shares.h"
#include "Text.h"
#include "ViewServices.h"

#include <algorithm>
#include <array>
#include <exception>

namespace torvane {

void WorkList::RemoveItem(int index) {
    if (index >= 0 && index < ListCount())
        items_.erase(items_.begin() + index);
}

// Callers test for the empty text: moveUnit takes it as no frontier, buildOn as no wish left.
std::string WorkList::List(int index) const {
    return index >= 0 && index < ListCount() ? items_[static_cast<size_t>(index)] : std::string();
}

namespace {

// A kind word and the language's name for it.
struct Kind {
    const char* word;
    // A pointer to the member instead of the text itself, so the name comes from the language
    // loaded at the time of use.
    const std::string clsLanguage::*name;
};

// What a computer builds when its wishes are all met, each with the same chance.
const std::array<Kind, 8> GebaeudeLand{{{"Wohnhaus", &clsLanguage::L_BUILD_WOHNHAUS},
                                        {"Bank", &clsLanguage::L_BUILD_BANK},
                                        {"Börse", &clsLanguage::L_BUILD_BOERSE},
                                        {"Solarzelle", &clsLanguage::L_BUILD_SOLARZELLE},
                                        {"Bauernhof", &clsLanguage::L_BUILD_BAUERNHOF},
                                        {"Saegewerk", &clsLanguage::L_BUILD_SAEGEWERK},
                                        {"Autohaus", &clsLanguage::L_BUILD_AUTOHAUS},
                                        {"Importfirma", &clsLanguage::L_BUILD_IMPORTFIRMA}}};
// Ölplattform is not among WaterWishes, so a computer gets one only through this draw, and a
// standing one crosses no wish off.
const std::array<Kind, 4> GebaeudeWasser{{{"Hotel", &clsLanguage::L_BUILD_HOTEL},
                                          {"Docks", &clsLanguage::L_BUILD_DOCKS},
                                          {"Ölplattform", &clsLanguage::L_BUILD_OELPLATTFORM},
                                          {"Helipad", &clsLanguage::L_BUILD_HELIPAD}}};

// The order in which a computer wants its buildings.
const std::array<Kind, 20> LandWishes{{{"Importfirma", &clsLanguage::L_BUILD_IMPORTFIRMA},
                                       {"Bauernhof", &clsLanguage::L_BUILD_BAUERNHOF},
                                       {"Bauernhof", &clsLanguage::L_BUILD_BAUERNHOF},
                                       {"Saegewerk", &clsLanguage::L_BUILD_SAEGEWERK},
                                       {"Saegewerk", &clsLanguage::L_BUILD_SAEGEWERK},
                                       {"Autohaus", &clsLanguage::L_BUILD_AUTOHAUS},
                                       {"Autohaus", &clsLanguage::L_BUILD_AUTOHAUS},
                                       {"Bauernhof", &clsLanguage::L_BUILD_BAUERNHOF},
                                       {"Saegewerk", &clsLanguage::L_BUILD_SAEGEWERK},
                                       {"Wohnhaus", &clsLanguage::L_BUILD_WOHNHAUS},
                                       {"Bank", &clsLanguage::L_BUILD_BANK},
                                       {"Börse", &clsLanguage::L_BUILD_BOERSE},
                                       {"Solarzelle", &clsLanguage::L_BUILD_SOLARZELLE},
                                       {"Solarzelle", &clsLanguage::L_BUILD_SOLARZELLE},
                                       {"Bauernhof", &clsLanguage::L_BUILD_BAUERNHOF},
                                       {"Saegewerk", &clsLanguage::L_BUILD_SAEGEWERK},
                                       {"Solarzelle", &clsLanguage::L_BUILD_SOLARZELLE},
                                       {"Wohnhaus", &clsLanguage::L_BUILD_WOHNHAUS},
                                       {"Wohnhaus", &clsLanguage::L_BUILD_WOHNHAUS},
                                       {"Solarzelle", &clsLanguage::L_BUILD_SOLARZELLE}}};
const std::array<Kind, 3> WaterWishes{{{"Hotel", &clsLanguage::L_BUILD_HOTEL},
                                       {"Docks", &clsLanguage::L_BUILD_DOCKS},
                                       {"Helipad", &clsLanguage::L_BUILD_HELIPAD}}};

// Wishes among these first positions are crossed off by what already stands.
constexpr int LandWishesChecked = 15;
constexpr int WaterWishesChecked = 3;

// The cast cuts off the fraction: a draw of 0.7 with n = 8 gives 5.6 and so index 5. With n = 0
// the result is 0, which an empty WorkList answers with an empty text.
int randomIndex(int n) {
    return static_cast<int>(Rnd() * static_cast<float>(n));
}

// Nothing is rolled back: what a step wrote before it threw stays in the tables, and the next step
// works on that.
template <class Step> void skippable(const char* what, Step&& step) {
    try {
        step();
    } catch (const std::exception& error) {
        LinkLog("computer", std::string(what) + " skipped: " + error.what());
    }
}

ViewServices* view() {
    return GetViewServices();
}

// Gathers the crossroads next to the player's own that belong to someone else or to nobody, and
// sends a unit to one drawn at random. Both lists are rebuilt on every call, so a later move in
// the same turn starts from the owners as they are by then.
void moveUnit(int p, ComputerLists& lists) {
    WorkList& frontier = lists.NeueKreuzungen;
    WorkList& preferred = lists.Prioritaetenkreuzungen;
    frontier.Clear();
    preferred.Clear();
    for (int c = 1; c <= KreuzungCount; ++c) {
        if (Kreuzungen[c].Besitzer != p)
            continue;
        const auto k = static_cast<uint8_t>(c);
        // A crossroads is added once for each owned neighbour it has. These repeats must stay,
        // because the next loop looks for them.
        for (int n :
             {GetKreuzungXMinus(k), GetKreuzungXPlus(k), GetKreuzungZPlus(k), GetKreuzungZMinus(k)})
            if (n != 0 && Kreuzungen[n].Besitzer != p)
                frontier.AddItem(std::to_string(n));
    }
    // Two equal entries in a row mean the crossroads touches two owned ones: 12, 17, 17 puts 17 on
    // the preferred list. The last pass reads one position past the end, which gives an empty text
    // and so matches no number.
    for (int i = 1; i <= frontier.ListCount(); ++i)
        if (frontier.List(i) == frontier.List(i - 1))
            preferred.AddItem(frontier.List(i));
    const WorkList& from = preferred.ListCount() == 0 ? frontier : preferred;
    const std::string target = from.List(randomIndex(from.ListCount()));
    if (target.empty())
        return; // no frontier: the move does nothing
    if (view())
        view()->SendUnit(std::stoi(target), p);
}

// Word and name of a wish go in at the same position of their two lists. crossOff and buildOn rely
// on that pairing.
void fillWishes(ComputerLists& lists) {
    const clsLanguage& language = Language();
    for (WorkList* list :
         {&lists.NeueGebaeude, &lists.NeueGebaeude2, &lists.NeueGebaeude3, &lists.NeueGebaeude4})
        list->Clear();
    for (const Kind& kind : LandWishes) {
        lists.NeueGebaeude.AddItem(kind.word);
        lists.NeueGebaeude3.AddItem(language.*kind.name);
    }
    for (const Kind& kind : WaterWishes) {
        lists.NeueGebaeude2.AddItem(kind.word);
        lists.NeueGebaeude4.AddItem(language.*kind.name);
    }
}

// Removes at most one wish per call, so two standing Bauernhof lots use up two of the four
// Bauernhof wishes. Both lists lose the same position to stay paired. Later wishes move up into
// the checked range: after five land removals the 15 wishes left can all be reached, so the list
// can run empty.
void crossOff(const std::string& name, WorkList& words, WorkList& names, int checked) {
    for (int pos = 0; pos < checked; ++pos)
        if (names.List(pos) == name) {
            names.RemoveItem(pos);
            words.RemoveItem(pos);
            return;
        }
}

// Takes the first wish left, or draws from the given kinds once the list is empty. The lot stores
// the name in the loaded language, which is what crossOff compares on later turns, while the view
// gets the kind word, which is the same in every language.
template <size_t N>
void buildOn(int lot, const WorkList& words, const WorkList& names,
             const std::array<Kind, N>& any) {
    std::string word = words.List(0);
    std::string name = names.List(0);
    if (word.empty()) {
        const Kind& drawn = any[static_cast<size_t>(randomIndex(static_cast<int>(N)))];
        word = drawn.word;
        name = Language().*drawn.name;
    }
    // The table is written first and does not depend on a view being set, so the lot counts as
    // built even where nothing is drawn.
    Bauplatz& target = Bauplaetze[lot];
    target.Gebaeudename = name;
    target.Variante = 0;
    target.Stufe = 1;
    target.Zustand = 2;
    if (view())
        view()->CreateBuilding(lot, LowerCase(word));
}

// Goes through all lots before building, because the first open wish is known only after each of
// the player's buildings has been crossed off. Counting down leaves the lowest-numbered empty lot
// of each sort in landLot and waterLot; 0 means there is none.
void build(int p, ComputerLists& lists) {
    fillWishes(lists);
    const std::string& empty = Language().L_BUILD_LEER;
    int landLot = 0;
    int waterLot = 0;
    for (int lot = BauplatzCount; lot >= 1; --lot) {
        const Bauplatz& each = Bauplaetze[lot];
        if (each.Besitzer != p)
            continue;
        if (each.Land) {
            crossOff(each.Gebaeudename, lists.NeueGebaeude, lists.NeueGebaeude3, LandWishesChecked);
            if (each.Gebaeudename == empty)
                landLot = lot;
        } else {
            crossOff(each.Gebaeudename, lists.NeueGebaeude2, lists.NeueGebaeude4,
                     WaterWishesChecked);
            if (each.Gebaeudename == empty)
                waterLot = lot;
        }
    }
    // Water comes first: with an empty lot of both sorts, the land lot has to wait for a later
    // turn.
    if (waterLot != 0)
        buildOn(waterLot, lists.NeueGebaeude2, lists.NeueGebaeude4, GebaeudeWasser);
    else if (landLot != 0)
        buildOn(landLot, lists.NeueGebaeude, lists.NeueGebaeude3, GebaeudeLand);
}

// Does nothing on turns 3, 6, 9 and so on. On the others the player's lowest-numbered lot below
// level 3 is passed to the view, and the return keeps it to one a turn.
void upgrade(int p) {
    if (GameState().currentTurn % 3 == 0)
        return;
    for (int lot = 1; lot <= BauplatzCount; ++lot)
        if (Bauplaetze[lot].Besitzer == p && Bauplaetze[lot].Stufe < 3) {
            if (view())
                view()->UpgradeBuilding(lot, p);
            return;
        }
}

void raiseStage(int p) {
    const int32_t value = ShareHistory(p, 12);
    // The bounds are strict and tested from the top: 6500 gives stage 3 and 6501 gives 4, while
    // 4000 or less gives 0, which never exceeds the stage already held.
    const uint8_t stage = value > 6500 ? 4 : value > 5000 ? 3 : value > 4000 ? 2 : 0;
    clsGameState& state = GameState();
    const auto player = static_cast<uint8_t>(p);
    // Entry 12 moves on once the history shifts; the stage it gave stays.
    if (stage > state.GetWinPart(player))
        state.SetWinPart(player, stage);
}

} // namespace

std::string AITURN(int p, ComputerLists& lists) {
    int moves = 0;
    // Player 2 with a win part of 0 gets 4 moves, player 4 with a win part of 4 gets 10. If the
    // count fails, moves stays 0 and the turn goes on with building.
    skippable("counting the moves",
              [&] { moves = GameState().GetWinPart(static_cast<uint8_t>(p)) + p + 2; });
    for (int move = 0; move < moves; ++move)
        skippable("a move", [&] { moveUnit(p, lists); });
    skippable("building", [&] { build(p, lists); });
    skippable("upgrading", [&] { upgrade(p); });
    skippable("the stage", [&] { raiseStage(p); });
    TurnReportMessage report;
    skippable("reading the board", [&] { report.Board = CaptureBoardState(); });
    report.Sender = static_cast<uint8_t>(std::clamp(p, 2, 4));
    report.Computer = true;
    return WriteTurnReportMessage(report);
}

} // namespace torvane
