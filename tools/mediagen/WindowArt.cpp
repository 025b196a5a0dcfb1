/*
 * Paints the game's window pictures in memory and hands them back with their file names; nothing
 * here writes to disk. Two tables drive the work: one pairs a picture's name, size and ground with
 * a drawing function, the other lists small round badges that share one function. For each row a
 * loop makes an image, fills it, opens a painter on it and lets the function draw. Most functions
 * use fixed pixel positions that fit the size in their table row, so the two must change together.
 * Pen, brush and font stay set in the painter between helpers, so the order of calls matters.
 */
#include "WindowArt.h"

#include "PanelArt.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <array>

namespace torvane::mediagen {

namespace {

// The game's own colours: captions light blue on black and dark blue, frames a
// stronger blue, and the four player colours for the logo and the board.
const QColor captionBlue(192, 192, 255);
const QColor frameBlue(128, 128, 255);
const QColor dimBlue(40, 40, 110);
// The order counts: the logo takes these colours letter by letter, the icon one per square, and
// the board sketch stores each owner as index plus one, with 0 for an unowned lot.
const std::array<QColor, 4> playerColours = {QColor(235, 45, 45), QColor(45, 215, 70),
                                             QColor(70, 100, 255), QColor(250, 220, 40)};

// The size is set in pixels, not points, so the text keeps its size whatever resolution the image
// reports.
QFont artFont(const QString& family, int pixelSize) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(true);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Dark blue at the top fading to black, with a faint glow behind the logo.
void drawBackdrop(QPainter& p, const QRect& area) {
    // The gradient is opaque, so it hides the ground and anything drawn before. That is why the
    // callers draw the backdrop first.
    QLinearGradient fall(area.topLeft(), area.bottomLeft());
    fall.setColorAt(0.0, QColor(10, 12, 44));
    fall.setColorAt(0.55, QColor(2, 2, 14));
    fall.setColorAt(1.0, QColor(0, 0, 0));
    p.fillRect(area, fall);

    // On a 1000 by 700 picture the glow sits at x 499, y 84 with a radius of 450. Beyond the
    // radius the last stop carries on with alpha 0, so filling the whole area changes nothing
    // there.
    QRadialGradient glow(QPointF(area.center().x(), area.top() + area.height() * 0.12),
                         area.width() * 0.45);
    glow.setColorAt(0.0, QColor(40, 40, 120, 90));
    glow.setColorAt(1.0, QColor(40, 40, 120, 0));
    p.fillRect(area, glow);
}

// A thin rule that fades out towards both ends.
void drawFadingRule(QPainter& p, qreal left, qreal right, qreal y) {
    QLinearGradient fade(QPointF(left, y), QPointF(right, y));
    fade.setColorAt(0.0, QColor(128, 128, 255, 0));
    fade.setColorAt(0.5, QColor(128, 128, 255, 200));
    fade.setColorAt(1.0, QColor(128, 128, 255, 0));
    p.fillRect(QRectF(left, y, right - left, 1), fade);
}

// A frame of two lines: the bright outer one and a dim one inside it.
void drawFrame(QPainter& p, const QRect& area) {
    // A brush left over from an earlier shape would fill the rectangles and cover what lies inside
    // the frame.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(frameBlue, 1));
    // An outlined rectangle reaches one pixel further right and down than its width and height, so
    // both are cut by one: a panel of 210 by 169 is outlined as 209 by 168.
    p.drawRect(area.adjusted(0, 0, -1, -1));
    p.setPen(QPen(dimBlue, 1));
    p.drawRect(area.adjusted(3, 3, -4, -4));
}

// Short bright strokes on the corners of a panel.
void drawCornerMarks(QPainter& p, const QRect& area, int length) {
    p.setPen(QPen(captionBlue, 2));
    // The pen is two pixels wide and centred on its line, so the marks move in by one pixel to
    // stay inside the panel. For the panel at 150, 130 of 700 by 430 the corners are 151, 131 and
    // 848, 558.
    const QRect r = area.adjusted(1, 1, -1, -1);
    p.drawLine(r.topLeft(), r.topLeft() + QPoint(length, 0));
    p.drawLine(r.topLeft(), r.topLeft() + QPoint(0, length));
    p.drawLine(r.topRight(), r.topRight() - QPoint(length, 0));
    p.drawLine(r.topRight(), r.topRight() + QPoint(0, length));
    p.drawLine(r.bottomLeft(), r.bottomLeft() + QPoint(length, 0));
    p.drawLine(r.bottomLeft(), r.bottomLeft() - QPoint(0, length));
    p.drawLine(r.bottomRight(), r.bottomRight() - QPoint(length, 0));
    p.drawLine(r.bottomRight(), r.bottomRight() - QPoint(0, length));
}

// A dark, slightly see-through panel with a frame: the calm ground for controls.
void drawPanel(QPainter& p, const QRect& area) {
    // Alpha 235 of 255 lets about 8 percent of the picture below show through, so the panel must
    // be drawn after whatever should shimmer through it.
    QLinearGradient shade(area.topLeft(), area.bottomLeft());
    shade.setColorAt(0.0, QColor(8, 10, 40, 235));
    shade.setColorAt(1.0, QColor(0, 0, 14, 235));
    p.fillRect(area, shade);
    drawFrame(p, area);
}

// The product name in large letters, each letter in the next player colour.
void drawLogo(QPainter& p, const QString& family, const QRectF& area, int pixelSize) {
    const QString name = QStringLiteral("TORVANE");
    const QFont font = artFont(family, pixelSize);
    const QFontMetricsF metrics(font);
    const qreal spacing = pixelSize * 0.06;
    // Starting at minus one gap cancels the gap the loop adds after the last letter. Seven letters
    // at size 104 thus count six gaps of 6.24 pixels, and the name is centred exactly.
    qreal width = -spacing;
    for (QChar letter : name)
        width += metrics.horizontalAdvance(letter) + spacing;
    qreal x = area.center().x() - width / 2;
    // This puts the middle of the font's full height, ascent plus descent, on the middle of the
    // area. Only the centre of the area is used: a name too wide for it is neither scaled nor
    // clipped.
    const qreal baseline = area.center().y() + (metrics.ascent() - metrics.descent()) / 2;

    for (int i = 0; i < name.size(); ++i) {
        QPainterPath glyph;
        glyph.addText(QPointF(x, baseline), font, name.at(i));
        // The index wraps after four letters, so the seven letters run red, green, blue, yellow,
        // red, green, blue.
        const QColor colour = playerColours[i % playerColours.size()];

        // The shadow goes down before the letter so that only its offset edge stays visible, about
        // 4 pixels right and 5 down at size 104.
        p.fillPath(glyph.translated(pixelSize * 0.04, pixelSize * 0.05), QColor(0, 0, 0, 170));
        QLinearGradient fill(QPointF(0, baseline - metrics.ascent()), QPointF(0, baseline));
        fill.setColorAt(0.0, colour.lighter(170));
        fill.setColorAt(0.5, colour);
        fill.setColorAt(1.0, colour.darker(170));
        p.fillPath(glyph, fill);
        // The outline grows with the letters, 2.6 pixels at size 104 and 1.3 at size 52, but never
        // gets thinner than one pixel. It is stroked last, as half of it lies over the fill.
        p.strokePath(glyph, QPen(QColor(10, 10, 40), qMax(1.0, pixelSize / 40.0)));

        x += metrics.horizontalAdvance(name.at(i)) + spacing;
    }
}

// A faint sketch of the city board seen from above at a slant: roads, crossroads
// and a few coloured lots. Decoration only, kept dim so it never competes with text.
void drawBoardSketch(QPainter& p, const QRectF& area) {
    constexpr int cells = 7;
    const QPointF top(area.center().x(), area.top());
    // One step along either axis of the board moves half a cell's width sideways and half its
    // height down. With an area of 620 by 340 at 330, 215 the steps are about 44.3 by 24.3 pixels,
    // and the board's corners land on 640, 215, then 950, 385, then 640, 555 and 330, 385: the
    // middles of the area's four sides.
    const QPointF stepRight(area.width() / (2.0 * cells), area.height() / (2.0 * cells));
    const QPointF stepLeft(-stepRight.x(), stepRight.y());
    auto corner = [&](int i, int j) { return top + stepRight * i + stepLeft * j; };

    // Lots: a fixed scatter of owned ones, so the picture is the same on every build.
    const int owners[cells][cells] = {
        {1, 0, 0, 3, 0, 0, 3}, {1, 1, 0, 0, 0, 3, 0}, {0, 1, 0, 2, 0, 0, 0}, {0, 0, 2, 2, 0, 4, 0},
        {2, 0, 0, 0, 4, 4, 0}, {0, 0, 1, 0, 0, 4, 0}, {2, 0, 0, 0, 3, 0, 4}};
    p.setPen(Qt::NoPen);
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j) {
            if (owners[i][j] == 0)
                continue;
            QColor tint = playerColours[owners[i][j] - 1];
            tint.setAlpha(55);
            // The lot sits inside its four roads, shrunk towards its middle.
            const QPointF middle = (corner(i, j) + corner(i + 1, j + 1)) / 2;
            // Each corner keeps 62 percent of its distance from the middle. In the main menu a
            // side corner moves from about 44.3 to 27.5 pixels away, which leaves a clear strip
            // along the roads.
            auto shrink = [&](QPointF v) { return middle + (v - middle) * 0.62; };
            QPainterPath lot;
            lot.moveTo(shrink(corner(i, j)));
            lot.lineTo(shrink(corner(i + 1, j)));
            lot.lineTo(shrink(corner(i + 1, j + 1)));
            lot.lineTo(shrink(corner(i, j + 1)));
            lot.closeSubpath();
            p.fillPath(lot, tint);
        }

