// The board's changes in 3D: buildings, upgrades, unit moves, crossroads colours
// and the refresh after a board arrives.

#include "frmENGINE.h"

#include "Board.h"
#include "BoardGeometry.h"
#include "BoardObserver.h"
#include "BuildingKinds.h"
#include "BuildingScales.h"
#include "MediaPaths.h"
#include "Ownership.h"
#include "PanelServices.h"
#include "PlayerStocks.h"
#include "Random.h"
#include "Shared.h"

#include <array>

namespace torvane {

namespace {

// The cap is tested only when a player adds to a crossroads already held. Moving against another
// owner lowers the count and taking an empty one starts at 1, so neither can pass it.
constexpr int MaxUnits = 99;

void SetScale(engine::Mesh& mesh, const EngineVector& scale) { mesh.SetScale(scale.x, scale.y, scale.z); }

// With Rnd below 1 the cast gives 0 to 3 and the result 1 to 4: 0.6 * 4 = 2.4 becomes 2, then 3.
// The result is never 0, which UpdateSettings reads as "no variant drawn yet".
uint8_t DrawVariant() { return static_cast<uint8_t>(static_cast<int>(Rnd() * 4) + 1); }

// Player 1 counts as human whatever its type says. Players of type 2 move in SendUnit without
// their stocks being checked or charged.
bool IsHuman(int player) { return player == 1 || GameSettings().PlayerType(player) != 2; }

void ColourLot(int lot, int player) {
    if (BoardObserver* observer = GetBoardObserver()) observer->SetGebaeudeFarbe(lot, player);
}

} // namespace

// The lot number is not checked here, so callers must keep it within 1 to BauplatzCount. A model
// that fails to load leaves the mesh empty, and the caller's table entry goes on as if it were
// shown.
void frmENGINE::LoadLotModel(int lot, uint8_t typ, uint8_t level, uint8_t variante) {
    LoadModel(*lots_[lot], media::BuildingModel(typ, level, variante));
}

// No stock is read or written here, so any price has to be settled by the caller. The colour comes
// from the player whose turn it is, not from the lot's owner in the table.
void frmENGINE::CreateBuilding(int Nummer, const std::string& Typ) {
    if (!running_ || Nummer < 1 || Nummer > BauplatzCount) return;
    Bauplatz& lot = Bauplaetze[Nummer];
    if (const BuildingKind* kind = KindOfWord(Typ)) {
        const uint8_t typ = kind->Typ;
        uint8_t variant = lot.Variante;
        if (typ == TypWohnhaus) variant = DrawVariant();
        LoadLotModel(Nummer, typ, 1, variant);
        SetScale(*lots_[Nummer], BuildScale(typ));
        if (typ == TypWohnhaus) lot.Variante = variant;
        // At level 3 this type is out of UpgradeBuilding's reach, which raises only levels 1 and
        // 2.
        if (typ == TypImportfirma) lot.Stufe = 3;
        lot.Typ = typ;
        lot.Gebaeudename = Language().*kind->name;
    }
    ColourLot(Nummer, GameState().currentPlayer);
    lot.Zustand = 2;
    buildMenuActive_ = false;
    // PickFrame takes one off per pass and accepts no click until 0 is reached, so 20 blocks
    // clicks for roughly 320 ms at 16 ms a pass.
    clickLatency_ = 20;
}

// Nummer is either a lot or 255, which stands for the headquarters of SpNummer. A lot's kind is
// found through its building name in the current language, not through Typ, so Gebaeudename must
// be filled in and match Language().
void frmENGINE::UpgradeBuilding(int Nummer, int SpNummer) {
    if (!running_) return;
    const bool lotOnBoard = Nummer >= 1 && Nummer <= BauplatzCount;
    const auto typ = lotOnBoard ? KindOfName(Language(), Bauplaetze[Nummer].Gebaeudename) : std::nullopt;
    if (typ) {
        Bauplatz& lot = Bauplaetze[Nummer];
        // Level 3 is the top: the model stays and the level does not pass it.
        if (lot.Stufe == 1 || lot.Stufe == 2) {
            // The model is loaded for the level to come and the table follows: a lot at level 1
            // loads model 2 and then becomes level 2.
            LoadLotModel(Nummer, *typ, lot.Stufe + 1, lot.Variante);
            // Without a scale for this kind and variant the mesh keeps the one it has.
            if (auto scale = UpgradeScale(*typ, lot.Variante)) SetScale(*lots_[Nummer], *scale);
            ++lot.Stufe;
        }
    } else if (Nummer == 255 && SpNummer >= 1 && SpNummer <= 4) {
        const uint8_t stage = GameState().GetWinPart(SpNummer);
        // Stage 4 is the last. At stage 3 the model, the stored stage and the bar all go to 4; at
        // 4 nothing moves.
        if (stage < 4) {
            LoadModel(*headquarters_[SpNummer], media::HeadquartersModel(stage + 1));
            SetScale(*headquarters_[SpNummer], scales::Small);
            GameState().SetWinPart(SpNummer, stage + 1);
            if (BoardObserver* observer = GetBoardObserver()) observer->SetStageBar(SpNummer, stage + 1);
        }
    }
    ColourLot(Nummer, SpNummer);
    clickLatency_ = 30;
}

// Each call moves one unit. On a crossroads another player holds with 2 units, the first call
// leaves 1, the second leaves 0 with the old owner still in place, and only the third takes it
// with 1 unit.
void frmENGINE::SendUnit(int GewaehlteKreuzung, int Spieler) {
    if (!running_ || GewaehlteKreuzung < 1 || GewaehlteKreuzung > KreuzungCount || Spieler < 1 || Spieler > 4) return;
    const auto k = static_cast<uint8_t>(GewaehlteKreuzung);
    // The player must hold the target itself or a direct neighbour along X or Z; a diagonal
    // neighbour does not count.
    const bool reach = Kreuzungen[k].Besitzer == Spieler || Kreuzungen[GetKreuzungXMinus(k)].Besitzer == Spieler ||
                       Kreuzungen[GetKreuzungXPlus(k)].Besitzer == Spieler ||
                       Kreuzungen[GetKreuzungZPlus(k)].Besitzer == Spieler ||
                       Kreuzungen[GetKreuzungZMinus(k)].Besitzer == Spieler;
    if (!reach) return;
    Kreuzung& target = Kreuzungen[k];
    const StockLabel reserve = target.Land ? StockLabel::UNITS1 : StockLabel::UNITS2;
    const bool human = IsHuman(Spieler);
    // Both stocks are tested before the board changes, so a refused move leaves everything as it
    // was and the subtractions below never start from 0.
    if (human && (ReadStock(Spieler, StockLabel::STILLMOVABLE) == 0 || ReadStock(Spieler, reserve) == 0)) return;
    // A full own crossroads takes no more: the board text holds two digits.
    if (target.Besitzer == Spieler && target.Einheiten >= MaxUnits) return;

    if (target.Besitzer == Spieler) {
        ++target.Einheiten;
    } else if (target.Einheiten > 0) {
        --target.Einheiten;
    } else {
        // The owner must be in the table before SetKreuzungFarbe runs, because that call also
        // works out the lot owners again from the crossroads.
        target.Einheiten = 1;
        target.Besitzer = Spieler;
        try {
            SetKreuzungFarbe(k, Spieler);
        } catch (const std::exception&) {
            // The move stands even when its colour could not be shown.
        }
    }
    if (human) {
        // One unit leaves the reserve that fits the target, land or not, and one move passes from
        // still movable to already moved.
        WriteStock(Spieler, reserve, ReadStock(Spieler, reserve) - 1);
        WriteStock(Spieler, StockLabel::ALREADYMOVED, ReadStock(Spieler, StockLabel::ALREADYMOVED) + 1);
        WriteStock(Spieler, StockLabel::STILLMOVABLE, ReadStock(Spieler, StockLabel::STILLMOVABLE) - 1);
    }
    clickLatency_ = 20;
    CountUnitsOnField();
    if (PanelServices* panels = GetPanelServices()) panels->ShowQuickInfo(pointer_.x() + 123, pointer_.y() + 80);
}

// Only the texture changes; lot owners are left alone, so UpdateSettings can repaint every
// crossroads and derive the owners once. Owner 0 is valid and means grey, while numbers out of
// range are ignored.
void frmENGINE::RecolourCrossroads(int GK, int owner) {
    if (owner < 0 || owner > 4 || GK < 1 || GK > KreuzungCount) return;
    crossroads_[GK]->SetTexture(engine_->Globals().GetTextureIndex(OwnerTexture(owner)), -1);
}

// This does not write Besitzer. The caller sets it first, or the lot owners are derived from the
// old holder.
void frmENGINE::SetKreuzungFarbe(int GK, int Spielernummer) {
    if (!running_) return;
    RecolourCrossroads(GK, Spielernummer);
    UpdateGebaeudeBesitzer();
}

// The in-game window's unit counters follow the board: at the start, after every
// move and at every refresh, not only when a refresh comes.
void frmENGINE::CountUnitsOnField() {
    BoardObserver* observer = GetBoardObserver();
    if (!observer) return;
    // Slot 0 stays unused and units without an owner are not counted. A player with none is still
    // reported as 0, so an old figure does not linger.
    std::array<int, 5> units{};
    for (int c = 1; c <= KreuzungCount; ++c) {
        const Kreuzung& k = Kreuzungen[c];
        if (k.Besitzer >= 1 && k.Besitzer <= 4) units[k.Besitzer] += k.Einheiten;
    }
    for (int player = 1; player <= 4; ++player) observer->SetUnitsOnField(player, units[player]);
}

// With QuickCount only colours, owners and unit counters are refreshed. Without it every building
// and headquarters model is loaded again from the tables, as a newly arrived board needs.
void frmENGINE::UpdateSettings(bool QuickCount) {
    if (!running_) return;
    for (int c = 1; c <= KreuzungCount; ++c) RecolourCrossroads(c, Kreuzungen[c].Besitzer);
    // The lot owners follow the crossroads once, after all are recoloured; lots
    // whose crossroads are mixed keep the owner the table was given. Every marker
    // is then painted once from the table.
    UpdateGebaeudeBesitzer(Kreuzungen, Bauplaetze, nullptr);
    ShowBauplatzBesitzer();
    CountUnitsOnField();
    if (QuickCount) return;
    BoardObserver* observer = GetBoardObserver();

    for (int b = 1; b <= BauplatzCount; ++b) {
        Bauplatz& lot = Bauplaetze[b];
        if (lot.Typ < TypWohnhaus || lot.Typ > TypKraftwerk) {
            // An empty lot shows nothing, also after a loaded game emptied it.
            if (lot.Typ == TypLeer) LoadModel(*lots_[b], "");
            continue;
        }
        // The name is written again in the current language because UpgradeBuilding recognises the
        // building by it.
        lot.Gebaeudename = GebaeudenameOf(Language(), lot.Typ);
        // A house draws its variant only while it has none, so later refreshes keep its look.
        if (lot.Typ == TypWohnhaus && lot.Variante == 0) lot.Variante = DrawVariant();
        // Set before the load below, which picks the model by level.
        if (lot.Typ == TypImportfirma) lot.Stufe = 3;
        LoadLotModel(b, lot.Typ, lot.Stufe, lot.Variante);
        if (auto scale = RefreshScale(lot.Typ, lot.Variante, lot.Stufe)) SetScale(*lots_[b], *scale);
        lot.Zustand = 2;
    }
    for (int player = 1; player <= 4; ++player) {
        const uint8_t stage = GameState().GetWinPart(player);
        // An absent player's headquarters stays empty, as at the start.
        if (PlayerPresent(player))
            LoadModel(*headquarters_[player], media::HeadquartersModel(stage));
        if (observer) observer->SetStageBar(player, stage);
    }
    if (observer) observer->SetTurnLabel(GameState().currentTurn);
}

// ---- Keys ------------------------------------------------------------------

void frmENGINE::InputT_Timer() {
    // Each tick returns to the short interval and only a switch stretches the next one to 350 ms,
    // so a held Tab toggles about three times a second instead of at every poll.
    inputT_.setInterval(FrameMilliseconds);
    if (!input_ || !KeyDown(engine::kKeyTab)) return;
    Selector = !Selector;
    if (BoardObserver* observer = GetBoardObserver()) observer->SetSelectionMode(Selector);
    // The marker's material shows the mode: cyan picks lots and headquarters, pink picks
    // crossroads.
    SetMaterialByName(*marker_, Selector ? "cyan" : "pink");
    if (PanelServices* panels = GetPanelServices()) {
        panels->HidePanel(Panel::BuildMenu);
        panels->HidePanel(Panel::BuildMenu2);
    }
    // PickFrame refuses clicks while this is set, so it has to go together with the menus.
    buildMenuActive_ = false;
    inputT_.setInterval(350);
}

void frmENGINE::InputT2_Timer() {
    if (!input_) return;
    // The limit is tested before the step, so the camera can end one step beyond it: at 240 it
    // still moves to 243, and then stops. Each key is tested by itself, so two arrows together
    // move diagonally and opposite ones cancel out.
    if (KeyDown(engine::kKeyUp) && !(CameraZ > 240)) CameraZ += 3;
    if (KeyDown(engine::kKeyDown) && !(CameraZ < -270)) CameraZ -= 3;
    if (KeyDown(engine::kKeyRight) && !(CameraX > 305)) CameraX += 3;
    if (KeyDown(engine::kKeyLeft) && !(CameraX < -305)) CameraX -= 3;
    if (KeyDown(engine::kKeyPageUp) && !(CameraY > 185)) CameraY += 1;
    if (KeyDown(engine::kKeyPageDown) && !(CameraY < 15)) CameraY -= 1;
}

} // namespace torvane
