/*
 * Turns a request into either a call of the registered hook or a modal QMessageBox, and maps the
 * button pressed back to a MsgBoxResult. One hook serves the whole process and stays set until
 * SetMessageBoxHook replaces it.
 */
#include "MessageBox.h"

#include "Controls.h"

#include <QApplication>
#include <QMessageBox>

namespace torvane::forms {

namespace {
MessageBoxHook& hook() {
    static MessageBoxHook current;
    return current;
}
} // namespace

void SetMessageBoxHook(MessageBoxHook answer) {
    hook() = std::move(answer);
}

MsgBoxResult MsgBox(std::string_view text, MsgBoxButtons buttons, std::string_view title) {
    MessageBoxRequest request{std::string(text), std::string(title), buttons};
    // Filled in before the hook is asked, so a hook sees the same title the real box would show.
    if (request.title.empty())
        request.title = FromQt(QApplication::applicationName());
    if (hook())
        return hook()(request);

    QMessageBox box(QMessageBox::NoIcon, ToQt(request.title), ToQt(request.text));
    box.setTextFormat(Qt::PlainText); // texts may hold names typed by users
    switch (buttons) {
    case MsgBoxButtons::OK:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case MsgBoxButtons::OKCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MsgBoxButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Cancel:
        return MsgBoxResult::Cancel;
    case QMessageBox::Yes:
        return MsgBoxResult::Yes;
    case QMessageBox::No:
        return MsgBoxResult::No;
    // Ok ends here, as does any other value exec() returns.
    default:
        return MsgBoxResult::OK;
    }
}

} // namespace torvane::forms
