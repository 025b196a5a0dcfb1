#include "SeamRecorders.h"

#include "Board.h"
#include "Shared.h"

namespace torvane::test {

namespace {

// The name is a pointer to member, not a text, so the table stays right when a test changes the
// language texts later.
struct KindWord {
    const char* word;
    uint8_t typ;
    std::string clsLanguage::*name;
};

// Words are compared exactly, case and umlauts included: "saegewerk" matches, "sägewerk" does not.
const KindWord kKinds[] = {
    {"wohnhaus", TypWohnhaus, &clsLanguage::L_BUILD_WOHNHAUS},
    {"bank", TypBank, &clsLanguage::L_BUILD_BANK},
    {"börse", TypBoerse, &clsLanguage::L_BUILD_BOERSE},
    {"solarzelle", TypSolarzelle, &clsLanguage::L_BUILD_SOLARZELLE},
    {"saegewerk", TypSaegewerk, &clsLanguage::L_BUILD_SAEGEWERK},
    {"importfirma", TypImportfirma, &clsLanguage::L_BUILD_IMPORTFIRMA},
    {"bauernhof", TypBauernhof, &clsLanguage::L_BUILD_BAUERNHOF},
    {"autohaus", TypAutohaus, &clsLanguage::L_BUILD_AUTOHAUS},
    {"ölplattform", TypOelplattform, &clsLanguage::L_BUILD_OELPLATTFORM},
    {"hotel", TypHotel, &clsLanguage::L_BUILD_HOTEL},
    {"docks", TypDocks, &clsLanguage::L_BUILD_DOCKS},
    {"helipad", TypHelipad, &clsLanguage::L_BUILD_HELIPAD},
};

} // namespace

PlainPlayerStocks::PlainPlayerStocks() : previous_(SetPlayerStocks(this)) {}
PlainPlayerStocks::~PlainPlayerStocks() { SetPlayerStocks(previous_); }

bool PlainPlayerStocks::HasPanel(int player) const {
    // The range test guards the index: present has five entries, and entry 0 stands unused.
    return player >= 1 && player <= 4 && present[player];
}

int64_t PlainPlayerStocks::ReadStock(int player, StockLabel label) const {
    // Looking up with find keeps this const and adds no entry; a label never written reads as 0.
    auto found = values.find({player, label});
    return found == values.end() ? 0 : found->second;
}

void PlainPlayerStocks::WriteStock(int player, StockLabel label, int64_t value) {
    values[{player, label}] = value;
}

ViewRecorder::ViewRecorder(bool applyBoardEffects)
    : applyBoardEffects_(applyBoardEffects), previous_(SetViewServices(this)) {}
ViewRecorder::~ViewRecorder() { SetViewServices(previous_); }

void ViewRecorder::StartEngine() {
    calls.push_back("StartEngine");
    running = true;
}

void ViewRecorder::UpdateSettings(bool QuickCount) {
    calls.push_back(QuickCount ? "UpdateSettings True" : "UpdateSettings False");
}

void ViewRecorder::SendUnit(int Kreuzung, int Spieler) {
    calls.push_back("SendUnit " + std::to_string(Kreuzung) + " " + std::to_string(Spieler));
}

void ViewRecorder::CreateBuilding(int Nummer, const std::string& Typ) {
    calls.push_back("CreateBuilding " + std::to_string(Nummer) + " " + Typ);
    // Set before the early return, so the latency and the closed menu show even without board
    // effects or with a bad number.
    latency = 20;
    buildMenuActive = false;
    if (!applyBoardEffects_ || Nummer < 1 || Nummer > BauplatzCount) return;
    for (const KindWord& kind : kKinds) {
        if (Typ != kind.word) continue;
        Bauplatz& lot = Bauplaetze[Nummer];
        lot.Typ = kind.typ;
        // Applies the row's member pointer to the current language: "bank" reads L_BUILD_BANK at
        // this moment. A word without a row leaves the lot untouched.
        lot.Gebaeudename = Language().*kind.name;
        lot.Zustand = 2;
        if (kind.typ == TypWohnhaus) lot.Variante = 1;
    }
}

void ViewRecorder::UpgradeBuilding(int Nummer, int SpNummer) {
    calls.push_back("UpgradeBuilding " + std::to_string(Nummer) + " " + std::to_string(SpNummer));
    latency = 30;
    if (!applyBoardEffects_) return;
    // Number 255 means the win part of player SpNummer rather than a lot. Its stage stops at 4: 3
    // becomes 4, and 4 stays.
    if (Nummer == 255 && SpNummer >= 1 && SpNummer <= 4) {
        uint8_t stage = GameState().GetWinPart(SpNummer);
        // The number's range is tested before Bauplaetze is indexed. Empty lots and import firms
        // never rise, and others stop at Stufe 3.
        if (stage < 4) GameState().SetWinPart(SpNummer, stage + 1);
    } else if (Nummer >= 1 && Nummer <= BauplatzCount && Bauplaetze[Nummer].Typ != TypLeer &&
               Bauplaetze[Nummer].Typ != TypImportfirma && Bauplaetze[Nummer].Stufe < 3) {
        ++Bauplaetze[Nummer].Stufe;
    }
}

void ViewRecorder::EndView() {
    calls.push_back("EndView");
    running = false;
}

namespace {
const char* PanelName(Panel panel) {
    switch (panel) {
    case Panel::BuildMenu: return "frmBuildMenu";
    case Panel::BuildMenu2: return "frmBuildMenu2";
    case Panel::Create: return "frmCreate";
    case Panel::GebaeudeInfo: return "frmGebaeudeInfo";
    case Panel::QuickInfo: return "frmQuickInfo";
    }
    // Reached only by a value outside the cases; without a default, compilers can warn when a new
    // Panel is not named here.
    return "?";
}
} // namespace

PanelRecorder::PanelRecorder() : previous_(SetPanelServices(this)) {}
PanelRecorder::~PanelRecorder() { SetPanelServices(previous_); }

void PanelRecorder::ShowBuildMenu(int Spielernummer, int Gebaeudenummer) {
    calls.push_back("ShowBuildMenu " + std::to_string(Spielernummer) + " " +
                    std::to_string(Gebaeudenummer));
}

// Building first, then player, the reverse of ShowBuildMenu; the recorded text keeps each method's
// own order.
void PanelRecorder::InitializeMenu(int Gebaeudenummer, int Spielernummer) {
    calls.push_back("InitializeMenu " + std::to_string(Gebaeudenummer) + " " +
                    std::to_string(Spielernummer));
}

void PanelRecorder::CreatePanel(Panel panel) { calls.push_back(std::string("Create ") + PanelName(panel)); }
void PanelRecorder::HidePanel(Panel panel) { calls.push_back(std::string("Hide ") + PanelName(panel)); }

void PanelRecorder::ShowQuickInfo(int left, int top) {
    calls.push_back("ShowQuickInfo " + std::to_string(left) + " " + std::to_string(top));
}

// The colour is recorded in decimal: 5 units with 0xFF give "SetQuickInfo 5 255".
void PanelRecorder::SetQuickInfo(int64_t units, uint32_t ownerColor) {
    calls.push_back("SetQuickInfo " + std::to_string(units) + " " + std::to_string(ownerColor));
}

PlainLobby::PlainLobby() : previous_(SetLobbyServices(this)) {}
PlainLobby::~PlainLobby() { SetLobbyServices(previous_); }

// Indexes outside 0 to 8 read as empty here and are dropped by the setters, with no entry in
// calls.
std::string PlainLobby::TextOpt(int index) const {
    return index >= 0 && index < 9 ? textOpt[index] : std::string();
}

void PlainLobby::SetTextOpt(int index, const std::string& text) {
    if (index >= 0 && index < 9) textOpt[index] = text;
}

void PlainLobby::SetConnected(int slot, bool joined) {
    // Slots count from 1, so connected[0] stays false unless a test sets it.
    if (slot >= 1 && slot <= 3) connected[slot] = joined;
}

void PlainLobby::SlotFilled(int slot) { calls.push_back("SlotFilled " + std::to_string(slot)); }

void PlainLobby::SetClientTextOpt(int index, const std::string& text) {
    if (index >= 0 && index < 9) clientTextOpt[index] = text;
}

void PlainLobby::StartGame() { calls.push_back("StartGame"); }

LifecycleRecorder::LifecycleRecorder() : previous_(SetGameLifecycle(this)) {}
LifecycleRecorder::~LifecycleRecorder() { SetGameLifecycle(previous_); }

} // namespace torvane::test
