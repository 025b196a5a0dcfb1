// One frame of the 3D view: what lies under the pointer, the click, the drawing.

#include "frmENGINE.h"

#include "Board.h"
#include "BoardGeometry.h"
#include "BoardObserver.h"
#include "PanelServices.h"
#include "PlayerColors.h"
#include "Random.h"
#include "Shared.h"

#include <cmath>

namespace torvane {

namespace {

// The reach is a square, not a circle, and height is ignored. With reach 15 a point 14 away on
// both axes is inside, while one exactly 15 away on either is not.
bool Within(const EngineVector& point, const EngineVector& at, float reach) {
    return std::fabs(point.x - at.x) < reach && std::fabs(point.z - at.z) < reach;
}

// GetPlayerColor's red + 256 x green + 65536 x blue as 0xRRGGBB.
uint32_t PanelColour(uint8_t owner) {
    // An owner without a colour becomes black. Pure red comes in as 0x0000FF and goes out as
    // 0xFF0000; green keeps its middle byte.
    const uint32_t colour = static_cast<uint32_t>(GetPlayerColor(owner).value_or(0));
    return (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

void HideClickPanels() {
    if (PanelServices* panels = GetPanelServices())
        for (Panel panel : {Panel::BuildMenu, Panel::BuildMenu2, Panel::GebaeudeInfo}) panels->HidePanel(panel);
}

} // namespace

// The order matters: the pointer is handed over before the button is read, the picks run on that
// reading, and only then do the latency count and a waiting release take effect.
void frmENGINE::PickFrame() {
    input_->SetMousePosition(pointer_.x(), pointer_.y());
    int32_t mx = 0, my = 0;
    int16_t button1 = 0, button2 = 0, button3 = 0;
    input_->GetMouseState(mx, my, button1, button2, button3);
    // This pass has now read the button, so a press made since the last pass is no longer unseen.
    pressUnseen_ = false;
    pick_ = scene_->Pick(mx, my, 1, 1);
    const EngineVector impact = pick_->GetImpactPoint();
    const bool click = clickLatency_ == 0 && button1 != 0 && !buildMenuActive_;
    if (pick_->Hit()) {
        // Height is dropped because the board positions are compared on x and z alone.
        picked_ = {impact.x, 0, impact.z};
        if (!Selector) {
            PickCrossroads(picked_, click);
        } else {
            // No crossroads counts as selected while lots are being picked.
            tempSelK = 0;
            PickLots(picked_, click);
            PickHeadquarters(picked_, click);
        }
        // The picks above choose the marker's size, so it is applied after them. With nothing in
        // reach the last size stays.
        marker_->SetScale(MScaleX, 0.3f, MScaleZ);
    }
    // Counting after the click test means a latency of 1 still blocks this pass and frees the
    // next. The 20 set by a move in this pass drops to 19 at once.
    if (clickLatency_ > 0) --clickLatency_;
    // The release was held back so that the press could be read once; that has happened above.
    if (releaseDeferred_) {
        releaseDeferred_ = false;
        input_->SetButtonState(1, false);
    }
}

// A press acts once: the next click needs a new press.
void frmENGINE::TakeClick() {
    // A release still waiting is dropped as well, since the button is put up right here.
    buttonDown_ = false;
    releaseDeferred_ = false;
    input_->SetButtonState(1, false);
}

void frmENGINE::ShowHover(int64_t number, uint8_t owner) {
    if (PanelServices* panels = GetPanelServices()) panels->SetQuickInfo(number, PanelColour(owner));
}

// The first crossroads within reach wins and ends the search, unlike PickLots, where the last one
// does.
void frmENGINE::PickCrossroads(const EngineVector& point, bool click) {
    for (int c = 1; c <= KreuzungCount; ++c) {
        const EngineVector at = GetKreuzungPosition(c);
        if (!Within(point, at, 15)) continue;
        marker_->SetPosition(at.x, c < 96 ? 5.0f : -3.0f, at.z);
        MScaleX = 2, MScaleZ = 2;
        tempSelK = c;
        // These crossroads get a longer marker along z, and 43 to 53 a longer one along x. Number
        // 48 is in both groups and gets 5 by 5.
        if (c == 6 || c == 16 || c == 26 || c == 37 || c == 48 || c == 59 || c == 70 || c == 80 || c == 90)
            MScaleZ = 5;
        if (c >= 43 && c <= 53) MScaleX = 5;
        ShowHover(Kreuzungen[c].Einheiten, Kreuzungen[c].Besitzer);
        if (click) {
            TakeClick();
            // Only the player to move moves; a click out of turn is spent.
            if (GameState().currentPlayer == GameSettings().myPlayerNumber) SendUnit(tempSelK, GameSettings().myPlayerNumber);
        }
        return;
    }
}

void frmENGINE::PickLots(const EngineVector& point, bool click) {
    int chosen = 0;
    for (int b = 1; b <= BauplatzCount; ++b) {
        const EngineVector at = GetBauplatzPosition(b);
        if (!Within(point, at, 50)) continue;
        marker_->SetPosition(at.x, b < 77 ? 5.0f : -3.0f, at.z);
        MScaleX = 12, MScaleZ = 12;
        if (b == 1 || b == 10 || b == 59 || b == 68) MScaleX = 25;
        ShowHover(Bauplaetze[b].Stufe, Bauplaetze[b].Besitzer);
        chosen = b; // the highest lot within reach takes the click
    }
    // With no lot in reach the press is not taken, so PickHeadquarters, which runs next, can still
    // use it.
    if (!click || chosen == 0) return;
    TakeClick();
    HideClickPanels();
    buildMenuActive_ = false;
    const int me = GameSettings().myPlayerNumber;
    if (PanelServices* panels = GetPanelServices()) {
        // A built lot opens its own menu, an empty one the build menu.
        if (Bauplaetze[chosen].Typ != TypLeer) panels->InitializeMenu(chosen, me);
        else panels->ShowBuildMenu(me, chosen);
    }
}

void frmENGINE::PickHeadquarters(const EngineVector& point, bool click) {
    for (int h = 1; h <= 4; ++h) {
        // The position is read from the mesh itself, so it follows wherever the headquarters was
        // placed.
        const EngineVector at = headquarters_[h]->GetPosition();
        if (!Within(point, at, 45)) continue;
        MScaleX = 12, MScaleZ = 12;
        ShowHover(GameState().GetWinPart(h), h);
        marker_->SetPosition(at.x, 5, at.z);
        // Other players' headquarters show their stage on hover but do not take the click.
        if (click && h == GameSettings().myPlayerNumber) {
            TakeClick();
            HideClickPanels();
            buildMenuActive_ = false;
            // 255 is the number by which UpgradeBuilding knows a headquarters.
            if (PanelServices* panels = GetPanelServices()) panels->InitializeMenu(255, h);
        }
    }
}

void frmENGINE::RenderFrame() {
    // The camera looks 20 units ahead at half its own height, so it tilts down more steeply as it
    // rises: from 100 it aims at 50.
    scene_->SetCamera(CameraX, CameraY, CameraZ, CameraX, CameraY / 2, CameraZ + 20);
    // Camera position is scaled to window coordinates. At CameraX 0 and CameraZ 0 the marker
    // stands at about 897.5 and 550, and moving forward makes the second value smaller.
    if (BoardObserver* observer = GetBoardObserver())
        observer->SetCameraMarker((CameraX + 500) / 650 * 145 - 45 + 831, 158 - (CameraZ + 350) / 700 * 152 + 468);
    core_->Clear(false);
    scene_->RenderAll(true);
    if (selectedMap_ == 2 || selectedMap_ == 3)
        for (auto& landscape : landscapes_)
            if (landscape) landscape->Render(true, true);
    if (selectedMap_ != 3 && selectedMap_ != 4 && water_) {
        // About one frame in ten disturbs the water. The three draws are separate statements
        // because C++ does not fix the order in which arguments are evaluated.
        if (GameSettings().DynWater == 1 && Rnd() < 0.1f) {
            const float r1 = Rnd(), r2 = Rnd(), r3 = Rnd();
            water_->DisturbWater(static_cast<int32_t>(std::lround(r1 * 64)), static_cast<int32_t>(std::lround(r2 * 64)),
                                 r3 * 4);
        }
        water_->UpdateWater(true);
    }
    // EndView may have set Ended during this pass; the finished frame is then not shown.
    if (Ended != 1) core_->RenderToScreen();
}

} // namespace torvane
