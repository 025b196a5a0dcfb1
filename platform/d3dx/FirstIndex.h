#pragma once

// Keys to the value of their first insertion, as unordered_map::emplace keeps them, in one
// open-addressed array: mesh building inserts a key per vertex or edge, and a node each
// cost more than the rest of the work.
#include <cstdint>
#include <functional>
#include <vector>

namespace d3dx {

template <class Key, class Hash, class Equal = std::equal_to<Key>>
class FirstIndex {
public:
    static constexpr uint32_t kNone = UINT32_MAX; // never stored as a value

    explicit FirstIndex(size_t expected) { resize(expected); }

    // The value stored for key, storing value first if the key is new.
    uint32_t Emplace(const Key& key, uint32_t value) {
        if (2 * (used_ + 1) > slots_.size())
            resize(2 * used_ + 2);
        Slot& s = slots_[probe(key)];
        if (s.Value == kNone) {
            s = {key, value};
            ++used_;
        }
        return s.Value;
    }

    // The value stored for key, or kNone.
    uint32_t Find(const Key& key) const { return slots_[probe(key)].Value; }

private:
    struct Slot {
        Key K{};
        uint32_t Value = kNone;
    };

    // The key's slot, or the empty slot where it would go.
    size_t probe(const Key& key) const {
        size_t mask = slots_.size() - 1;
        size_t i = size_t((uint64_t(Hash{}(key)) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
        while (slots_[i].Value != kNone && !Equal{}(slots_[i].K, key))
            i = (i + 1) & mask;
        return i;
    }

    void resize(size_t expected) {
        size_t capacity = 16;
        while (capacity < 2 * expected)
            capacity *= 2;
        std::vector<Slot> old(capacity);
        old.swap(slots_);
        for (const Slot& s : old)
            if (s.Value != kNone)
                slots_[probe(s.K)] = s;
    }

    std::vector<Slot> slots_;
    size_t used_ = 0;
};

} // namespace d3dx