    p.setPen(QPen(QColor(80, 80, 170, 110), 1.4));
    // Seven cells need eight lines in each direction, so the loop includes the last index; the
    // dots below do the same and make 64 crossroads.
    for (int k = 0; k <= cells; ++k) {
        p.drawLine(corner(k, 0), corner(k, cells));
        p.drawLine(corner(0, k), corner(cells, k));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 150, 255, 130));
    for (int i = 0; i <= cells; ++i)
        for (int j = 0; j <= cells; ++j)
            p.drawEllipse(corner(i, j), 2.2, 2.2);
    // The brush would otherwise stay set, and the next shape drawn without choosing its own would
    // be filled with the colour of the dots.
    p.setBrush(Qt::NoBrush);
}

// All positions are for a picture of 1000 by 700. The board sketch starts at x 330, well to the
// right of the button panels, which end at x 221.
void drawMainMenu(QPainter& p, const QRect& area, const QString& family) {
    drawBackdrop(p, area);
    drawLogo(p, family, QRectF(0, 40, 1000, 120), 104);
    drawFadingRule(p, 120, 880, 170);
    drawBoardSketch(p, QRectF(330, 215, 620, 340));

    // Calm grounds under the entry buttons (pictures 150 wide, captions may run on).
    drawPanel(p, QRect(12, 188, 210, 169));
    drawPanel(p, QRect(12, 518, 210, 43));

    // The band that carries the music type and title labels, fading out to the right.
    QLinearGradient band(0, 0, 520, 0);
    band.setColorAt(0.0, QColor(0, 0, 34, 235));
    // The band stays solid up to x 416, which is 80 percent of 520, and only then fades, so labels
    // should end before that to keep their full ground.
    band.setColorAt(0.8, QColor(0, 0, 34, 235));
    band.setColorAt(1.0, QColor(0, 0, 34, 0));
    p.fillRect(QRect(0, 592, 520, 23), band);
    QLinearGradient edge(0, 0, 520, 0);
    edge.setColorAt(0.0, QColor(128, 128, 255, 200));
    edge.setColorAt(1.0, QColor(128, 128, 255, 0));
    p.fillRect(QRect(0, 592, 520, 1), edge);
    // The band covers rows 592 to 614, so its lower edge line belongs on row 614, the last one
    // inside it.
    p.fillRect(QRect(0, 614, 520, 1), edge);
    p.fillRect(QRect(99, 596, 1, 15), QColor(128, 128, 255, 120));
}

