/*
 * Builds each button from an Image and a Label placed on the window and joins the signals of both
 * halves into one clicked() or hovered() carrying the button's index. hovered() only reports; the
 * look changes when Highlight is called, which sets every button again.
 */
#include "HoverButtons.h"

#include "Look.h"

namespace torvane::forms {

HoverButtons::HoverButtons(QWidget* window, const std::filesystem::path& selectedPicture,
                           const std::filesystem::path& unselectedPicture)
    : QObject(window), window_(window), selected_(QString::fromStdString(selectedPicture.string())),
      unselected_(QString::fromStdString(unselectedPicture.string())) {}

void HoverButtons::Add(QPoint picturePos, QPoint captionPos, const QFont& font) {
    // A picture given only by its corner is 150 by 23 pixels.
    Add(QRect(picturePos, QSize(150, 23)), captionPos, font);
}

void HoverButtons::Add(QRect pictureArea, QPoint captionPos, const QFont& font) {
    // Count() is read before the two push_backs below, so it equals the new button's position. The
    // lambdas keep it by value, which stays right because no button is ever removed.
    int index = Count();
    auto* picture = new Image(window_, pictureArea.x(), pictureArea.y(), pictureArea.width(),
                              pictureArea.height(), true);
    picture->SetPicture(unselected_);
    auto* caption = new Label(window_, captionPos.x(), captionPos.y());
    caption->SetFont(font);
    caption->SetForeColor(CaptionNormal);
    caption->raise();
    connect(picture, &Image::clicked, this, [this, index] { emit clicked(index); });
    connect(caption, &Label::clicked, this, [this, index] { emit clicked(index); });
    connect(picture, &Image::mouseMoved, this, [this, index] { emit hovered(index); });
    connect(caption, &Label::mouseMoved, this, [this, index] { emit hovered(index); });
    pictures_.push_back(picture);
    captions_.push_back(caption);
}

void HoverButtons::Highlight(int index) {
    for (int i = 0; i < Count(); ++i) {
        bool on = i == index;
        Picture(i).SetPicture(on ? selected_ : unselected_);
        Caption(i).SetForeColor(on ? CaptionHighlighted : CaptionNormal);
    }
}

} // namespace torvane::forms
