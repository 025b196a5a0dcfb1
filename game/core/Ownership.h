#pragma once

#include "Board.h"

namespace torvane {

class BoardObserver;

// Every lot whose crossroads all have one owner takes that owner (all neutral makes
// it neutral) and its marker is recoloured; a lot with mixed crossroads keeps its
// owner and colour. Runs after every crossroads recolour.
void UpdateGebaeudeBesitzer();

// The same on given tables, telling the given observer (may be null).
void UpdateGebaeudeBesitzer(const KreuzungTable& kreuzungen, BauplatzTable& bauplaetze,
                            BoardObserver* observer);

// Colours every lot's marker by the owner the table holds. The rule above leaves
// the markers of lots with mixed crossroads alone, so when the whole table is
// written at once (a new game, a load, a received board) their markers would keep
// owners the table no longer has.
void ShowBauplatzBesitzer();

} // namespace torvane
