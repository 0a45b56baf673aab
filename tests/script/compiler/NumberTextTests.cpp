// Number text is the same in every process locale, and formatted writes stay in their buffer.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "CompilerTestSupport.h"
#include "script/compiler/NumberText.h"

namespace sqcompiler::testing {
namespace {

// Switches the process to a decimal-comma locale for one test (skipped where none is installed).
class DecimalCommaLocale : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"})
            if (std::setlocale(LC_ALL, name) != nullptr) {
                active_ = true;
                break;
            }
        if (!active_)
            GTEST_SKIP() << "no decimal-comma locale installed (tools/packages/test/locales.txt)";
        char probe[16];
        std::snprintf(probe, sizeof probe, "%g", 1.5);
        ASSERT_STREQ(probe, "1,5") << "the locale in effect does not use a decimal comma";
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }

    bool active_ = false;
};

TEST_F(DecimalCommaLocale, ConversionsUseThePoint) {
    // A float literal compiles to the float 1.5.
    Compiled c = compileSource("x <- 1.5");
    ASSERT_TRUE(c.ok);
    float expected = 1.5f;
    int32_t bits;
    std::memcpy(&bits, &expected, sizeof bits);
    EXPECT_EQ(c.main.instructions[1].op, OP_LOADFLOAT);
    EXPECT_EQ(c.main.instructions[1]._arg1, bits);

    char text[32];
    scsprintf(text, sizeof text, "%g", 1.5);
    EXPECT_STREQ(text, "1.5");
    scsprintf(text, sizeof text, "%.2f", 0.5);
    EXPECT_STREQ(text, "0.50");
    EXPECT_EQ(scstrtod("2.25", nullptr), 2.25);
    char* end = nullptr;
    EXPECT_EQ(scstrtod("1,5", &end), 1.0); // stops at the comma
    EXPECT_STREQ(end, ",5");

    ::testing::internal::CaptureStdout();
    scprintf("%.1f|%d", 2.5, 3);
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "2.5|3");

    // The process locale is left as it was.
    std::snprintf(text, sizeof text, "%g", 1.5);
    EXPECT_STREQ(text, "1,5");
}

TEST(NumberText, WritesAreBoundedByTheBuffer) {
    char buffer[24];
    std::memset(buffer, 'X', sizeof buffer);
    int written = scsprintf(buffer, 16, "%f", 1e38);
    EXPECT_EQ(written, 15);
    EXPECT_EQ(buffer[15], '\0');
    EXPECT_EQ(buffer[16], 'X'); // nothing past the given size
    EXPECT_EQ(std::string(buffer).size(), 15u);

    EXPECT_EQ(scsprintf(buffer, sizeof buffer, "%d", -7), 2);
    EXPECT_STREQ(buffer, "-7");
    EXPECT_EQ(scsprintf(buffer, 1, "%d", 12345), 0);
    EXPECT_STREQ(buffer, "");
}

} // namespace
} // namespace sqcompiler::testing
