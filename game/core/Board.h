#pragma once

// The board's state: one record per crossroads and per building lot, held in two
// tables that the whole program reads and writes field by field.

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace torvane {

class clsLanguage;

constexpr int KreuzungCount = 131; // 1-95 land, 96-131 water
constexpr int LandKreuzungen = 95;
constexpr int BauplatzCount = 92; // 1-76 land, 77-92 water
constexpr int LandBauplaetze = 76;

struct Kreuzung {
    uint8_t Besitzer = 0;  // player 1-4, 0 nobody
    uint8_t Einheiten = 0; // soldiers on land, ships on water; 0-99 in play
    bool Land = false;
};

struct Bauplatz {
    uint8_t Besitzer = 0;
    std::string Gebaeudename; // the kind's L_BUILD_ text in the loaded language
    uint8_t Variante = 0;     // house model 1-4; 0 while none is chosen
    uint8_t Stufe = 0;        // level 1-3; 1 on an empty lot
    uint8_t Zustand = 0;      // 2 while a building stands, else 0
    bool Land = false;
    uint8_t Typ = 0; // kind code, see GebaeudeTyp
};

// Building kind codes as they travel in the board text.
enum GebaeudeTyp : uint8_t {
    TypLeer = 0,
    TypWohnhaus = 1,
    TypBank = 2,
    TypBoerse = 3,
    TypSolarzelle = 4,
    TypSaegewerk = 5,
    TypImportfirma = 6,
    TypBauernhof = 7,
    TypAutohaus = 8,
    TypOelplattform = 9,
    TypHotel = 10,
    TypDocks = 11,
    TypHelipad = 12,
    TypKraftwerk = 13, // only on the preset lots 1, 10, 59, 68
};

// A fixed table of rows 0..N-1; a row outside it throws std::out_of_range.
template <class Row, size_t N> class BoardTable {
public:
    Row& operator[](size_t row) { return rows_[checked(row)]; }
    const Row& operator[](size_t row) const { return rows_[checked(row)]; }
    static constexpr size_t size() { return N; }
    void clear() { rows_.fill(Row{}); }

private:
    static size_t checked(size_t row) {
        if (row >= N)
            throw std::out_of_range("board row out of range");
        return row;
    }
    std::array<Row, N> rows_{};
};

// Row 0 stands for "no crossroads": the neighbour look-ups give 0 for a missing
// neighbour and callers read row 0 like any other, so nothing writes it.
using KreuzungTable = BoardTable<Kreuzung, 132>;
// Rows 1-92 are the lots; 0 and 93-255 stay empty (255 is the headquarters' number).
using BauplatzTable = BoardTable<Bauplatz, 256>;

extern KreuzungTable Kreuzungen;
extern BauplatzTable Bauplaetze;

bool IsLandBauplatz(int lot);
bool IsLandKreuzung(int kreuzung);

// Whether a kind code may stand on a lot: land kinds on land lots, water kinds on
// water lots, the power station only where the new game puts it, empty anywhere.
bool TypFitsBauplatz(uint8_t typ, int lot);

// The L_BUILD_ text that names a kind in the given language; empty text for an unknown code.
const std::string& GebaeudenameOf(const clsLanguage& language, uint8_t typ);

// Sets up the lots of a new game: all neutral at level 1, the 24 preset buildings
// named in the loaded language, land and water flags. Leaves Variante and the
// crossroads alone.
void InitBauplaetze();

// Both tables back to the state of a fresh program: every field zero, names empty.
void ClearBoard();

} // namespace torvane
