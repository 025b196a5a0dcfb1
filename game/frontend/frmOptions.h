#pragma once

// The options: the player's name, his avatar picture (drawn by the game or
// chosen from a file) and the graphics switches the 3D view reads at a start.

#include "Controls.h"
#include "Form.h"
#include "HoverButtons.h"

#include <functional>
#include <string>

namespace torvane {

class frmOptions : public forms::Form {
    Q_OBJECT
public:
    frmOptions();

    static constexpr int Btn_Generate = 0;
    static constexpr int Btn_Browse = 1;
    static constexpr int Btn_Cancel = 2;
    static constexpr int Btn_OK = 3;

    forms::Label* Fenstertitel;
    forms::Label* lblGraphics;
    forms::CheckBox* chkDynWater;
    forms::CheckBox* chkTrees;
    forms::CheckBox* chkEnvMap;
    forms::ComboBox* cmbQuali;
    forms::Label* lblName;
    forms::TextBox* TextBox;
    forms::Label* avatarpath;
    forms::Image* imgPreview;
    // ImageBtn(i) and TextBtn(i): 0 generate, 1 browse, 2 cancel, 3 OK.
    forms::HoverButtons* Buttons;
    forms::Image& ImageBtn(int Index) { return Buttons->Picture(Index); }
    forms::Label& TextBtn(int Index) { return Buttons->Caption(Index); }

    // The file-open dialog for a picture; an empty name means cancelled.
    using FileDialog = std::function<std::string(QWidget* parent)>;
    static void UseFileDialog(FileDialog dialog);

    void Btn_Click(int Index);
    void TextBox_Change();

protected:
    void Form_Load() override;
    void Form_MouseMove() override;

private:
    void showAvatar(const std::string& path);
};

} // namespace torvane
