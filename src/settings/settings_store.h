#pragma once

#include <string>

#include "base/hooks.h"

// Named text values in an INI file beside the executable. Keys that begin with
// "ex_" (in any casing) are extended values, which this store reads and writes
// itself, line by line; every other key follows the private-profile rules.
//
// An empty section, folder or file name stands for its default: the section
// "settings", the settings folder (beside the executable, or the user's
// configuration folder when installed; see app_files.h), and the executable's
// base name followed by ".ini".
namespace korvalin {

// The folder that holds the settings file, without a trailing separator.
std::string SettingsFolder();

// The key's value, or `defaultValue` when the file, the section or the key is
// missing. Reports no failure.
std::string ReadIniValue(const std::string& key, const std::string& defaultValue = {},
                         const std::string& section = {}, const std::string& folder = {},
                         const std::string& fileName = {});

// Stores the key's value. A value that cannot be stored is told through
// `showMessage`.
void WriteIniValue(const std::string& key, const std::string& value,
                   const MessageFunction& showMessage, const std::string& section = {},
                   const std::string& folder = {}, const std::string& fileName = {});

// The value of an extended key: the first value line of the section whose
// key, trimmed and lower-cased, equals `key` lower-cased; its value is the
// text between the first and the second "=", untrimmed. A missing file is
// created empty. The default when no line matches; the empty text on any
// failure (for instance when the folder does not exist).
std::string ReadExtendedValue(const std::string& key, const std::string& defaultValue,
                              const std::string& section, const std::string& folder,
                              const std::string& fileName);

// Rewrites the file with every matching value line of the section replaced by
// `key`=`value`; a key that is missing goes right under the section's header,
// a section that is missing is added at the end. Lines that begin with a NUL
// byte are dropped. On any failure the file keeps its old content and
// `showMessage` tells the user.
void WriteExtendedValue(const std::string& key, const std::string& value,
                        const MessageFunction& showMessage, const std::string& section,
                        const std::string& folder, const std::string& fileName);

}  // namespace korvalin
