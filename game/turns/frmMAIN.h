#pragma once

// The in-game window: the skin around the 3D view with the players' rows, the
// clock and turn, the music labels, the minimap with its lot markers and camera
// marker, the selection-mode icons and the import-firm button. While loaded it
// is the board's observer, so the rules and the 3D view write to it.

#include "BoardObserver.h"
#include "Controls.h"
#include "Form.h"

#include <array>
#include <cstdint>
#include <string>

namespace torvane {

class frmMAIN : public forms::Form, public BoardObserver {
    Q_OBJECT
public:
    frmMAIN();

    // BoardObserver
    void SetGebaeudeFarbe(uint8_t Gebaeude, uint8_t Spielernummer) override;
    void SetImportfirm(uint8_t Spielernummer, uint8_t Gebaeude) override;
    void SetImportfirmaVisible(bool visible) override;
    void SetCameraMarker(double left, double top) override;
    void SetStageBar(int player, int stage) override;
    void SetUnitsOnField(int player, int units) override;
    void SetTurnLabel(int turn) override;
    void SetSelectionMode(bool buildings) override;

    void GameTime_Timer();
    void pctImportfirma_Click();
    // The clock's text: hours, then minutes and seconds as two digits each.
    static std::string ClockText(int hours, int minutes, int seconds);

    forms::Timer* GameTime;
    forms::Label* Fenstertitel;
    forms::Label* lblStatistiken;
    // The players' rows 1..4; element 0 is a hidden spare.
    std::array<forms::Shape*, 5> Connected{};
    std::array<forms::Image*, 5> Avatar{};
    std::array<forms::Label*, 5> Playername{};
    std::array<forms::Label*, 5> UnitsOnField1{};
    std::array<forms::Label*, 5> UnitsOnField2{};
    std::array<forms::ProgressBar*, 5> Winpart1{};
    std::array<forms::Label*, 5> Winpart2{};
    forms::Label* lblTurns1;
    forms::Label* lblTurns2;
    forms::Label* lblGameTime1;
    forms::Label* lblGameTime2;
    forms::Label* lblMusikTyp;
    forms::Label* lblMusikTitel;
    forms::Image* pctImportfirma;
    forms::Image* pctEinheiten;
    forms::Image* pctGebaeude;
    forms::Label* lblMap;
    forms::Image* imgMap;
    // Lot markers 1..92, with hidden spares 0 and 255; the other elements are empty.
    std::array<forms::Shape*, 256> Build1{};
    forms::Image* Marker1;
    forms::Label* lblTitle;
    forms::Label* Label1;

    std::array<uint8_t, 5> ImportfirmaLot{};
    uint8_t Sekunden = 0;
    uint8_t Minuten = 0;
    int Stunden = 0; // a byte would wrap after 255 hours

protected:
    void Form_Load() override;
    void Form_Unload() override;
    void Form_MouseMove() override;

private:
    void buildPlayerRow(int n);
    void buildMinimap();
    void hideAbsentRows();

    BoardObserver* previousObserver_ = nullptr;
};

} // namespace torvane
