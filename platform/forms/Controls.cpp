/*
 * Builds the game's controls on Qt widgets, converting UTF-8 to QString on the way in and back on
 * the way out. Setters of the painted controls store a value and ask for a repaint, and the paint
 * handlers draw from what was stored. Mouse releases pass one shared click test before clicked()
 * goes out. The file list and the timer bring themselves up to date through one private helper
 * after each change.
 */
#include "Controls.h"

#include <algorithm>

#include <QDir>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace torvane::forms {

QString ToQt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromQt(const QString& text) {
    return text.toStdString();
}

// Starts from the control's present palette, so roles not named here keep their colours. A later
// call with an invalid background leaves an earlier background in place.
void SetColors(QWidget& control, const QColor& fore, const QColor& back) {
    QPalette palette = control.palette();
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, fore);
    if (back.isValid()) {
        for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
            palette.setColor(role, back);
        control.setAutoFillBackground(true);
    }
    control.setPalette(palette);
}

namespace {
// Qt sends the release to the widget that took the press, even when the pointer has left it; the
// position test lets a player drag off a control to cancel the click.
bool isClick(QMouseEvent* event, QWidget* widget) {
    return event->button() == Qt::LeftButton &&
           widget->rect().contains(event->position().toPoint());
}
} // namespace

// ---- Label and Image

ClickableLabel::ClickableLabel(QWidget* parent) : QLabel(parent) {
    // Without tracking, Qt reports moves only while a button is held.
    setMouseTracking(true);
}

void ClickableLabel::mouseMoveEvent(QMouseEvent*) {
    emit mouseMoved();
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (isClick(event, this))
        emit clicked();
}

Label::Label(QWidget* parent, int x, int y, int width, int height)
    : ClickableLabel(parent), autoSize_(width == 0) {
    move(x, y);
    if (!autoSize_)
        resize(width, height);
}

void Label::SetCaption(std::string_view caption) {
    setText(ToQt(caption));
    fitToText();
}

void Label::SetForeColor(const QColor& color) {
    SetColors(*this, color);
}

QColor Label::ForeColor() const {
    return palette().color(QPalette::WindowText);
}

void Label::SetFont(const QFont& font) {
    setFont(font);
    fitToText();
}

// Sets margins for ink outside the font's usual box, then takes the size hint, which includes
// them. With ink from -2 to 41 across, top -15 and bottom 4, and an advance of 40, ascent 12 and
// descent 4, the margins are 2 left, 3 top, 2 right and 1 bottom.
void Label::fitToText() {
    if (!autoSize_)
        return;
    // The font's ascent and descent leave out marks such as the dots of "Ä", so
    // margins make room for the ink. The top margin also covers the font's
    // accented capitals, so every label of one font keeps its baseline.
    const QFontMetrics metrics(font());
    const QRect ink = metrics.boundingRect(text());
    const int top = std::min(ink.top(), metrics.boundingRect(QStringLiteral("ÄÖÜ")).top());
    const int advance = metrics.horizontalAdvance(text());
    setContentsMargins(std::max(0, -ink.left()), std::max(0, -metrics.ascent() - top),
                       std::max(0, ink.right() + 1 - advance),
                       std::max(0, ink.bottom() + 1 - metrics.descent()));
    resize(sizeHint());
}

Image::Image(QWidget* parent, int x, int y, int width, int height, bool stretch)
    : ClickableLabel(parent), stretch_(stretch) {
    setScaledContents(stretch);
    move(x, y);
    if (width > 0)
        resize(width, height);
}

bool Image::LoadPicture(const std::filesystem::path& file) {
    QPixmap picture(QString::fromStdString(file.string()));
    // A failed load also replaces the earlier picture, with an empty one, and the control keeps
    // its size.
    SetPicture(picture);
    return !picture.isNull();
}

void Image::SetPicture(const QPixmap& picture) {
    setPixmap(picture);
    if (!stretch_ && !picture.isNull())
        resize(picture.size());
}

// ---- PictureBox

PictureBox::PictureBox(QWidget* parent, int x, int y, int width, int height, const QColor& back)
    : QWidget(parent), back_(back) {
    setMouseTracking(true);
    setGeometry(x, y, width, height);
}

