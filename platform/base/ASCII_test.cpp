#include "platform/base/ASCII.h"

#include <gtest/gtest.h>

namespace {

// The characters next to each range edge, and bytes that a locale-aware test could count as letters.
TEST(ASCII, ClassifiesOnlyASCIIRanges)
{
    struct Case {
        char c;
        bool digit;
        bool alpha;
        int hex;
        char lower;
    };
    const Case cases[] = {
        { '/', false, false, -1, '/' },
        { '0', true, false, 0, '0' },
        { '9', true, false, 9, '9' },
        { ':', false, false, -1, ':' },
        { '@', false, false, -1, '@' },
        { 'A', false, true, 10, 'a' },
        { 'F', false, true, 15, 'f' },
        { 'G', false, true, -1, 'g' },
        { 'Z', false, true, -1, 'z' },
        { '[', false, false, -1, '[' },
        { '`', false, false, -1, '`' },
        { 'a', false, true, 10, 'a' },
        { 'f', false, true, 15, 'f' },
        { 'g', false, true, -1, 'g' },
        { 'z', false, true, -1, 'z' },
        { '{', false, false, -1, '{' },
        { '\0', false, false, -1, '\0' },
        { '\xC9', false, false, -1, '\xC9' },
        { '\xE9', false, false, -1, '\xE9' },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.c)));
        EXPECT_EQ(ascii::isDigit(c.c), c.digit);
        EXPECT_EQ(ascii::isAlpha(c.c), c.alpha);
        EXPECT_EQ(ascii::isAlnum(c.c), c.digit || c.alpha);
        EXPECT_EQ(ascii::hexValue(c.c), c.hex);
        EXPECT_EQ(ascii::isHexDigit(c.c), c.hex >= 0);
        EXPECT_EQ(ascii::toLower(c.c), c.lower);
    }
}

TEST(ASCII, ComparesIgnoringASCIICaseOnly)
{
    struct Case {
        std::string_view a;
        std::string_view b;
        bool equal;
        bool startsWith;
    };
    const Case cases[] = {
        { "", "", true, true },
        { "LocalHost", "localhost", true, true },
        { "SHA1", "sha1", true, true },
        { "localhost", "localhos", false, true },
        { "localhos", "localhost", false, false },
        { "http://x", "HTTP://", false, true },
        { "http", "https://", false, false },
        { "\xC9t\xC9", "\xE9t\xE9", false, false },
        { "a[", "A{", false, false },
        { "@", "`", false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + std::string(c.b));
        EXPECT_EQ(ascii::equalsIgnoringCase(c.a, c.b), c.equal);
        EXPECT_EQ(ascii::equalsIgnoringCase(c.b, c.a), c.equal);
        EXPECT_EQ(ascii::startsWithIgnoringCase(c.a, c.b), c.startsWith);
    }
    EXPECT_EQ(ascii::lowered("Content-Type: TEXT/Html; \xC9"), "content-type: text/html; \xC9");
}

} // namespace
