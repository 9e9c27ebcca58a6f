#pragma once

namespace korvalin {

// The columns a terminal gives `codePoint`: 0 for a combining mark or a
// format character, 2 for an East Asian wide or fullwidth character, else 1.
int CharWidth(char32_t codePoint);

}  // namespace korvalin