void drawFullScreen(QPainter& p, const QRect& area, const QString& family) {
    drawBackdrop(p, area);
    drawLogo(p, family, QRectF(0, 45, 1000, 60), 52);
    drawFadingRule(p, 150, 850, 112);

    // The panel spans the same 150 to 850 as the rules above and below it, so a change to its left
    // edge or width belongs in those two calls as well.
    const QRect panel(150, 130, 700, 430);
    drawPanel(p, panel);
    drawCornerMarks(p, panel, 18);
    drawFadingRule(p, 150, 850, 600);
}

// Both states share one geometry and differ only in colour, so nothing jumps when the game swaps
// one picture for the other. The numbers fit a button of 150 by 23.
void drawMenuButton(QPainter& p, const QRect& area, bool selected) {
    QLinearGradient shade(0, 0, 0, 23);
    shade.setColorAt(0.0, selected ? QColor(80, 80, 185) : QColor(26, 26, 72));
    shade.setColorAt(0.5, selected ? QColor(44, 44, 130) : QColor(14, 14, 48));
    shade.setColorAt(1.0, selected ? QColor(22, 22, 86) : QColor(6, 6, 28));
    p.fillRect(area, shade);
    p.fillRect(QRect(1, 1, 148, 1), selected ? QColor(150, 150, 240) : QColor(56, 56, 120));
    p.setPen(QPen(selected ? captionBlue : QColor(70, 70, 150), 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel offset centres the one-pixel pen on pixel centres. With antialiasing on, the
    // line then fills columns 0 and 149 and rows 0 and 22 sharply instead of blurring over two.
    p.drawRect(QRectF(0.5, 0.5, 149, 22));

    // A small diamond marks the entry, left of where its caption starts.
    QPainterPath diamond;
    // The diamond reaches 4.5 pixels each way from 18, 11.5, and 11.5 is the exact middle of the
    // 23 rows.
    diamond.moveTo(18, 7);
    diamond.lineTo(22.5, 11.5);
    diamond.lineTo(18, 16);
    diamond.lineTo(13.5, 11.5);
    diamond.closeSubpath();
    p.fillPath(diamond, selected ? QColor(255, 255, 255) : QColor(90, 90, 170));
}

// The table of pictures holds plain function pointers with one fixed signature and no room for a
// flag, so each button state gets its own small function.
void drawSelectedButton(QPainter& p, const QRect& area, const QString&) {
    drawMenuButton(p, area, true);
}

void drawUnselectedButton(QPainter& p, const QRect& area, const QString&) {
    drawMenuButton(p, area, false);
}

void drawLanguagePicker(QPainter& p, const QRect& area, const QString& family) {
    drawBackdrop(p, area);
    drawFrame(p, area);
    p.setFont(artFont(family, 10));
    // The frame leaves its dim pen in the painter, so the caption colour has to be set after it
    // and before the text.
    p.setPen(captionBlue);
    p.drawText(QRect(0, 4, 198, 14), Qt::AlignCenter, QStringLiteral("TORVANE"));
    drawFadingRule(p, 20, 178, 95);
}

void drawOkButton(QPainter& p, const QRect&, const QString&) {
    QLinearGradient shade(0, 0, 0, 36);
    shade.setColorAt(0.0, QColor(64, 64, 160));
    shade.setColorAt(0.5, QColor(30, 30, 100));
    shade.setColorAt(1.0, QColor(10, 10, 48));
    p.setBrush(shade);
    p.setPen(QPen(frameBlue, 1));
    p.drawRoundedRect(QRectF(0.5, 0.5, 141, 35), 5, 5);
    p.setPen(QPen(QColor(150, 150, 240, 160), 1));
    // The highlight runs from x 6 to 136 because the corners, with a radius of 5, curve until 5.5
    // and again from 136.5; a longer line would stick out of the rounding.
    p.drawLine(QPointF(6, 2.5), QPointF(136, 2.5));
}

// A board tile with the four headquarters in the player colours around a "T".
void drawProgramIcon(QPainter& p, const QRect&, const QString& family) {
    QLinearGradient shade(0, 0, 0, 64);
    shade.setColorAt(0.0, QColor(30, 30, 100));
    shade.setColorAt(1.0, QColor(4, 4, 30));
    p.setBrush(shade);
    p.setPen(QPen(captionBlue, 2));
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);

    // The order follows the player colours: red top left, green bottom right, blue top right,
    // yellow bottom left. Squares of 10 pixels at 10 and 44 leave the same 10 pixels to each side
    // of the 64-pixel icon.
    const std::array<QPointF, 4> corners = {QPointF(10, 10), QPointF(44, 44), QPointF(44, 10),
                                            QPointF(10, 44)};
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i)
        p.fillRect(QRectF(corners[i], QSizeF(10, 10)), playerColours[i]);

    p.setFont(artFont(family, 38));
    p.setPen(captionBlue);
    p.drawText(QRect(0, 1, 64, 64), Qt::AlignCenter, QStringLiteral("T"));
}

