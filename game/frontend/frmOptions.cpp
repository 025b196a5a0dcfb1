/*
 * Shows the stored name, avatar and graphics choices in one window and carries changes back to the
 * shared game settings. The constructor builds the controls without values, Form_Load fills them
 * from GameSettings(), and Btn_Click acts on the four buttons. Avatar path and graphics choices
 * wait in the controls until OK copies them, while the name reaches the settings with each change
 * of its box. OK then writes everything out with SaveSettings; Cancel goes back to the main menu
 * without that call.
 */
#include "frmOptions.h"

#include "AvatarCard.h"
#include "ConfigurationFile.h"
#include "FieldFile.h"
#include "Highscore.h"
#include "Look.h"
#include "Shared.h"
#include "Skins.h"
#include "Text.h"
#include "frmMainMenu.h"

#include <QFileDialog>

#include <algorithm>

namespace torvane {

namespace {

const QColor OptionText = forms::Rgb(128, 128, 255);
const char* const TextureQualities[] = {"16 Bit", "32 Bit", "Better", "Compressed"};
constexpr int MaxNameCharacters = 99;

// Starts in the program folder. Qt gives back an empty name when the player cancels, which
// Btn_Click takes as "keep the present picture".
std::string AskForPicture(QWidget* parent) {
    return forms::FromQt(QFileDialog::getOpenFileName(
        parent, QString(), QString::fromStdString(ProgramFolder().string()),
        "Pictures (*.bmp *.jpg *.jpeg *.png *.gif);;All files (*)"));
}

// Holds the one dialog function shared by all instances of the window. It is returned by reference
// so that UseFileDialog can replace it in place.
frmOptions::FileDialog& fileDialog() {
    static frmOptions::FileDialog dialog = AskForPicture;
    return dialog;
}

// Returns the label without a caption; the caller sets it. The line lies 17 pixels below the
// label's top: Heading(this, 214, 224, 250) draws it at y 241 from x 214 to 464.
forms::Label* Heading(QWidget* window, int x, int y, int lineWidth) {
    auto* heading = new forms::Label(window, x, y);
    heading->SetFont(forms::Tahoma(9.75, true));
    heading->SetForeColor(Qt::white);
    new forms::Line(window, x, y + 17, x + lineWidth, y + 17, Qt::white);
    return heading;
}

forms::CheckBox* GraphicsSwitch(QWidget* window, int y, const char* caption) {
    auto* box = new forms::CheckBox(window, 218, y, 249, 25, caption);
    box->setFont(forms::Tahoma(9.75, true));
    forms::SetColors(*box, OptionText, Qt::black);
    // The tick box itself white with a black tick, as on any check box.
    QPalette palette = box->palette();
    // The palette was copied after SetColors, so the other colours set there survive and just
    // these two roles change.
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    box->setPalette(palette);
    return box;
}

} // namespace

// An empty function brings back the normal dialog, so the stored one can be called without a
// check.
void frmOptions::UseFileDialog(FileDialog dialog) {
    fileDialog() = dialog ? std::move(dialog) : FileDialog(AskForPicture);
}

frmOptions::frmOptions() {
    resize(ScreenWidth - 1, ScreenHeight);
    SetSkin(SkinFile("screen.png"));
    Fenstertitel = new forms::Label(this, 194, 195);
    Fenstertitel->SetFont(forms::Tahoma(9.75, true));
    Fenstertitel->SetForeColor(Qt::white);

    lblGraphics = Heading(this, 214, 224, 250);
    chkDynWater = GraphicsSwitch(this, 244, "Dynamic Water");
    chkTrees = GraphicsSwitch(this, 268, "Trees");
    chkEnvMap = GraphicsSwitch(this, 292, "Environment Mapping");
    auto* quality = new forms::Label(this, 218, 320);
    quality->SetFont(forms::Tahoma(8.25, true));
    quality->SetForeColor(OptionText);
    quality->SetCaption("Texture Quality:");
    // Frames stand 2 pixels outside their control on each side: the 133 x 21 box at (330, 320)
    // gets a 137 x 25 frame at (328, 318). The name box and the preview follow the same rule, so
    // move or resize both together.
    auto* qualityFrame = new forms::Shape(this, 328, 318, 137, 25);
    qualityFrame->SetBorderColor(OptionText);
    cmbQuali = new forms::ComboBox(this, 330, 320, 133, 21);
    // Editable, so the text that OK stores need not be one of the four listed.
    cmbQuali->setEditable(true);
    forms::UseDarkLook(*cmbQuali);

    lblName = Heading(this, 214, 372, 250);
    auto* frame = new forms::Shape(this, 224, 395, 181, 20);
    frame->SetBorderColor(OptionText);
    TextBox = new forms::TextBox(this, 226, 397, 177, 16);
    TextBox->setFont(forms::Tahoma(6.75, true));
    forms::SetColors(*TextBox, forms::CaptionNormal, Qt::black);
    TextBox->setFrame(false);
    TextBox->setMaxLength(MaxNameCharacters);
    connect(TextBox, &forms::TextBox::changed, this, &frmOptions::TextBox_Change);

    Heading(this, 626, 224, 200)->SetCaption("AVATAR");
    avatarpath = new forms::Label(this, 636, 248, 181, 16);
    avatarpath->SetFont(forms::Tahoma(6.75, true));
    avatarpath->SetForeColor(forms::CaptionNormal);
    auto* previewFrame = new forms::Shape(this, 692, 302, 89, 89);
    previewFrame->SetBorderColor(Qt::white);
    imgPreview = new forms::Image(this, 694, 304, 85, 85, true);

    Buttons = new forms::HoverButtons(this, SkinFile(SelectedButton), SkinFile(UnselectedButton));
    const QFont captions = forms::Tahoma(8.25, true);
    // The order of these points must match the Btn_ constants: generate, browse, cancel, OK. Each
    // caption sits 36 pixels right of and 5 below its picture, so the first one lands at (694,
    // 407).
    for (QPoint at : {QPoint(658, 402), QPoint(656, 272), QPoint(162, 461), QPoint(674, 461)})
        Buttons->Add(at, at + QPoint(36, 5), captions);
    connect(Buttons, &forms::HoverButtons::clicked, this, &frmOptions::Btn_Click);
    connect(Buttons, &forms::HoverButtons::hovered, Buttons, &forms::HoverButtons::Highlight);
}

// Captions are set here and not in the constructor, so they follow the language in force at the
// load.
void frmOptions::Form_Load() {
    const clsLanguage& text = Language();
    const clsGameSettings& settings = GameSettings();
    Fenstertitel->SetCaption(text.L_MAINMENU_OPTIONS);
    Buttons->Caption(Btn_Generate).SetCaption(text.L_OPTIONS_GENERATE);
    Buttons->Caption(Btn_Browse).SetCaption(text.L_OPTIONS_BROWSE);
    Buttons->Caption(Btn_Cancel).SetCaption(text.L_MPLAYER_CANCEL);
    Buttons->Caption(Btn_OK).SetCaption("OK");
    lblGraphics->SetCaption(UpperCase(text.L_OPTIONS_GRAPHICS));
    lblName->SetCaption(UpperCase(text.L_MPLAYER_YOURNAME));
    Place(ScreenOffset, ScreenOffset);

    showAvatar(settings.Last_Used_Avatar);

    // Emptied first so that another load does not list the four qualities twice.
    cmbQuali->Clear();
    for (const char* quality : TextureQualities)
        cmbQuali->AddItem(quality);
    chkDynWater->SetValue(settings.DynWater);
    chkEnvMap->SetValue(settings.EnvMapping);
    chkTrees->SetValue(settings.Trees);
    // Must come after the list is filled: Qt selects the first entry added to an empty combo box,
    // which would replace the stored text.
    cmbQuali->SetText(settings.TexQuali);

    // Setting the text fires the change handler, which stores the same name again.
    TextBox->SetText(settings.Last_Used_Playername);
}

// The caption keeps the path exactly as given, because OK reads the avatar path back from it. Only
// the local copy used for loading is changed.
void frmOptions::showAvatar(const std::string& path) {
    avatarpath->SetCaption(path);
    // Settings written on Windows hold the path with backslashes.
    std::string file = path;
    // For example, pics\me.png is loaded as pics/me.png.
    std::replace(file.begin(), file.end(), '\\', '/');
    // An empty path or a picture that fails to load blanks the preview, so the previous avatar
    // does not stay beside a new path.
    if (file.empty() || !imgPreview->LoadPicture(file))
        imgPreview->SetPicture(QPixmap());
}

// Generate relies on this handler: it draws for the name in the settings, not for the text in the
// box.
void frmOptions::TextBox_Change() {
    // The name follows the box at once, also when the window is cancelled.
    GameSettings().Last_Used_Playername = SafePlayerName(TextBox->Text());
}

void frmOptions::Btn_Click(int Index) {
    clsGameSettings& settings = GameSettings();
    switch (Index) {
    case Btn_Generate:
        GenerateAvatar(1, settings.Last_Used_Playername);
        // Only the label and preview change here; Last_Used_Avatar keeps its old value until OK.
        showAvatar(settings.Player1_AvatarPath);
        break;
    case Btn_Browse: {
        std::string file = fileDialog()(this);
        if (!file.empty())
            showAvatar(file);
        break;
    }
    case Btn_OK:
        // Free text passes through fieldSafe or SafePlayerName before it is stored, and all six
        // values are in place before SaveSettings runs.
        settings.Last_Used_Avatar = fieldSafe(avatarpath->Caption());
        settings.DynWater = static_cast<uint8_t>(chkDynWater->Value());
        settings.EnvMapping = static_cast<uint8_t>(chkEnvMap->Value());
        settings.Trees = static_cast<uint8_t>(chkTrees->Value());
        settings.TexQuali = fieldSafe(cmbQuali->Text());
        settings.Last_Used_Playername = SafePlayerName(TextBox->Text());
        SaveSettings();
        ReturnToMainMenu(*this);
        break;
    case Btn_Cancel:
        ReturnToMainMenu(*this);
        break;
    default:
        break;
    }
}

// The mouse is over the window itself and not a button, so -1 takes away the highlight that the
// hovered signal set.
void frmOptions::Form_MouseMove() {
    Buttons->Highlight(-1);
}

} // namespace torvane
