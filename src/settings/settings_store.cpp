/*
 * Reads and writes single settings in an INI file, choosing between two ways by the key's name.
 * ReadIniValue and WriteIniValue fill in defaults for empty places; a key that begins with "ex_"
 * then goes to ReadExtendedValue or WriteExtendedValue, which scan the file line by line, and
 * other keys go to the private-profile functions. Either way of writing replaces the whole file
 * and reports a failure to do so through `showMessage`. The extended functions take section,
 * folder and file name as given, with no defaults of their own.
 */
#include "settings/settings_store.h"

#include <exception>
#include <vector>

#include "base/error.h"
#include "base/hooks.h"
#include "base/path_functions.h"
#include "base/text.h"
#include "platform/app_files.h"
#include "platform/c_file.h"
#include "platform/executable_path.h"
#include "platform/read_text_line.h"
#include "platform/replace_file.h"
#include "settings/private_profile.h"

namespace korvalin {

namespace {

constexpr const char* DefaultSection = "settings";

// The five arguments with every empty one replaced by its default.
struct SettingsPlace {
    std::string section;
    std::string folder;
    std::string fileName;
};

// Empty means "use the default" for each argument, so a section with an empty name cannot be
// reached through ReadIniValue or WriteIniValue.
SettingsPlace FillIn(const std::string& section, const std::string& folder,
                     const std::string& fileName) {
    return {section.empty() ? DefaultSection : section, folder.empty() ? SettingsFolder() : folder,
            fileName.empty() ? ExecutableBaseName() + ".ini" : fileName};
}

std::string SettingsPath(const std::string& folder, const std::string& fileName) {
    return WithTrailingSeparator(folder) + fileName;
}

// The prefix matches in any case, "EX_Path" as well as "ex_path", and stays part of the key that
// is looked up and written.
bool IsExtendedKey(const std::string& key) { return ToLower(LeftChars(key, 3)) == "ex_"; }

// Looks at the first character alone, so even a header without its "]" ends the section before it.
bool IsSectionHeader(const std::string& line) { return !line.empty() && line.front() == '['; }

// Blanks around the section's name inside the brackets count; blanks around
// the whole line do not.
bool OpensSection(const std::string& line, const std::string& section) {
    return IsSectionHeader(line) && SameText(line, "[" + section + "]");
}

// Gives the key in lower case, so callers must lower their own key before comparing: "Ex_Path = a"
// gives "ex_path". A line without "=" is taken whole as the key.
std::string LineKey(const std::string& line) {
    return ToLower(Trim(line.substr(0, line.find('='))));
}

// The text between the first and the second "=": an "=" inside a value ends it.
std::string LineValue(const std::string& line) { return GetField(line, 2, "="); }

}  // namespace

std::string SettingsFolder() { return SettingsFolderPath(); }

std::string ReadIniValue(const std::string& key, const std::string& defaultValue,
                         const std::string& section, const std::string& folder,
                         const std::string& fileName) {
    const SettingsPlace place = FillIn(section, folder, fileName);
    if (IsExtendedKey(key)) {
        return ReadExtendedValue(key, defaultValue, place.section, place.folder, place.fileName);
    }
    return ReadProfileString(SettingsPath(place.folder, place.fileName), place.section, key,
                             defaultValue);
}

void WriteIniValue(const std::string& key, const std::string& value,
                   const MessageFunction& showMessage, const std::string& section,
                   const std::string& folder, const std::string& fileName) {
    const SettingsPlace place = FillIn(section, folder, fileName);
    // The program's own settings folder (the user's configuration folder,
    // when installed) may not exist yet.
    if (place.folder == SettingsFolder()) MakePrivateFolder(place.folder);
    // Comes after the folder is made, so that both ways of writing find it in place. A different
    // folder named by the caller is not created here.
    if (IsExtendedKey(key)) {
        WriteExtendedValue(key, value, showMessage, place.section, place.folder, place.fileName);
        return;
    }
    const std::string path = SettingsPath(place.folder, place.fileName);
    // The value would be lost without a word: say where it could not go.
    if (!WriteProfileString(path, place.section, key, value)) {
        showMessage("The settings could not be stored in " + path +
                        ": it is not a file that can be written.",
                    AppTitle, MessageIcon::Stop);
    }
}

std::string ReadExtendedValue(const std::string& key, const std::string& defaultValue,
                              const std::string& section, const std::string& folder,
                              const std::string& fileName) {
    try {
        const CFile file = OpenCFileForUpdate(SettingsPath(folder, fileName), "SettingsStore");
        const std::string wantedKey = ToLower(key);
        bool inSection = false;
        while (!AtEndOfFile(file.get())) {
            const std::string line = ReadTextLine(file.get());
            if (IsSectionHeader(line)) {
                // Set anew at every header, so a later section of the same name is searched too,
                // whereas the private-profile lookup stops after the first.
                inSection = OpensSection(line, section);
            } else if (inSection && LineKey(line) == wantedKey) {
                return LineValue(line);
            }
        }
        return defaultValue;
    } catch (const std::exception&) {
        // A file that cannot be opened or read gives the empty text; `defaultValue` stands only
        // for a key not found in a file read to its end.
        return {};
    }
}

void WriteExtendedValue(const std::string& key, const std::string& value,
                        const MessageFunction& showMessage, const std::string& section,
                        const std::string& folder, const std::string& fileName) {
    const std::string path = SettingsPath(folder, fileName);
    const std::string wantedKey = ToLower(key);
    const std::string newLine = key + "=" + value;
    try {
        std::vector<std::string> lines;
        bool sectionFound = false;
        bool keyFound = false;
        {
            // The handle lives only in this block, so it is gone before ReplaceFileContent puts
            // the new content at the same path.
            const CFile file = OpenCFileForUpdate(path, "SettingsStore");
            bool inSection = false;
            while (!AtEndOfFile(file.get())) {
                std::string line = ReadTextLine(file.get());
                // Lines that begin with a NUL are left out of `lines` and so vanish from the
                // rewritten file.
                if (!line.empty() && line.front() == '\0') continue;
                if (IsSectionHeader(line)) {
                    inSection = OpensSection(line, section);
                    sectionFound = sectionFound || inSection;
                } else if (inSection && LineKey(line) == wantedKey) {
                    // The whole line is replaced, and the loop goes on because the remaining lines
                    // must still be collected for the rewrite.
                    line = newLine;
                    keyFound = true;
                }
                lines.push_back(std::move(line));
            }
        }

        std::string content;
        for (const std::string& line : lines) {
            content += line + "\r\n";
            // A key new to its section goes directly below the header, not at the section's end:
            // adding ex_b=2 to "[s]", "a=1" gives "[s]", "ex_b=2", "a=1".
            if (sectionFound && !keyFound && OpensSection(line, section))
                content += newLine + "\r\n";
        }
        // Without the section, the loop above added nothing, so header and entry go at the end of
        // the file.
        if (!sectionFound) content += "[" + section + "]\r\n" + newLine + "\r\n";
        ReplaceFileContent(path, content);
    } catch (const std::exception&) {
        showMessage("There was an error while reading extended values from the config file.",
                    AppTitle, MessageIcon::Stop);
    }
}

}  // namespace korvalin
