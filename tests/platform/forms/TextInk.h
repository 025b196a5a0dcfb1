#pragma once

// Where text leaves ink: a control or a free text drawn white on black, and the
// rows that hold any ink. A clipped mark shows as a row fewer.

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QWidget>

namespace torvane::test {

inline QImage DrawnOnBlack(QWidget& control) {
    QImage image(control.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    control.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The text as a painter draws it with room all round.
inline QImage TextOnBlack(const QFont& font, const QString& text) {
    QImage image(400, 60, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(10, 40, text);
    return image;
}

inline int InkedRows(const QImage& image) {
    int rows = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) > 32) {
                ++rows;
                break;
            }
    return rows;
}

} // namespace torvane::test
