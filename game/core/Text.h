#pragma once

#include <string>
#include <string_view>

namespace torvane {

// Upper case as the game compares names: ASCII letters and the Latin-1 letters
// of UTF-8 text (ä, ö, ü, é, ...); everything else, ß included, stays as it is.
std::string UpperCase(std::string_view text);
// Lower case by the same rule ("Börse" -> "börse", "Ölplattform" -> "ölplattform").
std::string LowerCase(std::string_view text);

} // namespace torvane
