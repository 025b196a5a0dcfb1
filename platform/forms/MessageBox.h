#pragma once

// Modal message boxes. Tests set a hook that sees every box and answers it.

#include <functional>
#include <string>
#include <string_view>

namespace torvane::forms {

enum class MsgBoxButtons { OK, OKCancel, YesNo };
enum class MsgBoxResult { OK, Cancel, Yes, No };

struct MessageBoxRequest {
    std::string text;
    std::string title;
    MsgBoxButtons buttons;
};

// Shows the box and waits for the answer. An empty title shows the program's name.
MsgBoxResult MsgBox(std::string_view text, MsgBoxButtons buttons = MsgBoxButtons::OK,
                    std::string_view title = {});

using MessageBoxHook = std::function<MsgBoxResult(const MessageBoxRequest&)>;
// With a hook set no box is shown: the hook answers. An empty hook restores real boxes.
void SetMessageBoxHook(MessageBoxHook hook);

} // namespace torvane::forms
