#include "Controls.h"
#include "ControlDriver.h"
#include "HoverButtons.h"
#include "Look.h"
#include "MessageBox.h"
#include "TempProgramFolder.h"
#include "TextInk.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <stdexcept>
#include <gtest/gtest.h>

using namespace torvane::forms;
using torvane::test::click;
using torvane::test::hover;
using torvane::test::DrawnOnBlack;
using torvane::test::InkedRows;
using torvane::test::TextOnBlack;

namespace {

TEST(LabelControl, ReportsHoverAndClicksAndFitsItsText) {
    QWidget window;
    Label label(&window, 10, 20);
    label.SetFont(Tahoma(8.25, true));
    label.SetCaption("Go");
    int shortWidth = label.width();
    label.SetCaption("A much longer caption");
    EXPECT_GT(label.width(), shortWidth);
    EXPECT_EQ(label.pos(), QPoint(10, 20));

    int hovers = 0, clicks = 0;
    QObject::connect(&label, &Label::mouseMoved, [&] { ++hovers; });
    QObject::connect(&label, &Label::clicked, [&] { ++clicks; });
    hover(label);
    click(label);
    EXPECT_EQ(hovers, 1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(label.Caption(), "A much longer caption");
}

TEST(LabelControl, FixedSizeLabelKeepsItsSize) {
    QWidget window;
    Label label(&window, 0, 0, 95, 13);
    label.SetCaption("a caption far longer than ninety-five pixels");
    EXPECT_EQ(label.size(), QSize(95, 13));
}

TEST(HoverButtonsControl, HighlightsOnlyTheButtonUnderTheMouse) {
    QWidget window;
    QPixmap selected(150, 23), unselected(150, 23);
    selected.fill(Qt::red);
    unselected.fill(Qt::blue);
    torvane::test::TempProgramFolder folder;
    selected.save(QString::fromStdString((folder / "sel.png").string()));
    unselected.save(QString::fromStdString((folder / "unsel.png").string()));
    HoverButtons buttons(&window, folder / "sel.png", folder / "unsel.png");
    for (int i = 0; i < 3; ++i)
        buttons.Add({24, 200 + 24 * i}, {60, 205 + 24 * i}, Tahoma(8.25, true));
    QObject::connect(&buttons, &HoverButtons::hovered, &buttons, &HoverButtons::Highlight);
    int clickedIndex = -1;
    QObject::connect(&buttons, &HoverButtons::clicked, [&](int i) { clickedIndex = i; });

    hover(buttons.Caption(1));
    EXPECT_EQ(buttons.Caption(1).ForeColor(), CaptionHighlighted);
    EXPECT_EQ(buttons.Picture(1).Picture().toImage().pixelColor(5, 5), QColor(Qt::red));
    for (int other : {0, 2}) {
        EXPECT_EQ(buttons.Caption(other).ForeColor(), QColor(192, 192, 255));
        EXPECT_EQ(buttons.Picture(other).Picture().toImage().pixelColor(5, 5), QColor(Qt::blue));
    }
    hover(buttons.Picture(2));
    EXPECT_EQ(buttons.Caption(2).ForeColor(), CaptionHighlighted);
    EXPECT_EQ(buttons.Caption(1).ForeColor(), CaptionNormal);

    buttons.Highlight(7); // no such button: the background clears every highlight
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(buttons.Caption(i).ForeColor(), CaptionNormal);

    click(buttons.Picture(0));
    EXPECT_EQ(clickedIndex, 0);
    click(buttons.Caption(2));
    EXPECT_EQ(clickedIndex, 2);
}

int ticksWithin(Timer& timer, int ms) {
    int ticks = 0;
    QObject counting; // ends the connection with this call
    QObject::connect(&timer, &Timer::tick, &counting, [&] { ++ticks; });
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return ticks;
}

TEST(TimerControl, TicksWhileEnabledOnly) {
    Timer running(nullptr, 10);
    EXPECT_GE(ticksWithin(running, 100), 2);
    Timer disabled(nullptr, 10, false);
    EXPECT_EQ(ticksWithin(disabled, 50), 0);
    Timer zero(nullptr, 0);
    EXPECT_EQ(ticksWithin(zero, 50), 0) << "interval 0 never ticks";
    disabled.SetEnabled(true);
    EXPECT_GE(ticksWithin(disabled, 100), 2);
}

struct SortCase {
    std::string name;
    std::vector<std::string> added;
    std::vector<std::string> expected;
};

void PrintTo(const SortCase& sortCase, std::ostream* out) {
    *out << sortCase.name;
}

class SortedListBox : public testing::TestWithParam<SortCase> {};

std::vector<std::string> Lines(const ListBox& list) {
    std::vector<std::string> shown;
    for (int i = 0; i < list.ListCount(); ++i)
        shown.push_back(list.List(i));
    return shown;
}

TEST_P(SortedListBox, KeepsAscendingTextOrder) {
    ListBox list(nullptr, 0, 0, 100, 100, true);
    for (const auto& line : GetParam().added)
        list.AddItem(line);
    EXPECT_EQ(Lines(list), GetParam().expected);
}

TEST_P(SortedListBox, AddsManyAtOnceInTheSameOrder) {
    const auto& added = GetParam().added;
    ListBox list(nullptr, 0, 0, 100, 100, true);
    list.AddItem(added.front());
    list.AddItems({added.begin() + 1, added.end()});
    EXPECT_EQ(Lines(list), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, SortedListBox,
    testing::Values(
        SortCase{"Letters", {"b", "c", "a"}, {"a", "b", "c"}},
        SortCase{"CaseIgnored", {"banana", "Apple", "cherry"}, {"Apple", "banana", "cherry"}},
        SortCase{"NumbersAsText",
                 {"9000 Bob 12", "12000 Ann 30", "500 Eve 4"},
                 {"12000 Ann 30", "500 Eve 4", "9000 Bob 12"}},
        SortCase{"Duplicates", {"same", "same"}, {"same", "same"}}),
    [](const testing::TestParamInfo<SortCase>& info) { return info.param.name; });

TEST(ListBoxControl, UnsortedKeepsOrderAndReadsEmptyPastTheEnd) {
    ListBox list(nullptr, 0, 0, 100, 100);
    list.AddItem("z");
    list.AddItem("a");
    EXPECT_EQ(list.List(0), "z");
    EXPECT_EQ(list.List(1), "a");
    EXPECT_EQ(list.List(2), "");
    EXPECT_EQ(list.List(-1), "");
    list.RemoveItem(0);
    EXPECT_EQ(list.ListCount(), 1);
    EXPECT_EQ(list.List(0), "a");
}

TEST(FileListBoxControl, ListsMatchingFilesByName) {
    torvane::test::TempProgramFolder folder;
    for (const char* name : {"languages/German.lng", "languages/english.lng", "languages/Zulu.LNG",
                             "languages/notes.txt", "languages/sub/Deep.lng"})
        folder.write(name, "x");
    FileListBox files("*.lng");
    files.SetPath(folder / "languages");
    ASSERT_EQ(files.ListCount(), 3);
    EXPECT_EQ(files.List(0), "english.lng");
    EXPECT_EQ(files.List(1), "German.lng");
    EXPECT_EQ(files.List(2), "Zulu.LNG");
    EXPECT_EQ(files.List(3), "");

    files.SetPath(folder / "missing");
    EXPECT_EQ(files.ListCount(), 0);
}

TEST(ComboBoxControl, TextCanBeTypedOrChosen) {
    ComboBox combo(nullptr, 0, 0, 145, 21);
    combo.AddItem("English");
    combo.AddItem("Deutsch");
    combo.SetText("Klingon");
    EXPECT_EQ(combo.Text(), "Klingon");
    EXPECT_EQ(combo.ListCount(), 2);
    combo.setCurrentIndex(1);
    EXPECT_EQ(combo.Text(), "Deutsch");
}

TEST(TextBoxControl, ReportsEveryChange) {
    TextBox box(nullptr, 0, 0, 177, 16);
    int changes = 0;
    QObject::connect(&box, &TextBox::changed, [&] { ++changes; });
    box.SetText("Ann");
    box.SetText("Anna");
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(box.Text(), "Anna");
}

TEST(MessageBoxHook, SeesTheBoxAndAnswersIt) {
    std::vector<MessageBoxRequest> seen;
    SetMessageBoxHook([&](const MessageBoxRequest& request) {
        seen.push_back(request);
        return MsgBoxResult::No;
    });
    EXPECT_EQ(MsgBox("Really?", MsgBoxButtons::YesNo, "Question"), MsgBoxResult::No);
    SetMessageBoxHook({});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, "Really?");
    EXPECT_EQ(seen[0].title, "Question");
    EXPECT_EQ(seen[0].buttons, MsgBoxButtons::YesNo);
}

TEST(Fonts, TahomaSizesAreTakenAt96Dpi) {
    EXPECT_EQ(Tahoma(8.25).pixelSize(), 11);
    EXPECT_EQ(Tahoma(9.75, true).pixelSize(), 13);
    EXPECT_TRUE(Tahoma(9.75, true).bold());
    EXPECT_EQ(Tahoma(8.25).family(), "Tahoma") << "fonts-wine provides Tahoma";
}

// White text on black: the brightness summed and which columns hold any ink.
struct Ink {
    int64_t brightness = 0;
    std::vector<bool> columns;
    // The widest run of blank columns between the first and last inked one.
    int widestGap() const {
        int widest = 0, run = 0;
        auto first = std::find(columns.begin(), columns.end(), true);
        auto last = std::find(columns.rbegin(), columns.rend(), true).base();
        for (auto column = first; column < last; ++column) {
            run = *column ? 0 : run + 1;
            widest = std::max(widest, run);
        }
        return widest;
    }
};

Ink inkOf(const QFont& font, const QString& text) {
    const QImage image = TextOnBlack(font, text);
    Ink ink;
    ink.columns.assign(static_cast<size_t>(image.width()), false);
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) {
            const int gray = qGray(image.pixel(x, y));
            ink.brightness += gray;
            if (gray > 64)
                ink.columns[static_cast<size_t>(x)] = true;
        }
    return ink;
}

TEST(Fonts, BoldCaptionsAreHeavierAndKeepTheirSpacing) {
    for (double points : {8.25, 9.75}) {
        SCOPED_TRACE(points);
        const Ink regular = inkOf(Tahoma(points), "N/A");
        const Ink bold = inkOf(Tahoma(points, true), "N/A");
        EXPECT_GT(bold.brightness, regular.brightness * 13 / 10) << "strokes drawn bold";
        EXPECT_EQ(bold.widestGap(), 0) << "the slash touches its letters";
    }
}

TEST(LabelControl, FitsEveryMarkOfItsText) {
    for (const char* text : {"ÜBERSETZUNGEN", "OBERFLÄCHENDESIGN", "ÖL", "Gq"}) {
        for (bool bold : {false, true}) {
            SCOPED_TRACE(std::string(text) + (bold ? " bold" : ""));
            QWidget window;
            Label label(&window, 0, 0);
            label.SetFont(Tahoma(8.25, bold));
            label.SetForeColor(Qt::white);
            label.SetCaption(text);
            EXPECT_EQ(InkedRows(DrawnOnBlack(label)),
                      InkedRows(TextOnBlack(label.font(), QString::fromUtf8(text))));
        }
    }
}

} // namespace

