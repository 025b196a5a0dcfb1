#pragma once

// Buttons made of a picture and a caption label, as the skinned screens have
// them: under the mouse the picture becomes the "selected" one and the caption
// white; otherwise "unselected" and light blue. A click or a mouse move on
// either half reports the button's index.

#include "Controls.h"

#include <QObject>
#include <QPixmap>
#include <filesystem>
#include <vector>

namespace torvane::forms {

class HoverButtons : public QObject {
    Q_OBJECT
public:
    // The two pictures come from files; missing ones leave the pictures empty.
    HoverButtons(QWidget* window, const std::filesystem::path& selectedPicture,
                 const std::filesystem::path& unselectedPicture);

    // Adds button Count(): its picture's and its caption's top-left corner.
    void Add(QPoint picture, QPoint caption, const QFont& font);
    // The same with the pictures stretched to the given rectangle.
    void Add(QRect picture, QPoint caption, const QFont& font);
    int Count() const { return static_cast<int>(pictures_.size()); }
    Image& Picture(int index) { return *pictures_.at(static_cast<size_t>(index)); }
    Label& Caption(int index) { return *captions_.at(static_cast<size_t>(index)); }

    // Highlights button index and no other; an index that is no button highlights none.
    void Highlight(int index);

signals:
    void clicked(int index);
    void hovered(int index);

private:
    QWidget* window_;
    QPixmap selected_;
    QPixmap unselected_;
    std::vector<Image*> pictures_;
    std::vector<Label*> captions_;
};

} // namespace torvane::forms
