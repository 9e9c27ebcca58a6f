/*
 * Checks that UserLocale gives the classic locale instead of throwing when LC_ALL names a locale
 * that std::locale("") rejects; the throw is asserted first, since otherwise nothing would be
 * tested.
 */
#include <gtest/gtest.h>

#include <locale>
#include <stdexcept>

#include "runlog/log_time.h"
#include "runlog/regional_format.h"
#include "support/scoped_env.h"

namespace korvalin {
namespace {

using test::ScopedEnv;

TEST(UserLocale, FallsBackToClassicWhenTheEnvironmentNamesAMissingLocale) {
    const ScopedEnv missing("LC_ALL", "xx_XX.NoSuchLocale");
    ASSERT_THROW(std::locale(""), std::runtime_error) << "the locale unexpectedly exists";
    std::locale chosen;
    ASSERT_NO_THROW(chosen = UserLocale());
    EXPECT_EQ(chosen, std::locale::classic());
}

}  // namespace
}  // namespace korvalin