namespace {

QColor pixel(QWidget& widget, int x, int y) {
    return widget.grab().toImage().pixelColor(x, y);
}

TEST(DrawnControls, ShapesLinesAndPictureBoxesPaintTheirColours) {
    QWidget window;
    window.resize(100, 100);
    Shape mark(&window, 10, 10, 20, 20);
    mark.SetFillColor(Qt::red);
    mark.SetBorderColor(Qt::red);
    EXPECT_EQ(pixel(mark, 10, 10), QColor(Qt::red));
    mark.SetFillColor(Qt::green);
    EXPECT_EQ(pixel(mark, 10, 10), QColor(Qt::green));

    Line line(&window, 5, 50, 95, 50, Qt::white);
    EXPECT_EQ(line.geometry().top(), 50);
    EXPECT_EQ(line.width(), 91);
    EXPECT_EQ(pixel(line, 40, 0), QColor(Qt::white));

    PictureBox box(&window, 0, 60, 30, 30, Qt::blue);
    EXPECT_EQ(pixel(box, 15, 15), QColor(Qt::blue));
    int clicks = 0;
    QObject::connect(&box, &PictureBox::clicked, [&] { ++clicks; });
    click(box);
    EXPECT_EQ(clicks, 1);
}

TEST(ImageControl, TakesThePicturesSizeUnlessStretched) {
    torvane::test::TempProgramFolder folder;
    QPixmap picture(40, 20);
    picture.fill(Qt::yellow);
    picture.save(QString::fromStdString((folder / "p.png").string()));
    Image plain(nullptr, 0, 0);
    EXPECT_TRUE(plain.LoadPicture(folder / "p.png"));
    EXPECT_EQ(plain.size(), QSize(40, 20));
    Image stretched(nullptr, 0, 0, 85, 85, true);
    EXPECT_TRUE(stretched.LoadPicture(folder / "p.png"));
    EXPECT_EQ(stretched.size(), QSize(85, 85));
    EXPECT_FALSE(stretched.LoadPicture(folder / "missing.png"));
    EXPECT_TRUE(stretched.Picture().isNull());
}

TEST(CheckBoxControl, ValueIsZeroOrOne) {
    CheckBox box(nullptr, 218, 244, 249, 25, "Trees");
    EXPECT_EQ(box.Value(), 0);
    click(box);
    EXPECT_EQ(box.Value(), 1);
    box.SetValue(0);
    EXPECT_EQ(box.Value(), 0);
    EXPECT_EQ(box.text(), "Trees");
}

} // namespace

TEST(EventGuard, AHandlerThatThrowsIsLoggedAndTheNextEventStillRuns) {
    static QStringList logged;
    logged.clear();
    auto previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { logged << text; });
    int ran = 0;
    QTimer::singleShot(0, [] { throw std::runtime_error("broken handler"); });
    QTimer::singleShot(0, [&ran] { ++ran; });
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    qInstallMessageHandler(previous);
    EXPECT_EQ(ran, 1);
    ASSERT_FALSE(logged.isEmpty());
    EXPECT_TRUE(logged.join('\n').contains("broken handler"));
}

TEST(ProgressBarControl, HoldsItsValueToTheRange) {
    QWidget window;
    ProgressBar bar(&window, 12, 96, 165, 13, 0, 120);
    EXPECT_EQ(bar.Value(), 0);
    bar.SetValue(130);
    EXPECT_EQ(bar.Value(), 120);
    bar.SetValue(-1);
    EXPECT_EQ(bar.Value(), 0);
    bar.SetValue(90);
    bar.SetMax(30); // a shorter turn: the bar stays full, not reset
    EXPECT_EQ(bar.Value(), 30);
    bar.SetMin(40);
    EXPECT_EQ(bar.Value(), 40);
}
