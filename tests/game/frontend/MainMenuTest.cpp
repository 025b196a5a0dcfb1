/*
 * Runs the main menu and the screens reached from it, credits and manual above all, against a
 * temporary folder holding a generated language file and configuration. The fixture writes those
 * files and then calls Main, which brings up the menu; the tests hover and click and look at which
 * forms are loaded, at captions and colours, and at the music mode. In the generated language,
 * text n reads "E" followed by n, so a caption shows which language line it came from. Some tests
 * render widgets and compare pixels, to catch clipped text and light patches.
 */
#include "FrontendFixture.h"

#include "Form.h"
#include "Look.h"
#include "Musik.h"
#include "Shared.h"
#include "frmCredits.h"
#include "frmMainMenu.h"
#include "frmManual.h"
#include "frmMenuMultiplayerClient.h"
#include "frmMenuMultiplayerHost.h"
#include "mdlMain.h"
#include "TextInk.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextLayout>

#include <filesystem>

namespace torvane::test {
namespace {

// Carries out the deletions queued by deleteLater, for all objects. No event loop runs in these
// tests, and Qt does not treat such deletions as ordinary events in processEvents, so they have to
// be sent explicitly.
void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

const QColor lightBlue(192, 192, 255);
const QColor white(255, 255, 255);

class MainMenu : public FrontendTest {
protected:
    void SetUp() override {
        FrontendTest::SetUp();
        writeLanguage("English", "E");
        // With this marker present the start does not ask for the language. It has to be in place,
        // like the language and the configuration, before Main runs.
        folder.write("launched.tmp", "\"1\"\r\n");
        writeConfiguration(configurationWith({{"language", "English"}}));
        ASSERT_TRUE(Main());
    }
    // Looks the form up on each call instead of keeping a reference: after an Unload the old
    // object is gone, and Instance loads a new one.
    frmMainMenu& menu() { return forms::Instance<frmMainMenu>(); }
    forms::Label& caption(int i) { return menu().TextBtn(i); }
    // Returns the indices of the highlighted entries and also fails if a caption has a colour
    // other than the two expected, so a half-changed colour cannot pass as unlit.
    std::vector<int> whiteCaptions() {
        std::vector<int> highlighted;
        for (int i = 0; i < frmMainMenu::EntryCount; ++i) {
            QColor color = caption(i).ForeColor();
            EXPECT_TRUE(color == white || color == lightBlue) << "entry " << i;
            if (color == white)
                highlighted.push_back(i);
        }
        return highlighted;
    }
};

TEST_F(MainMenu, EntriesShowTheLanguagesCaptionsAtTheirPlaces) {
    // Six entries stand 24 pixels apart, from 205 to 325; the seventh, which quits, sits apart at
    // the bottom.
    const std::vector<std::pair<QPoint, std::string>> expected = {
        {{60, 205}, "E1"}, {{60, 229}, "E2"}, {{60, 253}, "E3"}, {{60, 277}, "E4"},
        {{60, 301}, "E5"}, {{60, 325}, "E6"}, {{64, 533}, "E7"}};
    for (int i = 0; i < frmMainMenu::EntryCount; ++i) {
        EXPECT_EQ(caption(i).pos(), expected[i].first) << "entry " << i;
        EXPECT_EQ(caption(i).Caption(), expected[i].second) << "entry " << i;
        EXPECT_EQ(caption(i).font().pixelSize(), 11);
        EXPECT_TRUE(caption(i).font().bold());
    }
    EXPECT_EQ(menu().ImageBtn(6).pos(), QPoint(24, 528));
    EXPECT_EQ(menu().lblVersion->Caption(), "v 1.3");
    EXPECT_EQ(menu().lblVersion->pos(), QPoint(2, 683));
    EXPECT_EQ(menu().lblVersion->ForeColor(), white);
    EXPECT_EQ(menu().size(), QSize(1000, 700));
    EXPECT_EQ(menu().lblMusikTitel->Caption(), "");
}

TEST_F(MainMenu, HoverLightsOneEntryAndTheBackgroundNone) {
    EXPECT_TRUE(whiteCaptions().empty());
    hover(caption(3));
    EXPECT_EQ(whiteCaptions(), std::vector<int>{3});
    // The picture beside a caption has to light that caption just as the caption itself does, and
    // put out the one lit before.
    hover(menu().ImageBtn(5));
    EXPECT_EQ(whiteCaptions(), std::vector<int>{5});
    hover(menu(), QPoint(700, 100));
    EXPECT_TRUE(whiteCaptions().empty());
}

class MusicTypeLabel : public MainMenu,
                       public testing::WithParamInterface<std::pair<int, std::string>> {};

// The label is filled in when the form loads, so the type is set first and the menu then unloaded;
// the next menu() call loads it again with the new type. Type 3 has no caption and leaves the
// label empty.
TEST_P(MusicTypeLabel, FollowsTheMusicTypeWhenTheMenuLoads) {
    forms::Instance<Musik>().MusicType = static_cast<uint8_t>(GetParam().first);
    menu().Unload();
    EXPECT_EQ(menu().lblMusikTyp->Caption(), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Types, MusicTypeLabel,
                         testing::Values(std::pair{0, "E8"}, std::pair{1, "E9"},
                                         std::pair{2, "E10"}, std::pair{3, ""}));

TEST_F(MainMenu, GameEntriesOpenTheSetupAndTheServerList) {
    // Set to the menu's mode by hand, so that the 0 found after the click must come from leaving
    // the menu.
    forms::Instance<Musik>().InMenu = 1;
    click(caption(0));
    settle();
    EXPECT_EQ(forms::Instance<Musik>().InMenu, 0);
    EXPECT_FALSE(forms::IsLoaded<frmMainMenu>());
    ASSERT_TRUE(forms::IsLoaded<frmMenuMultiplayerHost>());
    forms::Instance<frmMenuMultiplayerHost>().CancelSetup();
    settle();
    EXPECT_FALSE(forms::IsLoaded<frmMenuMultiplayerHost>());
    click(caption(1));
    settle();
    EXPECT_TRUE(forms::IsLoaded<frmMenuMultiplayerClient>());
    EXPECT_FALSE(forms::IsLoaded<frmMainMenu>());
    EXPECT_EQ(exits, 0);
}

TEST_F(MainMenu, QuitEndsTheProgram) {
    click(menu().ImageBtn(6));
    EXPECT_EQ(exits, 1);
}

// Follows the way into the credits and back: the music mode goes to 0 on leaving the menu and
// returns to 1 with it.
TEST_F(MainMenu, CreditsOpenAndCancelBringsTheMenuBack) {
    click(caption(5));
    EXPECT_FALSE(forms::IsLoaded<frmMainMenu>());
    EXPECT_EQ(forms::Instance<Musik>().InMenu, 0);
    frmCredits& credits = forms::Instance<frmCredits>();
    EXPECT_TRUE(credits.isVisible());
    EXPECT_EQ(credits.Fenstertitel->Caption(), "E64");
    EXPECT_EQ(credits.Headings[0]->Caption(), "E65");
    EXPECT_EQ(credits.TextBtn(0).Caption(), "E40");

    hover(credits.TextBtn(0));
    EXPECT_EQ(credits.TextBtn(0).ForeColor(), white);
    hover(credits, QPoint(900, 50));
    EXPECT_EQ(credits.TextBtn(0).ForeColor(), lightBlue);

    click(credits.ImageBtn(0));
    EXPECT_FALSE(forms::IsLoaded<frmCredits>());
    EXPECT_TRUE(forms::IsLoaded<frmMainMenu>());
    EXPECT_TRUE(menu().isVisible());
    EXPECT_EQ(menu().TextBtn(0).Caption(), "E1") << "the menu loads afresh";
    EXPECT_EQ(forms::Instance<Musik>().InMenu, 1);
}

TEST_F(MainMenu, CreditHeadingsAreUpperCase) {
    folder.write("languages/English.lng", [] {
        std::string file;
        for (int n = 1; n <= 142; ++n)
            file += "\"" + std::string(n == 66 ? "Programmierung für alle" : "e") +
                    std::to_string(n) + "\"\r\n";
        return file;
    }());
    ASSERT_EQ(Language().LoadLanguageFile("English"), clsLanguage::LoadResult::Loaded);
    EXPECT_EQ(forms::Instance<frmCredits>().Headings[1]->Caption(), "PROGRAMMIERUNG FÜR ALLE66");
    EXPECT_EQ(forms::Instance<frmCredits>().Headings[7]->Caption(), "E72");
}

// Draws each heading of the shipped German file as its label shows it and again as free text in
// the same font, then compares the rows that hold ink. A label too low for its text would cut off
// the dots of a capital umlaut and lose rows.
TEST_F(MainMenu, GermanCreditHeadingsShowEveryMark) {
    const auto shipped = std::filesystem::path(TORVANE_SOURCE_DIR) / "assets" / "languages";
    std::filesystem::copy_file(shipped / "German.lng", folder.path() / "languages" / "German.lng");
    ASSERT_EQ(Language().LoadLanguageFile("German"), clsLanguage::LoadResult::Loaded);
    frmCredits& credits = forms::Instance<frmCredits>();
    int umlauts = 0;
    for (forms::Label* heading : credits.Headings) {
        const QString text = heading->text();
        SCOPED_TRACE(text.toStdString());
        // Adds 1 for a heading with a capital umlaut. The count is checked at the end because
        // without such headings the comparison would prove nothing about the marks.
        umlauts += text.contains(QRegularExpression("[ÄÖÜ]"));
        EXPECT_EQ(InkedRows(DrawnOnBlack(*heading)), InkedRows(TextOnBlack(heading->font(), text)));
    }
    EXPECT_GE(umlauts, 2) << "the German headings hold capitals with umlauts";
}

class Manual : public MainMenu {};

TEST_F(Manual, ShowsTheLocalPageAndReturnsToTheMenu) {
    folder.write("anleitung/index.html",
                 "<html><body><h1>How to play</h1><p>Build houses.</p></body></html>");
    click(caption(4));
    EXPECT_FALSE(forms::IsLoaded<frmMainMenu>());
    EXPECT_EQ(forms::Instance<Musik>().InMenu, 0);
    frmManual& manual = forms::Instance<frmManual>();
    EXPECT_EQ(manual.Fenstertitel->Caption(), "E5");
    EXPECT_EQ(manual.WB1->geometry(), QRect(167, 145, 654, 384));
    EXPECT_TRUE(manual.WB1->toPlainText().contains("Build houses."));

    click(manual.TextBtn(0));
    EXPECT_FALSE(forms::IsLoaded<frmManual>());
    EXPECT_TRUE(forms::IsLoaded<frmMainMenu>());
    EXPECT_EQ(forms::Instance<Musik>().InMenu, 1);
}

// The viewer has to refuse remote addresses both as resources inside a page and as pages to go to,
// while a plain file name still resolves to the manual's own folder.
TEST_F(Manual, LoadsNothingRemoteAndFollowsNoOutsideLink) {
    folder.write("anleitung/index.html", "<p>Local</p><a href=\"http://127.0.0.1:9/x\">out</a>");
    folder.write("anleitung/more.html", "<p>More</p>");
    frmManual& manual = forms::Instance<frmManual>();
    LocalPageBrowser& browser = *manual.WB1;
    EXPECT_FALSE(
        browser.loadResource(QTextDocument::ImageResource, QUrl("http://127.0.0.1:9/a.png"))
            .isValid());
    EXPECT_TRUE(browser.loadResource(QTextDocument::HtmlResource, QUrl("more.html")).isValid());

    // A refused page must leave the current one in place: the source stays a local file and its
    // text is still shown.
    browser.setSource(QUrl("http://127.0.0.1:9/x"));
    EXPECT_TRUE(browser.source().isLocalFile());
    EXPECT_TRUE(browser.toPlainText().contains("Local"));
    browser.setSource(QUrl("more.html"));
    EXPECT_TRUE(browser.toPlainText().contains("More"));
}

// With no page written, the viewer shows a single line that names the folder and the file it
// looked for.
TEST_F(Manual, MissingPageShowsALineSayingSo) {
    frmManual& manual = forms::Instance<frmManual>();
    const QString text = manual.WB1->toPlainText();
    EXPECT_TRUE(text.contains("anleitung") && text.contains("index.html")) << text.toStdString();
    EXPECT_FALSE(text.contains('\n'));
}

// Two long sections, each marked with a language's name.
std::string twoLanguagePage() {
    // Forty paragraphs in each part make the page much taller than the 384 pixel viewer, so the
    // second heading can be scrolled right to the top. The English paragraphs are long enough to
    // wrap, which the line gap test relies on.
    std::string page = "<html><body><a name=\"english\"></a><h2>English part</h2>";
    for (int i = 0; i < 40; ++i)
        page += "<p>A long paragraph of the English part that wraps over more than one line "
                "in the viewer, so the lines of one paragraph can be measured.</p>";
    page += "<a name=\"german\"></a><h2>Deutscher Teil</h2>";
    for (int i = 0; i < 40; ++i)
        page += "<p>Ein Absatz.</p>";
    return page + "</body></html>";
}

// The point lies just inside the upper left corner of the viewport, so the block found there is
// the one the page has been scrolled to.
QString topVisibleBlock(QTextBrowser& browser) {
    return browser.cursorForPosition(QPoint(4, 4)).block().text();
}

TEST_F(Manual, OpensAtThePlayersLanguage) {
    folder.write("anleitung/index.html", twoLanguagePage());
    for (const auto& [language, heading] :
         {std::pair{"English", "English part"}, std::pair{"German", "Deutscher Teil"}}) {
        SCOPED_TRACE(language);
        Language().SelectedLanguage = language;
        // The page position is chosen while the form loads, so a form left from the previous
        // language would still stand at the old heading.
        forms::Unload<frmManual>();
        frmManual& manual = forms::Instance<frmManual>();
        manual.Show();
        QCoreApplication::processEvents();
        EXPECT_EQ(topVisibleBlock(*manual.WB1), heading);
    }
}

TEST_F(Manual, LinesOfAParagraphKeepAGap) {
    folder.write("anleitung/index.html", twoLanguagePage());
    frmManual& manual = forms::Instance<frmManual>();
    manual.Show();
    QCoreApplication::processEvents();
    // Block 0 is the heading, so block 1 is the first of the wrapping paragraphs. Its line
    // positions exist only once the shown page has been laid out.
    QTextBlock paragraph = manual.WB1->document()->findBlockByNumber(1);
    QTextLayout* layout = paragraph.layout();
    ASSERT_GE(layout->lineCount(), 2) << paragraph.text().toStdString();
    const QTextLine first = layout->lineAt(0);
    EXPECT_GE(layout->lineAt(1).y() - first.y(), first.height() * 1.3);
}

TEST_F(Manual, ViewerIsDarkLikeTheSkin) {
    folder.write("anleitung/index.html", twoLanguagePage());
    frmManual& manual = forms::Instance<frmManual>();
    manual.Show();
    QCoreApplication::processEvents();
    EXPECT_EQ(manual.WB1->frameShape(), QFrame::NoFrame);
    ASSERT_TRUE(manual.WB1->verticalScrollBar()->isVisible());
    const QImage shot = manual.WB1->grab().toImage();
    // Counts bright pixels in the rightmost 16 columns, where the scroll bar is, so the light text
    // of the page itself does not matter. The check above makes sure the bar is shown, or the
    // strip would hold no bar to judge.
    int light = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (qGray(shot.pixel(x, y)) > 170 && x >= shot.width() - 16)
                ++light;
    EXPECT_EQ(light, 0) << "light pixels in the scroll bar";
    for (QPoint corner : {QPoint(0, 0), QPoint(0, shot.height() - 1)})
        EXPECT_LT(qGray(shot.pixel(corner)), 40) << "no light frame";
}

} // namespace
} // namespace torvane::test
