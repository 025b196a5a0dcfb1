#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace torvane {

class clsLanguage;

// The one-line text that says what a kind does at a level, built from the loaded
// language's texts. The name is the lot's Gebaeudename, compared case-sensitively;
// an unknown name or a level without a text gives the empty text.
std::string GetGebaeudeDescription(std::string_view Gebaeude, uint8_t Stufe);
std::string GetGebaeudeDescription(const clsLanguage& language, std::string_view Gebaeude,
                                   uint8_t Stufe);

} // namespace torvane
