/*
 * Keeps the found games in a fixed array and hands out ten-row windows of it for scrolling. Entry
 * numbers count from 1, array indexes from 0, and an empty Address marks a free place.
 */
#include "ServerTable.h"

namespace torvane {

bool ServerTable::Add(const ServerRow& row) {
    const int free = FirstEmpty();
    if (free > static_cast<int>(ServerListEntries))
        return false;
    entries_[static_cast<size_t>(free - 1)] = row;
    return true;
}

int ServerTable::FirstEmpty() const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].Address.empty())
            return static_cast<int>(i) + 1;
    return static_cast<int>(entries_.size()) + 1;
}

int ServerTable::ScrollMax() const {
    const int k = FirstEmpty();
    // With 25 entries taken the first empty one is 26, so the maximum is 16 and the last window
    // shows 16 to 25.
    return k > VisibleRows ? k - VisibleRows : 1;
}

std::vector<ServerRow> ServerTable::Rows(int first) const {
    std::vector<ServerRow> rows;
    for (int number = first;
         number < first + VisibleRows && number <= static_cast<int>(ServerListEntries); ++number) {
        // Numbers below 1 use up window places: from -2 only entries 1 to 7 come out.
        if (number < 1)
            continue;
        const ServerRow& entry = Entry(number);
        if (entry.Address != UnusedAddress)
            rows.push_back(entry);
    }
    return rows;
}

std::string ScanBaseOf(const std::string& address) {
    const size_t third = address.rfind('.');
    return third == std::string::npos ? std::string() : address.substr(0, third);
}

} // namespace torvane
