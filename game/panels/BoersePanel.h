#pragma once

// The stock exchange's own panel: the chart of the seven companies over the
// last 15 turns, and one share bought or sold at a time for the player at this
// machine, at prices fixed when the panel is filled.

#include "Controls.h"
#include "Economy.h"

#include <array>
#include <cstdint>

namespace torvane {

// The chart: seven lines of 15 segments each, drawn from data, and the start line.
class BoerseChart : public QWidget {
    Q_OBJECT
public:
    explicit BoerseChart(QWidget* parent);

    struct Segment {
        bool visible = false;
        double y1 = 0, y2 = 0;
    };
    // Spieler1..Spieler7, segments 1..15 (element 0 of each is not used).
    std::array<std::array<Segment, 16>, 8> Spieler{};
    double StartLineY = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class BoersePanel : public forms::PictureBox {
    Q_OBJECT
public:
    explicit BoersePanel(QWidget* parent);

    // Shows the panel for an exchange of this level.
    void Fill(int level);
    void Load();

    BoerseChart* Picture1;
    std::array<forms::Label*, 17> lblTurn{}; // 2..16
    forms::Label* lblBoerseText;
    // Companies 1..7 (element 0 is not used).
    std::array<forms::Label*, 8> lblPLName{};
    std::array<forms::Label*, 8> lblOwn{};
    std::array<forms::Image*, 8> Kauf{};
    std::array<forms::Image*, 8> Verkauf{};
    std::array<forms::Label*, 8> lblKauf{};
    std::array<forms::Label*, 8> lblVerkauf{};

private:
    void buy(int company);
    void sell(int company);
    void fillChart();
    void showColumn(int company, bool visible);

    std::array<int64_t, 8> buyPrice_{};
    std::array<int64_t, 8> sellPrice_{};
    std::array<std::array<QWidget*, 3>, 8> moneyIcons_{};
    std::array<QWidget*, 8> markers_{};
};

} // namespace torvane