// The in-game window: panels around the turn panel's place, the 3D view and the
// minimap, left open where the other windows show through.
void drawInGame(QPainter& p, const QRect& area, const QString&) {
    drawBackdrop(p, area);
    drawPanel(p, QRect(0, 0, 1000, 25));
    // The lower panels meet without a gap: this one ends at x 193, where the music band starts,
    // and that band is 631 wide and ends at 824, where the right panel starts. All three reach
    // down to row 700, so moving one edge means moving its neighbour.
    drawPanel(p, QRect(0, 356, 193, 344));   // the players' rows, turn and clock
    drawPanel(p, QRect(824, 440, 176, 260)); // mode icons, minimap and logo
    drawPanel(p, QRect(193, 676, 631, 24));  // the music band
    drawCornerMarks(p, QRect(0, 356, 193, 344), 10);
    drawCornerMarks(p, QRect(824, 440, 176, 260), 10);
    drawFrame(p, QRect(192, 60, 808, 6));
    drawFadingRule(p, 200, 990, 62);
}

// The turn panel: its top strip with the stocks and its left column with the buttons.
void drawTurnPanel(QPainter& p, const QRect&, const QString&) {
    drawPanel(p, QRect(0, 0, 994, 35));
    // The column starts where the 35-pixel strip ends and adds 294, which gives the full height of
    // 329. The rest of the picture keeps the plain ground from the table, as no backdrop is drawn
    // here.
    drawPanel(p, QRect(0, 35, 189, 294));
    // The marks enclose the column and the strip's left end together, so the two read as one
    // panel.
    drawCornerMarks(p, QRect(0, 0, 189, 329), 8);
}

