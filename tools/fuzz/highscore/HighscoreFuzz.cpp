// menu.trv is read by the highscore list: any bytes must read as whole records or none.
#include "Highscore.h"
#include "Language.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const torvane::clsLanguage language;
    for (const auto& record : torvane::ParseHighscoreRecords(text))
        (void)torvane::HighscoreListLine(record, language);
    return 0;
}
