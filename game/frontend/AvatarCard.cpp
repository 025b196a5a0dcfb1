/*
 * Draws name cards for players without a picture and saves them as numbered BMP files.
 * GenerateAvatar runs the whole path: DrawAvatarCard paints the image using the line breaks and
 * height from MakeAvatarCardText, the shared AvatarCardCounter picks a file name, and the path
 * goes into the game settings. The counter lives as long as the program and does not look for
 * cards already in the folder, so those of earlier runs are overwritten.
 */
#include "AvatarCard.h"

#include "ProgramFolder.h"
#include "Shared.h"

#include <QFontDatabase>
#include <QPainter>
#include <QString>

namespace torvane {

namespace {

constexpr int CardSize = 100;
constexpr int MaxNameCharacters = 15;
constexpr int CharactersPerLine = 5;
const char* const NameFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// 14.25 points at 96 dots per inch.
constexpr int NamePixelSize = 19;

QColor PlayerColor(int player) {
    switch (player) {
    case 1:
        return QColor(255, 0, 0);
    case 2:
        return QColor(0, 255, 0);
    case 3:
        return QColor(0, 0, 255);
    case 4:
        return QColor(255, 255, 0);
    default:
        return QColor();
    }
}

// The font file is registered once, on the first call, and the family name is kept. If it cannot
// be loaded, Qt's default font is used at the same size and weight.
QFont NameFont() {
    static const QString family = [] {
        int id = QFontDatabase::addApplicationFont(QString::fromUtf8(NameFontFile));
        auto families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.first();
    }();
    QFont font = family.isEmpty() ? QFont() : QFont(family);
    font.setPixelSize(NamePixelSize);
    font.setBold(true);
    // Crisp white on black, as the card has always looked.
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// A path written with backslashes, as older settings files hold them.
std::filesystem::path NormalPath(const std::string& text) {
    std::string slashes = text;
    for (char& c : slashes)
        if (c == '\\')
            c = '/';
    return std::filesystem::path(slashes).lexically_normal();
}

// equivalent() also recognises one file reached by two paths, but reports an error when a file
// does not exist. The comparison of the absolute paths then decides, which matters for a card not
// yet written.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    if (std::filesystem::equivalent(a, b, error))
        return true;
    return std::filesystem::absolute(a, error).lexically_normal() ==
           std::filesystem::absolute(b, error).lexically_normal();
}

} // namespace

AvatarCardText MakeAvatarCardText(const std::string& name) {
    QString all = QString::fromStdString(name);
    // Counted in code points, not UTF-16 units, so a character outside the basic plane counts once
    // and is never cut in half.
    QList<uint> characters = all.toUcs4();
    if (characters.size() > MaxNameCharacters)
        characters.resize(MaxNameCharacters);

    QString text;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        // The break goes before the 6th and 11th character, so a name of exactly five gets no
        // empty second line. Twelve characters become lines of 5, 5 and 2 with height 65; an empty
        // name still gets one line's height, 30.
        if (i > 0 && i % CharactersPerLine == 0)
            text += QStringLiteral("\r\n");
        text += QString::fromUcs4(reinterpret_cast<const char32_t*>(&characters[i]), 1);
    }
    int lines = characters.size() <= 5 ? 1 : characters.size() <= 10 ? 2 : 3;
    static constexpr int Heights[] = {30, 47, 65};
    return {text.toStdString(), Heights[lines - 1]};
}

QImage DrawAvatarCard(int player, const std::string& name) {
    QColor color = PlayerColor(player);
    if (!color.isValid())
        return QImage();

    QImage card(CardSize, CardSize, QImage::Format_RGB32);
    card.fill(color);
    QPainter painter(&card);
    painter.setPen(Qt::black);
    // An outline one pixel wide reaches one pixel beyond the given width and height, hence 99 to
    // end on the card's last row and column.
    painter.drawRect(0, 0, CardSize - 1, CardSize - 1);
    painter.fillRect(QRect(QPoint(2, 10), QPoint(97, 89)), Qt::black);
    painter.fillRect(QRect(QPoint(4, 7), QPoint(95, 8)), Qt::black);
    painter.fillRect(QRect(QPoint(4, 93), QPoint(95, 94)), Qt::black);

    AvatarCardText text = MakeAvatarCardText(name);
    // Centred vertically: heights 30, 47 and 65 start at rows 35, 26 and 17, all inside the black
    // panel of rows 10-89.
    QRect nameArea(2, (CardSize - text.height) / 2, 96, text.height);
    painter.fillRect(nameArea, Qt::black);
    painter.setPen(Qt::white);
    painter.setFont(NameFont());
    QString lines = QString::fromStdString(text.text).replace(QStringLiteral("\r\n"), "\n");
    // Three lines of the font stand a little taller than the block: the last line's
    // descenders hang below it onto the black panel instead of being cut off.
    painter.drawText(nameArea, Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, lines);
    painter.end();
    return card;
}

std::filesystem::path AvatarCardCounter::NextCard(const std::filesystem::path& folder,
                                                  const std::string& keepPicture) {
    const std::filesystem::path keep =
        keepPicture.empty() ? std::filesystem::path() : NormalPath(keepPicture);
    std::filesystem::path card;
    do {
        // After 999 comes 1. The number is padded to three digits, so 7 gives tmpAv007.bmp; if
        // that is the picture to keep, the loop goes on to 008.
        counter_ = counter_ >= 999 ? 1 : counter_ + 1;
        std::string number = std::to_string(counter_);
        card = folder / ("tmpAv" + std::string(3 - number.size(), '0') + number + ".bmp");
    } while (!keep.empty() && SameFile(card, keep));
    return card;
}

bool GenerateAvatar(uint8_t Spielernummer, const std::string& Spielername) {
    QImage card = DrawAvatarCard(Spielernummer, Spielername);
    // Leaving here for a player outside 1-4 keeps the counter and the settings untouched.
    if (card.isNull())
        return false;
    const auto folder = ProgramFolder() / "avatare";
    std::error_code error;
    // An error here is not reported by itself; without the folder the save below fails and returns
    // false.
    std::filesystem::create_directories(folder, error);
    const auto file = AvatarCards().NextCard(folder, GameSettings().Last_Used_Avatar);
    GameSettings().PlayerAvatarPath(Spielernummer) = file.string();
    return card.save(QString::fromStdString(file.string()), "BMP");
}

AvatarCardCounter& AvatarCards() {
    static AvatarCardCounter counter;
    return counter;
}

} // namespace torvane
