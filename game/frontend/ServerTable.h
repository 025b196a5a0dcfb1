#pragma once

// The games a search found: 50 entries of four texts, shown ten at a time from the
// scroll bar's value on. Entries marked "0.0.0.0" are unused and never shown.

#include "DiscoveryMessages.h"

#include <vector>

namespace torvane {

class ServerTable {
public:
    static constexpr int VisibleRows = 10;

    void Clear() { entries_ = {}; }
    void Assign(const ServerListReply& reply) { entries_ = reply; }
    // Into the first empty entry; false when all 50 are taken.
    bool Add(const ServerRow& row);
    const ServerRow& Entry(int number) const {
        return entries_.at(static_cast<size_t>(number - 1));
    }

    // The number of the first entry without an address; 51 when all hold one.
    int FirstEmpty() const;
    int ScrollMax() const;
    // Entries first to first + 9 as rows, unused ones left out, empty ones blank.
    std::vector<ServerRow> Rows(int first) const;

private:
    ServerListReply entries_{};
};

// The addresses a scan probes, in order: base.first to base.last, where base is the
// first three numbers of a dotted address ("192.168.0.17" gives "192.168.0").
std::string ScanBaseOf(const std::string& address);

} // namespace torvane
