/*
 * Derives lot owners from the crossroads around them and passes colours to one registered
 * observer. The update without arguments feeds the global tables and that observer into the
 * overload taking tables, while ShowBauplatzBesitzer repaints from the stored owners and derives
 * nothing.
 */
#include "Ownership.h"

#include "BoardGeometry.h"
#include "BoardObserver.h"

namespace torvane {

namespace {
// Not owned here; null means that no markers are coloured.
BoardObserver* registeredObserver = nullptr;
}

BoardObserver* SetBoardObserver(BoardObserver* observer) {
    BoardObserver* previous = registeredObserver;
    registeredObserver = observer;
    return previous;
}

BoardObserver* GetBoardObserver() {
    return registeredObserver;
}

void UpdateGebaeudeBesitzer() {
    UpdateGebaeudeBesitzer(Kreuzungen, Bauplaetze, GetBoardObserver());
}

void UpdateGebaeudeBesitzer(const KreuzungTable& kreuzungen, BauplatzTable& bauplaetze,
                            BoardObserver* observer) {
    for (int lot = 1; lot <= BauplatzCount; ++lot) {
        auto corners = GetBauplatzKreuzungen(static_cast<uint8_t>(lot));
        // The first corner is the reference: corners owned 2, 2, 2 give the lot to 2, while 2, 2,
        // 0 leave it as it was.
        uint8_t owner = kreuzungen[corners[0]].Besitzer;
        bool agree = true;
        for (uint8_t kreuzung : corners)
            agree = agree && kreuzungen[kreuzung].Besitzer == owner;
        if (!agree)
            continue;
        bauplaetze[lot].Besitzer = owner;
        // A failing window call stops here; the lots before keep their new owners.
        if (observer)
            observer->SetGebaeudeFarbe(static_cast<uint8_t>(lot), owner);
    }
}

void ShowBauplatzBesitzer() {
    BoardObserver* observer = GetBoardObserver();
    if (!observer)
        return;
    for (int lot = 1; lot <= BauplatzCount; ++lot)
        observer->SetGebaeudeFarbe(static_cast<uint8_t>(lot), Bauplaetze[lot].Besitzer);
}

} // namespace torvane
