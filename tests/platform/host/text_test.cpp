/*
 * Checks two string helpers: a comparison that folds case for ASCII letters only and treats null
 * as equal to null but not to "", and a copy that belongs to the caller.
 */
#include "platform/host/text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

TEST(Text, EqualIgnoringCaseFoldsOnlyAsciiLetters)
{
    const struct
    {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"Ranger.BMP", "ranger.bmp", true},
        {"", "", true},
        {"abc", "abcd", false},
        {"abcd", "abc", false},
        {"[", "{", false},               // differ by 0x20, yet not letters
        {"\xC3\x89", "\xC3\xA9", false}, // É and é: multibyte bytes compare exactly
        {nullptr, nullptr, true},
        {nullptr, "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::EqualIgnoringCase(c.a, c.b), c.equal)
            << (c.a ? c.a : "(null)") << " / " << (c.b ? c.b : "(null)");
}

TEST(Text, CopyStringMakesAnOwnedEqualCopy)
{
    const char text[] = "Data\\US Ranger.x";
    char* copy = host::CopyString(text);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, text);
    EXPECT_STREQ(copy, text);
    // The caller owns the copy and must release it with delete[], since it is a char array.
    delete[] copy;
}

} // namespace
