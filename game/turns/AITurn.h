#pragma once

// A computer player's whole turn on the host's tables: unit moves onto the
// frontier, at most one building, at most one upgrade, its headquarters stage
// from its share value, and its turn report. It pays nothing and never wins.

#include <string>
#include <string_view>
#include <vector>

namespace torvane {

// A hidden, unsorted list box: items keep the order they were added in; reading
// a position at or past the end gives an empty text, removing one does nothing.
class WorkList {
public:
    void Clear() { items_.clear(); }
    void AddItem(std::string_view item) { items_.emplace_back(item); }
    void RemoveItem(int index);
    int ListCount() const { return static_cast<int>(items_.size()); }
    std::string List(int index) const;

private:
    std::vector<std::string> items_;
};

// The working lists of one computer player.
struct ComputerLists {
    WorkList NeueKreuzungen;
    WorkList Prioritaetenkreuzungen;
    WorkList NeueGebaeude;  // land wishes: kind words
    WorkList NeueGebaeude2; // water wishes: kind words
    WorkList NeueGebaeude3; // land wishes: names in the loaded language
    WorkList NeueGebaeude4; // water wishes: names in the loaded language
};

// Plays player p's (2..4) turn and returns its turn report, ready to send. A step
// that fails is logged and skipped; the report comes in every case.
std::string AITURN(int p, ComputerLists& lists);

} // namespace torvane