// A small round badge in a resource's colour with a letter on it.
void drawBadge(QPainter& p, const QRect& area, const QString& family, const QColor& colour,
               const QString& letter) {
    // The light spot lies up and to the left of the middle, at 5.6, 4.5 on a badge of 16 by 15,
    // which makes the flat disc look like a ball.
    QRadialGradient shade(QPointF(area.width() * 0.35, area.height() * 0.3), area.width() * 0.7);
    shade.setColorAt(0.0, colour.lighter(150));
    shade.setColorAt(1.0, colour.darker(160));
    p.setBrush(shade);
    p.setPen(QPen(QColor(0, 0, 0, 200), 1));
    p.drawEllipse(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5));
    // The letter is 11 pixels high on a 16-pixel badge and 10 on a 15-pixel one. A font's pixel
    // size must be above zero, so a badge has to be higher than 5 pixels.
    p.setFont(artFont(family, area.height() - 5));
    p.setPen(Qt::black);
    p.drawText(area, Qt::AlignCenter, letter);
}

// The import-firm button: a crate on a dark key.
void drawImportFirmIcon(QPainter& p, const QRect& area, const QString&) {
    p.fillRect(area, QColor(20, 20, 70));
    p.setPen(QPen(captionBlue, 1));
    p.drawRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5));
    // The crate is 9 by 8 pixels, which leaves 5 on the left and right and 4 above and below on
    // the icon's 19 by 16.
    p.fillRect(QRect(5, 4, 9, 8), QColor(200, 150, 70));
    p.setPen(QPen(QColor(90, 60, 20), 1));
    p.drawLine(5, 8, 13, 8);
}

