#pragma once

// The controls the game windows are made of. Each is placed at a fixed pixel
// position in its parent and takes its texts as UTF-8. Events are Qt signals:
// clicked() on a left-button release inside the control, mouseMoved() for every
// mouse move over it (also without a button, for hover highlights).

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QTimer>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace torvane::forms {

QString ToQt(std::string_view text);
std::string FromQt(const QString& text);

// Text colour and background of any control; an invalid background leaves it transparent.
void SetColors(QWidget& control, const QColor& fore, const QColor& back = QColor());

// What Label and Image have in common: a QLabel that reports clicks and mouse moves.
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickableLabel(QWidget* parent);

signals:
    void clicked();
    void mouseMoved();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// A text label, transparent over the window's skin. Width 0: sized to its text.
class Label : public ClickableLabel {
    Q_OBJECT
public:
    Label(QWidget* parent, int x, int y, int width = 0, int height = 0);
    void SetCaption(std::string_view text);
    std::string Caption() const { return FromQt(text()); }
    void SetForeColor(const QColor& color);
    QColor ForeColor() const;
    void SetFont(const QFont& font);

private:
    void fitToText();
    bool autoSize_;
};

// A picture from a file. Without Stretch it takes the picture's size; with it the
// picture is drawn to the control's size. A missing file shows nothing.
class Image : public ClickableLabel {
    Q_OBJECT
public:
    Image(QWidget* parent, int x, int y, int width = 0, int height = 0, bool stretch = false);
    bool LoadPicture(const std::filesystem::path& file);
    void SetPicture(const QPixmap& picture);
    QPixmap Picture() const { return pixmap(); }

private:
    bool stretch_;
};

// A box with a background colour and an optional picture; may hold other controls.
class PictureBox : public QWidget {
    Q_OBJECT
public:
    PictureBox(QWidget* parent, int x, int y, int width, int height,
               const QColor& back = Qt::black);
    bool LoadPicture(const std::filesystem::path& file);
    void SetPicture(const QPixmap& picture);
    QPixmap Picture() const { return picture_; }
    void SetBackColor(const QColor& color);
    QColor BackColor() const { return back_; }

signals:
    void clicked();
    void mouseMoved();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPixmap picture_;
    QColor back_;
};

// A drawn rectangle or ellipse, filled or open.
class Shape : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Rectangle, Oval };
    Shape(QWidget* parent, int x, int y, int width, int height, Kind kind = Kind::Rectangle);
    void SetFillColor(const QColor& color); // an invalid colour: not filled
    QColor FillColor() const { return fill_; }
    void SetBorderColor(const QColor& color);
    QColor BorderColor() const { return border_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
    QColor fill_;
    QColor border_{Qt::black};
};

// A straight line between two points of its parent, one pixel wide.
class Line : public QWidget {
    Q_OBJECT
public:
    Line(QWidget* parent, int x1, int y1, int x2, int y2, const QColor& color = Qt::white);
    QColor BorderColor() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPoint from_, to_;
    QColor color_;
};

class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    CheckBox(QWidget* parent, int x, int y, int width, int height, std::string_view caption);
    int Value() const { return isChecked() ? 1 : 0; }
    void SetValue(int value) { setChecked(value != 0); }

protected:
    // A click anywhere on the box toggles it, not only on its mark and text.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// A combo box whose text can also be typed.
class ComboBox : public QComboBox {
    Q_OBJECT
public:
    ComboBox(QWidget* parent, int x, int y, int width, int height);
    void AddItem(std::string_view item);
    void Clear() { clear(); }
    int ListCount() const { return count(); }
    std::string List(int index) const;
    std::string Text() const { return FromQt(currentText()); }
    void SetText(std::string_view text);
};

// A list of lines; a sorted list keeps them in ascending text order, ignoring
// letter case as a list box does (ties in exact order).
class ListBox : public QListWidget {
    Q_OBJECT
public:
    ListBox(QWidget* parent, int x, int y, int width, int height, bool sorted = false);
    void AddItem(std::string_view item);
    // Many lines at once; a sorted list sorts them in one go.
    void AddItems(const std::vector<std::string>& items);
    void RemoveItem(int index);
    void Clear() { clear(); }
    int ListCount() const { return count(); }
    // The line at index from 0; empty at or past the end.
    std::string List(int index) const;
    int ListIndex() const { return currentRow(); }
    void SetListIndex(int index) { setCurrentRow(index); }

private:
    int InsertionRow(const QString& text) const;
    bool sorted_;
};

// A one-line text box; changed() follows every change of its text.
class TextBox : public QLineEdit {
    Q_OBJECT
public:
    TextBox(QWidget* parent, int x, int y, int width, int height);
    std::string Text() const { return FromQt(text()); }
    void SetText(std::string_view value) { setText(ToQt(value)); }

signals:
    void changed();
};

// The files of a folder that match a pattern ("*.lng"), letter case ignored,
// sorted by name; never shown.
class FileListBox {
public:
    explicit FileListBox(std::string pattern = "*.*") : pattern_(std::move(pattern)) {}
    void SetPath(const std::filesystem::path& folder);
    void SetPattern(std::string pattern);
    int ListCount() const { return static_cast<int>(names_.size()); }
    // The file name at index from 0; empty at or past the end.
    std::string List(int index) const;

private:
    void refresh();
    std::filesystem::path folder_;
    std::string pattern_;
    std::vector<std::string> names_;
};

// A bar that fills from Min to Max; a value outside the range is held to it.
class ProgressBar : public QProgressBar {
    Q_OBJECT
public:
    ProgressBar(QWidget* parent, int x, int y, int width, int height, int min = 0, int max = 100);
    int Min() const { return minimum(); }
    int Max() const { return maximum(); }
    int Value() const { return value(); }
    void SetMin(int min);
    void SetMax(int max);
    void SetValue(int value);
};

// A timer that ticks every Interval milliseconds while enabled; interval 0 never ticks.
class Timer : public QObject {
    Q_OBJECT
public:
    Timer(QObject* parent, int intervalMs, bool enabled = true);
    void SetEnabled(bool enabled);
    bool Enabled() const { return enabled_; }
    void SetInterval(int intervalMs);
    int Interval() const { return interval_; }

signals:
    void tick();

private:
    void apply();
    QTimer timer_;
    int interval_;
    bool enabled_;
};

} // namespace torvane::forms
