#include "ui/window_settings.h"

#include "settings/settings_store.h"
#include "base/text.h"

namespace korvalin {

namespace {

bool ReadFlag(const char* key, bool defaultValue, const std::string& folder) {
    const std::string value = Trim(ReadIniValue(key, "", "", folder));
    if (value == "1") return true;
    if (value == "0") return false;
    return defaultValue;
}

void WriteFlag(const char* key, bool value, const std::string& folder) {
    WriteIniValue(key, value ? "1" : "0", "", folder);
}

}  // namespace

WindowChoices LoadWindowChoices(const std::string& settingsFolder) {
    WindowChoices choices;
    choices.LastDir = ReadIniValue("LastDir", "", "", settingsFolder);
    const std::string tag = ToLower(Trim(ReadIniValue("TagVersion", "", "", settingsFolder)));
    if (tag == "id3v2") choices.Tag = TagVersion::Id3v2;
    choices.Recursive = ReadFlag("Recursive", choices.Recursive, settingsFolder);
    choices.AlbumFromFolder = ReadFlag("AlbumFromFolder", choices.AlbumFromFolder, settingsFolder);
    choices.TopLevelPls = ReadFlag("TopLevelPls", choices.TopLevelPls, settingsFolder);
    return choices;
}

void StoreWindowChoices(const WindowChoices& choices, const std::string& settingsFolder) {
    WriteIniValue("LastDir", choices.LastDir, "", settingsFolder);
    WriteIniValue("TagVersion", choices.Tag == TagVersion::Id3v2 ? "id3v2" : "id3v1", "",
                  settingsFolder);
    WriteFlag("Recursive", choices.Recursive, settingsFolder);
    WriteFlag("AlbumFromFolder", choices.AlbumFromFolder, settingsFolder);
    WriteFlag("TopLevelPls", choices.TopLevelPls, settingsFolder);
}

}  // namespace korvalin