// The camera's place on the minimap: an open white frame with a sight in its middle.
void drawCameraMarker(QPainter& p, const QRect& area, const QString&) {
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(area).adjusted(1, 1, -1, -1));
    p.setPen(QPen(Qt::white, 1));
    // The middle of an even-sized rectangle rounds down, so on 30 by 20 the sight crosses at 14, 9
    // and reaches three pixels each way.
    p.drawLine(area.center() - QPoint(3, 0), area.center() + QPoint(3, 0));
    p.drawLine(area.center() - QPoint(0, 3), area.center() + QPoint(0, 3));
}

// The small round icons of the turn panel and the in-game window.
struct BadgePlan {
    QString fileName;
    QSize size;
    QColor colour;
    QString letter;
};

// The soldier badge copies captionBlue while this table is built at program start. That works
// because the colour is defined earlier in the same file and so is initialised first. The array
// size must match the rows: too few rows would leave blank entries that are drawn all the same.
const std::array<BadgePlan, 10> badges = {{
    {QStringLiteral("icon_money.png"), {16, 15}, {255, 255, 0}, QStringLiteral("$")},
    {QStringLiteral("icon_energy.png"), {16, 15}, {0, 255, 0}, QStringLiteral("E")},
    {QStringLiteral("icon_wood.png"), {16, 15}, {160, 90, 30}, QStringLiteral("W")},
    {QStringLiteral("icon_food.png"), {16, 15}, {255, 128, 128}, QStringLiteral("F")},
    {QStringLiteral("icon_delta.png"), {16, 15}, {0, 200, 0}, QStringLiteral("%")},
    {QStringLiteral("icon_shares.png"), {16, 15}, {230, 230, 230}, QStringLiteral("S")},
    {QStringLiteral("icon_soldier.png"), {16, 16}, captionBlue, QStringLiteral("U")},
    {QStringLiteral("icon_ship.png"), {16, 16}, {90, 160, 255}, QStringLiteral("~")},
    {QStringLiteral("icon_mode_units.png"), {15, 15}, {255, 80, 80}, QStringLiteral("U")},
    {QStringLiteral("icon_mode_buildings.png"), {15, 15}, {255, 200, 60}, QStringLiteral("B")},
}};

// One picture: its file, its size and ground, and what is drawn on that ground.
struct PicturePlan {
    QString fileName;
    QSize size;
    // Painted over the whole image before drawing starts. Transparent suits pictures whose
    // uncovered parts must show what lies behind them, such as the rounded OK button.
    QColor ground;
    // The area passed in is the whole image, with its origin at 0, 0.
    void (*draw)(QPainter& p, const QRect& area, const QString& family);
};

} // namespace

