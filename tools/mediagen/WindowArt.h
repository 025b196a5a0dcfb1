#pragma once

// The window art of the game: skins, button pictures and the program icon,
// drawn from a few shared shapes so every screen looks alike.

#include <QImage>
#include <QString>

#include <vector>

namespace torvane::mediagen {

struct Picture {
    QString fileName; // inside the skins folder
    QImage image;
};

// fontFamily: the family every text of the art is drawn in.
std::vector<Picture> drawWindowArt(const QString& fontFamily);

} // namespace torvane::mediagen
