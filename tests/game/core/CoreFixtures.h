#pragma once

// Shared set-up for the rules' tests: a language with distinct building texts and a
// board as a fresh program has it.

#include "Board.h"
#include "BoardObserver.h"
#include "NewGame.h"
#include "Random.h"
#include "Ressourcen.h"
#include "Shared.h"
#include "TestLanguage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace torvane {
inline void PrintTo(const Ressourcen& r, std::ostream* os) {
    *os << "{" << r.Geld << ", " << r.Energie << ", " << r.Holz << ", " << r.Nahrung << ", "
        << r.Aktienpunkte << "}";
}
} // namespace torvane

namespace torvane::test {

inline void UseTestLanguage() {
    UseBuildingTexts();
}

// A fresh run's board with the new game's lots set up, and no window attached.
class RulesTest : public testing::Test {
protected:
    void SetUp() override {
        ResetForNewGame();
        UseTestLanguage();
        GameSettings().Player3_PlayerType = 0;
        GameSettings().Player4_PlayerType = 0;
        InitBauplaetze();
        SetBoardObserver(nullptr);
    }
    void TearDown() override { SetBoardObserver(nullptr); }

    // Puts a building on a lot as the build confirmation does.
    static void build(int lot, uint8_t typ, uint8_t owner, uint8_t stufe = 1) {
        Bauplatz& platz = Bauplaetze[lot];
        platz.Typ = typ;
        platz.Gebaeudename = GebaeudenameOf(Language(), typ);
        platz.Besitzer = owner;
        platz.Stufe = stufe;
        platz.Zustand = typ == TypLeer ? 0 : 2;
    }
    // Removes the preset buildings so a test starts from empty, neutral lots.
    static void emptyAllLots() {
        for (int lot = 1; lot <= BauplatzCount; ++lot)
            build(lot, TypLeer, 0, 1);
    }
};

// Every window call the rules make, in order.
class RecordingObserver : public BoardObserver {
public:
    struct Call {
        std::string what;
        int a, b;
        friend bool operator==(const Call&, const Call&) = default;
    };
    void SetGebaeudeFarbe(uint8_t lot, uint8_t owner) override {
        if (failAtLot == lot)
            throw std::runtime_error("window gone");
        calls.push_back({"farbe", lot, owner});
    }
    void SetImportfirm(uint8_t player, uint8_t lot) override {
        calls.push_back({"importfirm", player, lot});
    }
    void SetImportfirmaVisible(bool visible) override { calls.push_back({"visible", visible, 0}); }

    std::vector<Call> calls;
    int failAtLot = -1;
};

// Hands out the given values, in order; runs dry with an error.
class SequenceRandom : public RandomSource {
public:
    explicit SequenceRandom(std::vector<float> values) : values_(values.begin(), values.end()) {}
    float Next() override {
        if (values_.empty())
            throw std::logic_error("random sequence used up");
        float value = values_.front();
        values_.pop_front();
        ++drawn;
        return value;
    }
    size_t left() const { return values_.size(); }
    int drawn = 0;

private:
    std::deque<float> values_;
};

} // namespace torvane::test