// The result holds the table's pictures in their order, then the badges. Qt needs a
// QGuiApplication to exist before text can be drawn, so the caller must create one first.
std::vector<Picture> drawWindowArt(const QString& fontFamily) {
    // A new picture needs only a row here. Where one function serves several pictures, its number
    // is a template argument, because each instance is then a plain function that fits the
    // pointer.
    const PicturePlan plans[] = {
        {QStringLiteral("mainmenu.png"), {1000, 700}, Qt::black, drawMainMenu},
        {QStringLiteral("screen.png"), {1000, 700}, Qt::black, drawFullScreen},
        {QStringLiteral("button_selected.png"), {150, 23}, Qt::black, drawSelectedButton},
        {QStringLiteral("button_unselected.png"), {150, 23}, Qt::black, drawUnselectedButton},
        {QStringLiteral("startup.png"), {198, 108}, Qt::black, drawLanguagePicker},
        {QStringLiteral("startup_ok.png"), {142, 36}, Qt::transparent, drawOkButton},
        {QStringLiteral("icon.png"), {64, 64}, Qt::transparent, drawProgramIcon},
        {QStringLiteral("ingame.png"), {1000, 700}, Qt::black, drawInGame},
        {QStringLiteral("panel.png"), {994, 329}, Qt::black, drawTurnPanel},
        {QStringLiteral("icon_importfirm.png"), {19, 16}, Qt::transparent, drawImportFirmIcon},
        {QStringLiteral("marker.png"), {30, 20}, Qt::transparent, drawCameraMarker},
        // The building panels.
        {QStringLiteral("buildmenu.png"), {631, 81}, Qt::black, drawPanelStrip},
        {QStringLiteral("buildmenu2.png"), {632, 81}, Qt::black, drawPanelStrip},
        {QStringLiteral("create.png"), {632, 81}, Qt::black, drawPanelStrip},
        {QStringLiteral("gebaeudeinfo.png"), {740, 341}, Qt::black, drawInfoPanel},
        {QStringLiteral("quickinfo.png"), {71, 28}, Qt::black, drawQuickInfo},
        {QStringLiteral("create_selected.png"), {131, 58}, Qt::transparent, drawCreateSelected},
        {QStringLiteral("create_unselected.png"), {131, 58}, Qt::transparent, drawCreateUnselected},
        {QStringLiteral("plus_selected.png"), {16, 16}, Qt::transparent, drawPlusSelected},
        {QStringLiteral("plus_unselected.png"), {16, 16}, Qt::transparent, drawPlusUnselected},
        {QStringLiteral("minus_selected.png"), {16, 16}, Qt::transparent, drawMinusSelected},
        {QStringLiteral("minus_unselected.png"), {16, 16}, Qt::transparent, drawMinusUnselected},
        {QStringLiteral("ok_selected.png"), {23, 23}, Qt::transparent, drawOkSelected},
        {QStringLiteral("ok_unselected.png"), {23, 23}, Qt::transparent, drawOkUnselected},
        {QStringLiteral("arrow.png"), {16, 8}, Qt::transparent, drawArrow},
        {QStringLiteral("icon_geld.png"), {16, 16}, Qt::transparent, drawResourceIcon<0>},
        {QStringLiteral("icon_energie.png"), {16, 16}, Qt::transparent, drawResourceIcon<1>},
        {QStringLiteral("icon_holz.png"), {16, 16}, Qt::transparent, drawResourceIcon<2>},
        {QStringLiteral("icon_nahrung.png"), {16, 16}, Qt::transparent, drawResourceIcon<3>},
        {QStringLiteral("building_00.png"), {100, 112}, Qt::black, drawBuilding<0>},
        {QStringLiteral("building_01.png"), {100, 112}, Qt::black, drawBuilding<1>},
        {QStringLiteral("building_02.png"), {100, 112}, Qt::black, drawBuilding<2>},
        {QStringLiteral("building_03.png"), {100, 112}, Qt::black, drawBuilding<3>},
        {QStringLiteral("building_04.png"), {100, 112}, Qt::black, drawBuilding<4>},
        {QStringLiteral("building_05.png"), {100, 112}, Qt::black, drawBuilding<5>},
        {QStringLiteral("building_06.png"), {100, 112}, Qt::black, drawBuilding<6>},
        {QStringLiteral("building_07.png"), {100, 112}, Qt::black, drawBuilding<7>},
        {QStringLiteral("building_08.png"), {100, 112}, Qt::black, drawBuilding<8>},
        {QStringLiteral("building_09.png"), {100, 112}, Qt::black, drawBuilding<9>},
        {QStringLiteral("building_10.png"), {100, 112}, Qt::black, drawBuilding<10>},
        {QStringLiteral("building_11.png"), {100, 112}, Qt::black, drawBuilding<11>},
        {QStringLiteral("building_12.png"), {100, 112}, Qt::black, drawBuilding<12>},
        {QStringLiteral("building_13.png"), {100, 112}, Qt::black, drawBuilding<13>},
        {QStringLiteral("building_hq.png"), {100, 112}, Qt::black, drawBuilding<255>},
    };
    std::vector<Picture> pictures;
    for (const PicturePlan& plan : plans) {
        QImage image(plan.size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it must be filled even when the ground is
        // transparent.
        image.fill(plan.ground);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        plan.draw(p, image.rect(), fontFamily);
        // The painter has to let go of the image before it is copied into the list; copying an
        // image still being painted would force a full copy of its pixels.
        p.end();
        pictures.push_back({plan.fileName, image});
    }
    // Badges need a loop of their own because their function also takes a colour and a letter,
    // which the pointer in the other table cannot carry.
    for (const BadgePlan& badge : badges) {
        QImage image(badge.size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        drawBadge(p, image.rect(), fontFamily, badge.colour, badge.letter);
        p.end();
        pictures.push_back({badge.fileName, image});
    }
    return pictures;
}

} // namespace torvane::mediagen
