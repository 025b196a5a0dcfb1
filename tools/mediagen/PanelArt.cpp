#include "PanelArt.h"

#include <QLinearGradient>
#include <QPainterPath>

#include <array>

namespace torvane::mediagen {

namespace {

const QColor frameBlue(128, 128, 255);
const QColor captionBlue(192, 192, 255);

// Dark blue to black with a frame: the ground of every building panel.
void drawPanelGround(QPainter& p, const QRect& area) {
    QLinearGradient shade(area.topLeft(), area.bottomLeft());
    shade.setColorAt(0.0, QColor(14, 16, 52));
    shade.setColorAt(1.0, QColor(0, 0, 10));
    p.fillRect(area, shade);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(frameBlue, 1));
    p.drawRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5));
}

void drawRoundButton(QPainter& p, const QRect& area, bool selected) {
    QLinearGradient shade(area.topLeft(), area.bottomLeft());
    shade.setColorAt(0.0, selected ? QColor(90, 90, 200) : QColor(30, 30, 80));
    shade.setColorAt(1.0, selected ? QColor(30, 30, 110) : QColor(6, 6, 30));
    p.setBrush(shade);
    p.setPen(QPen(selected ? captionBlue : frameBlue, 1));
    p.drawRoundedRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
}

// A square button with a sign: '+', '-' or a tick.
void drawSignButton(QPainter& p, const QRect& area, bool selected, char sign) {
    drawRoundButton(p, area, selected);
    const QRectF r = QRectF(area).adjusted(area.width() * 0.25, area.height() * 0.25,
                                           -area.width() * 0.25, -area.height() * 0.25);
    p.setPen(QPen(selected ? Qt::white : captionBlue, qMax(1.5, area.width() / 10.0), Qt::SolidLine,
                  Qt::RoundCap));
    const QPointF c = r.center();
    if (sign == '+' || sign == '-')
        p.drawLine(QPointF(r.left(), c.y()), QPointF(r.right(), c.y()));
    if (sign == '+')
        p.drawLine(QPointF(c.x(), r.top()), QPointF(c.x(), r.bottom()));
    if (sign == 'v') {
        p.drawLine(QPointF(r.left(), c.y()), QPointF(c.x() - r.width() * 0.1, r.bottom()));
        p.drawLine(QPointF(c.x() - r.width() * 0.1, r.bottom()), QPointF(r.right(), r.top()));
    }
}

void drawCreateButton(QPainter& p, const QRect& area, bool selected) {
    drawRoundButton(p, area.adjusted(0, 0, 0, -12), selected);
    p.fillRect(QRect(area.left() + 6, area.top() + 4, area.width() - 12, 1),
               selected ? QColor(170, 170, 250) : QColor(60, 60, 130));
}

const std::array<QColor, 4> resourceColors = {QColor(255, 255, 0), QColor(0, 255, 0),
                                              QColor(128, 64, 0), QColor(255, 128, 128)};

} // namespace

// A kind's picture: sky, ground and a block whose height and colour tell the kind.
void drawBuildingPicture(QPainter& p, const QRect& area, int typ) {
    QLinearGradient sky(area.topLeft(), area.bottomLeft());
    sky.setColorAt(0.0, QColor(20, 24, 70));
    sky.setColorAt(1.0, QColor(2, 2, 16));
    p.fillRect(area, sky);
    if (typ == 0)
        return;
    const bool water = typ >= 9 && typ <= 12;
    const QRectF ground(area.left(), area.height() * 0.72, area.width(), area.height() * 0.28);
    p.fillRect(ground, water ? QColor(20, 60, 140) : QColor(40, 90, 40));

    static const std::array<QColor, 14> tints = {
        QColor(0, 0, 0),       QColor(200, 160, 120), QColor(220, 220, 230), QColor(230, 200, 90),
        QColor(60, 90, 200),   QColor(150, 100, 50),  QColor(200, 120, 60),  QColor(200, 60, 40),
        QColor(180, 180, 190), QColor(120, 120, 120), QColor(240, 240, 200), QColor(130, 110, 90),
        QColor(160, 170, 180), QColor(170, 170, 150)};
    const QColor tint = typ == 255 ? QColor(192, 192, 255) : tints[static_cast<size_t>(typ)];
    const double height = typ == 255 ? 0.62 : 0.22 + 0.03 * (typ % 7);
    const QRectF block(area.width() * 0.3, area.height() * (0.72 - height), area.width() * 0.4,
                       area.height() * height);
    QLinearGradient side(block.topLeft(), block.topRight());
    side.setColorAt(0.0, tint.lighter(130));
    side.setColorAt(1.0, tint.darker(160));
    p.fillRect(block, side);
    QPainterPath roof;
    roof.moveTo(block.left() - 4, block.top());
    roof.lineTo(block.center().x(), block.top() - area.height() * 0.1);
    roof.lineTo(block.right() + 4, block.top());
    roof.closeSubpath();
    p.fillPath(roof, tint.darker(200));
    p.setPen(QPen(QColor(255, 255, 200, 180), 2));
    for (double y = block.top() + 8; y < block.bottom() - 6; y += 12)
        p.drawLine(QPointF(block.left() + 6, y), QPointF(block.right() - 6, y));
}

void drawPanelStrip(QPainter& p, const QRect& area, const QString&) {
    drawPanelGround(p, area);
}

void drawInfoPanel(QPainter& p, const QRect& area, const QString&) {
    drawPanelGround(p, area);
    p.fillRect(QRect(1, 1, area.width() - 2, 16), QColor(30, 30, 90));
}

void drawQuickInfo(QPainter& p, const QRect& area, const QString&) {
    drawRoundButton(p, area, false);
}

void drawCreateSelected(QPainter& p, const QRect& area, const QString&) {
    drawCreateButton(p, area, true);
}
void drawCreateUnselected(QPainter& p, const QRect& area, const QString&) {
    drawCreateButton(p, area, false);
}
void drawPlusSelected(QPainter& p, const QRect& area, const QString&) {
    drawSignButton(p, area, true, '+');
}
void drawPlusUnselected(QPainter& p, const QRect& area, const QString&) {
    drawSignButton(p, area, false, '+');
}
void drawMinusSelected(QPainter& p, const QRect& area, const QString&) {
    drawSignButton(p, area, true, '-');
}
void drawMinusUnselected(QPainter& p, const QRect& area, const QString&) {
    drawSignButton(p, area, false, '-');
}
void drawOkSelected(QPainter& p, const QRect& area, const QString&) {
    drawSignButton(p, area, true, 'v');
}
void drawOkUnselected(QPainter& p, const QRect& area, const QString&) {
    drawSignButton(p, area, false, 'v');
}

void drawArrow(QPainter& p, const QRect& area, const QString&) {
    QPainterPath arrow;
    const double mid = area.height() / 2.0;
    arrow.moveTo(0, mid - 1.5);
    arrow.lineTo(area.width() - 6, mid - 1.5);
    arrow.lineTo(area.width() - 6, 0);
    arrow.lineTo(area.width(), mid);
    arrow.lineTo(area.width() - 6, area.height());
    arrow.lineTo(area.width() - 6, mid + 1.5);
    arrow.lineTo(0, mid + 1.5);
    arrow.closeSubpath();
    p.fillPath(arrow, captionBlue);
}

void drawResourceIcon(QPainter& p, const QRect& area, int resource) {
    const QColor colour = resourceColors[static_cast<size_t>(resource)];
    p.setPen(QPen(colour.darker(200), 1));
    p.setBrush(colour);
    p.drawEllipse(QRectF(area).adjusted(2, 2, -2, -2));
}

} // namespace torvane::mediagen