bool PictureBox::LoadPicture(const std::filesystem::path& file) {
    SetPicture(QPixmap(QString::fromStdString(file.string())));
    return !picture_.isNull();
}

void PictureBox::SetPicture(const QPixmap& picture) {
    picture_ = picture;
    update();
}

void PictureBox::SetBackColor(const QColor& color) {
    back_ = color;
    update();
}

void PictureBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), back_);
    if (!picture_.isNull())
        painter.drawPixmap(0, 0, picture_);
}

void PictureBox::mouseMoveEvent(QMouseEvent*) {
    emit mouseMoved();
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
    if (isClick(event, this))
        emit clicked();
}

// ---- Shape and Line

Shape::Shape(QWidget* parent, int x, int y, int width, int height, Kind kind)
    : QWidget(parent), kind_(kind) {
    // Clicks and moves go to the widget beneath, so a decoration does not block it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(x, y, width, height);
}

void Shape::SetFillColor(const QColor& color) {
    fill_ = color;
    update();
}

void Shape::SetBorderColor(const QColor& color) {
    border_ = color;
    update();
}

void Shape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(border_.isValid() ? QPen(border_) : QPen(Qt::NoPen));
    painter.setBrush(fill_.isValid() ? QBrush(fill_) : QBrush(Qt::NoBrush));
    // A one-pixel outline reaches one pixel past the box's width and height, so a widget 10 wide
    // draws a box 9 wide, covering columns 0 to 9.
    QRect box = rect().adjusted(0, 0, -1, -1);
    if (kind_ == Kind::Oval)
        painter.drawEllipse(box);
    else
        painter.drawRect(box);
}

Line::Line(QWidget* parent, int x1, int y1, int x2, int y2, const QColor& color)
    : QWidget(parent), color_(color) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QRect box = QRect(QPoint(x1, y1), QPoint(x2, y2)).normalized();
    // Corner points are inclusive: from (4, 5) to (10, 5) the widget is 7 wide and 1 high. The
    // stored ends become (0, 0) and (6, 0), since painting uses the widget's own coordinates.
    setGeometry(box);
    from_ = QPoint(x1, y1) - box.topLeft();
    to_ = QPoint(x2, y2) - box.topLeft();
}

void Line::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(color_);
    painter.drawLine(from_, to_);
}

// ---- CheckBox, ComboBox, ListBox, TextBox

CheckBox::CheckBox(QWidget* parent, int x, int y, int width, int height, std::string_view caption)
    : QCheckBox(ToQt(caption), parent) {
    setGeometry(x, y, width, height);
}

ComboBox::ComboBox(QWidget* parent, int x, int y, int width, int height) : QComboBox(parent) {
    setEditable(true);
    // Otherwise Enter would add the typed text to the list.
    setInsertPolicy(QComboBox::NoInsert);
    setGeometry(x, y, width, height);
}

void ComboBox::AddItem(std::string_view item) {
    addItem(ToQt(item));
}

std::string ComboBox::List(int index) const {
    return index >= 0 && index < count() ? FromQt(itemText(index)) : std::string();
}

void ComboBox::SetText(std::string_view value) {
    setEditText(ToQt(value));
}

ListBox::ListBox(QWidget* parent, int x, int y, int width, int height, bool sorted)
    : QListWidget(parent), sorted_(sorted) {
    setGeometry(x, y, width, height);
}

namespace {
// The sorted list's order: letter case ignored, ties broken by the exact text.
bool SortsBefore(const QString& a, const QString& b) {
    int order = QString::compare(a, b, Qt::CaseInsensitive);
    return order < 0 || (order == 0 && a < b);
}
} // namespace

void ListBox::AddItem(std::string_view item) {
    QString text = ToQt(item);
    insertItem(sorted_ ? InsertionRow(text) : count(), text);
}

