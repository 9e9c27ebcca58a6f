#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/hooks.h"

// What the tests of the settings store on every system and on one system share.
namespace korvalin::settings_store_test {

inline constexpr const char* FileName = "k.ini";

struct Message {
    std::string Text;
    std::string Title;
    MessageIcon Icon;
};

// Collects the messages a store tells through Function().
struct MessageCatcher {
    MessageFunction Function() {
        return [this](const std::string& text, const std::string& title, MessageIcon icon) {
            shown.push_back({text, title, icon});
        };
    }

    std::vector<Message> shown;
};

// For stores that must not fail.
inline void UnexpectedMessage(const std::string& text, const std::string& /*title*/,
                              MessageIcon /*icon*/) {
    ADD_FAILURE() << "message: " << text;
}

inline void ExpectTheWriteErrorMessage(const std::vector<Message>& shown) {
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Text,
              "There was an error while reading extended values from the config file.");
    EXPECT_EQ(shown[0].Title, "Korvalin");
    EXPECT_EQ(shown[0].Icon, MessageIcon::Stop);
}

}  // namespace korvalin::settings_store_test
