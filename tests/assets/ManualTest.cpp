// The manual page is shown by a browser that loads nothing from outside, so
// it must stand on its own: no remote links, pictures or scripts, and every
// link inside it must lead to a place on the page.

#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Reads the whole page in one go through the stream buffer. A missing file puts nothing into the
// stream, so the result is an empty string and no error is raised here; the tests notice it by
// what they then fail to find.
QString manualPage() {
    std::ifstream in(std::filesystem::path(TORVANE_SOURCE_DIR) / "assets" / "anleitung" /
                     "index.html");
    std::stringstream text;
    text << in.rdbuf();
    return QString::fromStdString(text.str());
}

TEST(ManualPage, LoadsNothingFromOutside) {
    const QString page = manualPage();
    ASSERT_FALSE(page.isEmpty());
    // The third pattern looks ahead for anything but a hash: href="#top" does not match, while
    // href="page.html" does and fails the test.
    for (const char* pattern : {R"(<\s*(script|img|object|embed|iframe|link)\b)", R"(\bsrc\s*=)",
                                R"re(href\s*=\s*"(?!#))re", R"(url\s*\()"})
        EXPECT_FALSE(
            page.contains(QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption)))
            << pattern;
}

TEST(ManualPage, EveryLinkLeadsToAPlaceOnThePage) {
    const QString page = manualPage();
    // The targets are gathered before the links are checked, so a link may lead forwards or
    // backwards on the page.
    QSet<QString> places;
    for (const auto& match : QRegularExpression(R"re(name="([^"]+)")re").globalMatch(page))
        places.insert(match.captured(1));
    int links = 0;
    for (const auto& match : QRegularExpression(R"re(href="#([^"]+)")re").globalMatch(page)) {
        ++links;
        EXPECT_TRUE(places.contains(match.captured(1))) << match.captured(1).toStdString();
    }
    // Without this a page with no links at all would pass, as the loop body would not run.
    EXPECT_GT(links, 0);
}

TEST(ManualPage, HasASectionForEachShippedLanguage) {
    const QString page = manualPage();
    for (const auto& file :
         std::filesystem::directory_iterator(std::filesystem::path(TORVANE_SOURCE_DIR) / "assets" /
                                             "languages")) {
        // A file with the stem "English" asks for name="english" on the page, so a new language
        // file needs its own section.
        const QString name = QString::fromStdString(file.path().stem().string()).toLower();
        EXPECT_TRUE(page.contains("name=\"" + name + "\"")) << name.toStdString();
    }
}

TEST(ManualPage, HoldsTheEnglishAndTheGermanText) {
    QTextDocument document;
    document.setHtml(manualPage());
    const QString text = document.toPlainText();
    EXPECT_TRUE(text.contains("How to play Torvane"));
    EXPECT_TRUE(text.contains(QString::fromUtf8("So wird Torvane gespielt")));
    EXPECT_TRUE(text.contains(QString::fromUtf8("Gebäude"))) << "umlauts must survive";
}

} // namespace
