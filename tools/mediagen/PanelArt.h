#pragma once

// The art of the building panels: their skins, buttons, resource icons and one
// picture per building kind. Each function draws one picture for WindowArt's table.

#include <QPainter>
#include <QRect>
#include <QString>

namespace torvane::mediagen {

void drawPanelStrip(QPainter& p, const QRect& area, const QString& family);
void drawInfoPanel(QPainter& p, const QRect& area, const QString& family);
void drawQuickInfo(QPainter& p, const QRect& area, const QString& family);
void drawCreateSelected(QPainter& p, const QRect& area, const QString& family);
void drawCreateUnselected(QPainter& p, const QRect& area, const QString& family);
void drawPlusSelected(QPainter& p, const QRect& area, const QString& family);
void drawPlusUnselected(QPainter& p, const QRect& area, const QString& family);
void drawMinusSelected(QPainter& p, const QRect& area, const QString& family);
void drawMinusUnselected(QPainter& p, const QRect& area, const QString& family);
void drawOkSelected(QPainter& p, const QRect& area, const QString& family);
void drawOkUnselected(QPainter& p, const QRect& area, const QString& family);
void drawArrow(QPainter& p, const QRect& area, const QString& family);

void drawResourceIcon(QPainter& p, const QRect& area, int resource);
void drawBuildingPicture(QPainter& p, const QRect& area, int typ);

// Resource icons for the table: 0 money, 1 energy, 2 wood, 3 food.
template <int Resource> void drawResourceIcon(QPainter& p, const QRect& area, const QString&) {
    drawResourceIcon(p, area, Resource);
}
// A building kind for the table, by its code 0..13; 255 the headquarters.
template <int Typ> void drawBuilding(QPainter& p, const QRect& area, const QString&) {
    drawBuildingPicture(p, area, Typ);
}

} // namespace torvane::mediagen
