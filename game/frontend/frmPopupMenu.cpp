/*
 * Runs one popup for both the host setup and the client lobby. InitializeMenu fills, sizes and
 * places it and records in the Box fields what is being edited and for whom. Entry_Click and
 * TextBox_Enter later read those fields to decide which window gets the choice, so InitializeMenu
 * has to run before each use. AcceptedName, at the end, turns a typed name into one the lobby can
 * take.
 */
#include "frmPopupMenu.h"

#include "Look.h"
#include "Shared.h"
#include "Skins.h"
#include "frmMenuMultiplayerClientLobby.h"
#include "frmMenuMultiplayerHost.h"

namespace torvane {

frmPopupMenu::frmPopupMenu() {
    resize(Width, 4 * EntryHeight);
    setAutoFillBackground(true);
    forms::SetColors(*this, Qt::white, Qt::black);
    Buttons = new forms::HoverButtons(this, SkinFile(SelectedButton), SkinFile(UnselectedButton));
    for (int k = 0; k < 4; ++k)
        Buttons->Add({0, EntryHeight * k}, {33, EntryHeight * k + 5}, forms::Tahoma(8.25, true));
    connect(Buttons, &forms::HoverButtons::clicked, this, &frmPopupMenu::Entry_Click);
    connect(Buttons, &forms::HoverButtons::hovered, Buttons, &forms::HoverButtons::Highlight);
    // Lies over entry 0, whose row covers y 0 to 23, and is created after the buttons so that it
    // is stacked above them.
    TextBox = new forms::TextBox(this, 34, 2, 113, 19);
    forms::SetColors(*TextBox, forms::Rgb(128, 128, 255), Qt::black);
    TextBox->setFrame(false);
    connect(TextBox, &QLineEdit::returnPressed, this, &frmPopupMenu::TextBox_Enter);
}

// Stays hidden until InitializeMenu has filled and placed it.
void frmPopupMenu::Form_Load() {
    Hide();
}

void frmPopupMenu::InitializeMenu(int MLeft, int MTop, const std::string& Option1,
                                  const std::string& Option2, const std::string& Option3,
                                  const std::string& Option4, bool Special, uint8_t Using,
                                  bool NetClient) {
    // With Option3 and Option4 empty the height is 96 - 48 = 48. Rows keep their places and the
    // cut is made at the bottom, so empty options must come last.
    int height = 4 * EntryHeight;
    for (const std::string* option : {&Option4, &Option3, &Option2})
        if (option->empty())
            height -= EntryHeight;
    resize(Width, height);
    TextBox->SetText(Language().L_MPLAYER_PLAYERS);
    TextBox->setVisible(Special);
    TextBtn(0).setVisible(!Special);
    const std::array<const std::string*, 4> options = {&Option1, &Option2, &Option3, &Option4};
    for (int k = 0; k < 4; ++k)
        TextBtn(k).SetCaption(*options[static_cast<size_t>(k)]);
    BoxUsing = Using;
    BoxSpecial = Special;
    BoxClient = NetClient;
    // Clears a highlight left from the previous opening.
    Buttons->Highlight(-1);
    Place(MLeft, MTop);
    Show();
    raise();
    if (Special)
        TextBox->setFocus();
}

void frmPopupMenu::Entry_Click(int Index) {
    // Entry 0 lies under the name box here; a name is confirmed with Enter instead.
    if (BoxSpecial && Index == 0)
        return;
    // A copy, so the text stays valid whatever the host window does with this popup during the
    // call.
    const std::string caption = TextBtn(Index).Caption();
    if (caption.empty())
        return;
    if (!BoxClient && forms::IsLoaded<frmMenuMultiplayerHost>())
        forms::Instance<frmMenuMultiplayerHost>().ChooseOption(caption, BoxUsing);
    else
        Unload();
}

// The host also gets BoxUsing to know whose name it is; the client lobby gets the name alone. If
// the window concerned is not loaded, nothing happens.
void frmPopupMenu::TextBox_Enter() {
    const std::string name = TextBox->Text();
    if (BoxClient) {
        if (forms::IsLoaded<frmMenuMultiplayerClientLobby>())
            forms::Instance<frmMenuMultiplayerClientLobby>().NameEntered(name);
    } else if (forms::IsLoaded<frmMenuMultiplayerHost>()) {
        forms::Instance<frmMenuMultiplayerHost>().NameEntered(name, BoxUsing);
    }
}

void ClosePopupMenu() {
    forms::Unload<frmPopupMenu>();
}

} // namespace torvane

#include "DiscoveryMessages.h"
#include "Windows1252.h"

namespace torvane {

std::optional<std::string> AcceptedName(const std::string& typed) {
    // Cut as Qt text before the conversion, so an accented letter counts as one character and is
    // not split.
    QString text = forms::ToQt(typed).left(static_cast<qsizetype>(MaxWireNameBytes));
    std::string name = ReceivedName(ToWindows1252(forms::FromQt(text)));
    // Tested after the cleaning, on the name as it will be used. The rfind call matches at
    // position 0 only: "(CPU) Bob" is refused, "Bob (CPU)" passes.
    if (name.empty() || name.rfind("(CPU)", 0) == 0)
        return std::nullopt;
    return name;
}

} // namespace torvane
