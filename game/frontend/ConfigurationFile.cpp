/*
 * Loads and stores the player's settings as pairs of quoted fields in configuration.ini. Reading
 * passes each pair to store, which picks the target in the language, music or game settings by
 * key; numbers go through readNumber first. Writing collects the current values of the same
 * members and replaces the file whole, so unknown keys from the old file are not carried over. A
 * new setting needs its key in both store and WriteConfigurationFile, spelled alike.
 */
#include "ConfigurationFile.h"
#include "MessageBox.h"

#include "FieldFile.h"
#include "Musik.h"
#include "ProgramFolder.h"
#include "Shared.h"

#include <charconv>
#include <optional>
#include <string>

namespace torvane {

namespace {

std::filesystem::path configurationPath() {
    return ProgramFolder() / "configuration.ini";
}

std::optional<uint8_t> readNumber(const std::string& text) {
    constexpr unsigned highest = 255;
    unsigned value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: "12a", "-1", " 5" and the empty text are refused, and so is
    // "256", which would otherwise wrap to 0 in the cast.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > highest)
        return std::nullopt;
    return static_cast<uint8_t>(value);
}

void storeNumber(uint8_t& member, const std::string& text) {
    if (auto value = readNumber(text))
        member = *value;
}

void store(const std::string& key, const std::string& value) {
    clsGameSettings& settings = GameSettings();
    if (key == "language")
        Language().SelectedLanguage = value;
    else if (key == "musicvolume")
        storeNumber(forms::Instance<Musik>().MusicVolume, value);
    else if (key == "musictype")
        storeNumber(forms::Instance<Musik>().MusicType, value);
    else if (key == "lastname")
        settings.Last_Used_Playername = value;
    else if (key == "lastavatar")
        settings.Last_Used_Avatar = value;
    else if (key == "envmapping")
        storeNumber(settings.EnvMapping, value);
    else if (key == "trees")
        storeNumber(settings.Trees, value);
    else if (key == "dynwater")
        storeNumber(settings.DynWater, value);
    else if (key == "texquality")
        settings.TexQuali = value;
}

} // namespace

void ReadConfigurationFile() {
    auto bytes = readTextFile(configurationPath());
    if (!bytes)
        return;
    FieldReader reader(std::move(*bytes));
    while (true) {
        // Key and value are both taken before either is judged, so an unreadable field drops only
        // its own pair and the next key stays in step. A key at the end without a value ends the
        // reading.
        auto key = reader.next();
        auto value = reader.next();
        if (!key || !value)
            break;
        if (key->ok && value->ok)
            store(key->text, value->text);
    }
}

bool WriteConfigurationFile() {
    const clsGameSettings& settings = GameSettings();
    const Musik& musik = forms::Instance<Musik>();
    // Numbers are written as decimal digits, the form readNumber accepts; a uint8_t put out
    // directly could be taken for a character.
    auto number = [](uint8_t value) { return std::to_string(value); };
    RecordWriter file;
    file.quoted("language").quoted(Language().SelectedLanguage).endRecord();
    file.quoted("musicvolume").quoted(number(musik.MusicVolume)).endRecord();
    file.quoted("musictype").quoted(number(musik.MusicType)).endRecord();
    file.quoted("lastname").quoted(settings.Last_Used_Playername).endRecord();
    file.quoted("lastavatar").quoted(settings.Last_Used_Avatar).endRecord();
    file.quoted("envmapping").quoted(number(settings.EnvMapping)).endRecord();
    file.quoted("trees").quoted(number(settings.Trees)).endRecord();
    file.quoted("dynwater").quoted(number(settings.DynWater)).endRecord();
    file.quoted("texquality").quoted(settings.TexQuali).endRecord();
    return writeFileAtomic(configurationPath(), file.text());
}

// Writes what the members hold at the moment, so a change must be stored in them before this call.
void SaveSettings() {
    if (WriteConfigurationFile())
        return;
    forms::MsgBox("Your settings could not be saved: configuration.ini cannot be written.",
                  forms::MsgBoxButtons::OK, "Torvane");
}

} // namespace torvane
