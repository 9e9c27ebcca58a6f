/*
 * Turns the window's choices into text values in the settings file and back again. Loading starts
 * from the defaults of WindowChoices and replaces one where the stored text is a spelling it
 * knows; the folder text is taken as stored. Storing writes all five keys one after another, in
 * the same spellings that loading accepts.
 */
#include "ui/window_settings.h"

#include "base/text.h"
#include "settings/settings_store.h"
#include "ui/window_hooks.h"

namespace korvalin {

namespace {

// Blanks around the value are ignored, and other text, such as "true" or "2", gives defaultValue.
bool ReadFlag(const char* key, bool defaultValue, const std::string& folder) {
    const std::string value = Trim(ReadIniValue(key, "", "", folder));
    if (value == "1") return true;
    if (value == "0") return false;
    return defaultValue;
}

void WriteFlag(const char* key, bool value, const MessageFunction& showMessage,
               const std::string& folder) {
    WriteIniValue(key, value ? "1" : "0", showMessage, "", folder);
}

}  // namespace

WindowChoices LoadWindowChoices(const std::string& settingsFolder) {
    WindowChoices choices;
    choices.LastDir = ReadIniValue("LastDir", "", "", settingsFolder);
    const std::string tag = ToLower(Trim(ReadIniValue("TagVersion", "", "", settingsFolder)));
    // Other text leaves the member's default, Id3v1, so a misspelt tag is no error.
    if (tag == "id3v2") choices.Tag = TagVersion::Id3v2;
    choices.Recursive = ReadFlag("Recursive", choices.Recursive, settingsFolder);
    choices.AlbumFromFolder = ReadFlag("AlbumFromFolder", choices.AlbumFromFolder, settingsFolder);
    // The key is not named like the member; StoreWindowChoices must write this same key, or the
    // choice would be lost at the next start.
    choices.PlaylistPerTopFolder =
        ReadFlag("TopLevelPls", choices.PlaylistPerTopFolder, settingsFolder);
    return choices;
}

void StoreWindowChoices(const WindowChoices& choices, const std::string& settingsFolder) {
    // A value that cannot be stored is told in the window's own message box.
    const MessageFunction showMessage = WindowHooks().MessageBox;
    WriteIniValue("LastDir", choices.LastDir, showMessage, "", settingsFolder);
    WriteIniValue("TagVersion", choices.Tag == TagVersion::Id3v2 ? "id3v2" : "id3v1", showMessage,
                  "", settingsFolder);
    WriteFlag("Recursive", choices.Recursive, showMessage, settingsFolder);
    WriteFlag("AlbumFromFolder", choices.AlbumFromFolder, showMessage, settingsFolder);
    WriteFlag("TopLevelPls", choices.PlaylistPerTopFolder, showMessage, settingsFolder);
}

}  // namespace korvalin