void ListBox::AddItems(const std::vector<std::string>& items) {
    QStringList lines;
    lines.reserve(count() + static_cast<int>(items.size()));
    if (sorted_)
        for (int row = 0; row < count(); ++row)
            lines.append(item(row)->text());
    for (const std::string& line : items)
        lines.append(ToQt(line));
    if (!sorted_) {
        addItems(lines.mid(count()));
        return;
    }
    // One sort and one fill: inserting one by one shifts the rows each time.
    std::stable_sort(lines.begin(), lines.end(), SortsBefore);
    // This also drops the current row, so an index read before the call no longer applies.
    clear();
    addItems(lines);
}

// Binary search for the first row that sorts after the text; it relies on the rows being in order
// already. For "Beta" among "alpha", "beta", "gamma" it tries row 1 (high becomes 1), then row 0
// (low becomes 1) and returns 1. A duplicate goes after its equals.
int ListBox::InsertionRow(const QString& text) const {
    int low = 0;
    int high = count();
    while (low < high) {
        int middle = low + (high - low) / 2;
        if (SortsBefore(text, item(middle)->text()))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

void ListBox::RemoveItem(int index) {
    // takeItem gives up ownership, so the row must be deleted here; for an index out of range it
    // returns null, which delete accepts.
    delete takeItem(index);
}

std::string ListBox::List(int index) const {
    return index >= 0 && index < count() ? FromQt(item(index)->text()) : std::string();
}

TextBox::TextBox(QWidget* parent, int x, int y, int width, int height) : QLineEdit(parent) {
    setGeometry(x, y, width, height);
    setFrame(false);
    connect(this, &QLineEdit::textChanged, this, &TextBox::changed);
}

// ---- FileListBox

void FileListBox::SetPath(const std::filesystem::path& folder) {
    folder_ = folder;
    refresh();
}

void FileListBox::SetPattern(std::string pattern) {
    pattern_ = std::move(pattern);
    refresh();
}

std::string FileListBox::List(int index) const {
    return index >= 0 && index < ListCount() ? names_[static_cast<size_t>(index)] : std::string();
}

// The names are a snapshot: a file created later appears only after the next SetPath() or
// SetPattern(). Without a folder the list is empty.
void FileListBox::refresh() {
    names_.clear();
    if (folder_.empty())
        return;
    QDir dir(QString::fromStdString(folder_.string()));
    // IgnoreCase concerns the sort; the name filter ignores case because QDir::CaseSensitive is
    // not given.
    const auto files = dir.entryList({ToQt(pattern_)}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : files)
        names_.push_back(FromQt(name));
}

// ---- Timer

Timer::Timer(QObject* parent, int intervalMs, bool enabled)
    : QObject(parent), interval_(intervalMs), enabled_(enabled) {
    connect(&timer_, &QTimer::timeout, this, &Timer::tick);
    apply();
}

void Timer::SetEnabled(bool enabled) {
    enabled_ = enabled;
    apply();
}

void Timer::SetInterval(int intervalMs) {
    interval_ = intervalMs;
    apply();
}

// Starting a running QTimer restarts it, so a setter call on an active timer begins a full new
// interval. An enabled timer with interval 0 stands still and starts once SetInterval() gives a
// positive one.
void Timer::apply() {
    if (enabled_ && interval_ > 0)
        timer_.start(interval_);
    else
        timer_.stop();
}

} // namespace torvane::forms

namespace torvane::forms {

ProgressBar::ProgressBar(QWidget* parent, int x, int y, int width, int height, int min, int max)
    : QProgressBar(parent) {
    setGeometry(x, y, width, height);
    setTextVisible(false);
    setRange(min, max);
    setValue(min);
}

// A new range resets a QProgressBar whose value falls outside; keep it held instead.
void ProgressBar::SetMin(int min) {
    int held = value();
    setMinimum(min);
    SetValue(held);
}

void ProgressBar::SetMax(int max) {
    int held = value();
    setMaximum(max);
    SetValue(held);
}

// QProgressBar ignores a value outside its range; the game's bars hold it to the range.
void ProgressBar::SetValue(int value) {
    // setMinimum() and setMaximum() move the other bound when the two would cross, so clamp gets
    // an ordered range. With 0 to 100 and value 30, SetMin(50) ends at 50.
    setValue(std::clamp(value, minimum(), maximum()));
}

} // namespace torvane::forms
