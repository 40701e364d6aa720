#include "platform/base/NSHTTPCookieStorage.h"

#include <gtest/gtest.h>

namespace {

TEST(NSHTTPCookie, NetscapeLinesReadBackAsTheyWereWritten)
{
    const char* lines[] = {
        "example.com\tFALSE\t/\tFALSE\t0\tsid\tabc",
        ".example.com\tTRUE\t/app\tTRUE\t4102444800\tlong\tv=1; x",
        "#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t0\th\t",
    };
    for (auto* line : lines) {
        auto cookie = NSHTTPCookie::cookieWithNetscapeLine(line);
        ASSERT_TRUE(cookie) << line;
        EXPECT_EQ(cookie->netscapeLine(), line);
    }
}

TEST(NSHTTPCookie, LinesThatAreNoCookiesAreRefused)
{
    const char* lines[] = {
        "", "# Netscape HTTP Cookie File",
        "example.com\tFALSE\t/\tFALSE\t0\tname", // six fields
        "example.com\tFALSE\t/\tFALSE\tsoon\tn\tv", // expiry not a number
        "example.com\tFALSE\t/\tFALSE\t0\t\tv", // no name
    };
    for (auto* line : lines)
        EXPECT_FALSE(NSHTTPCookie::cookieWithNetscapeLine(line)) << line;
}

TEST(NSHTTPCookieStorage, ACookieTakesItsSlotAndAnExpiredOneEmptiesIt)
{
    auto store = rt::make<NSHTTPCookieStorage>();
    store->setCookiesFromNetscapeLines({
        "a.test\tFALSE\t/\tFALSE\t0\tk\t1", "a.test\tFALSE\t/other\tFALSE\t0\tk\t2",
        "a.test\tFALSE\t/\tFALSE\t0\tk\t3", // replaces the first
    });
    EXPECT_EQ(store->netscapeLines(),
        (std::vector<std::string> {
            "a.test\tFALSE\t/other\tFALSE\t0\tk\t2", "a.test\tFALSE\t/\tFALSE\t0\tk\t3" }));
    store->setCookiesFromNetscapeLines({ "a.test\tFALSE\t/other\tFALSE\t1\tk\tgone" }); // expired in 1970
    EXPECT_EQ(store->netscapeLines(), (std::vector<std::string> { "a.test\tFALSE\t/\tFALSE\t0\tk\t3" }));
    auto cookies = store->cookies();
    for (auto& cookie : cookies->items())
        store->deleteCookie(rt::dynamicCast<NSHTTPCookie>(cookie).get());
    EXPECT_EQ(store->cookies()->count(), 0u);
}

TEST(NSHTTPCookieStorage, FieldsThatCouldSplitALineAreNotStored)
{
    auto store = rt::make<NSHTTPCookieStorage>();
    auto cookie = rt::make<NSHTTPCookie>();
    cookie->m_name = "n";
    cookie->m_domain = "a.test";
    cookie->m_value = "x\r\nSet-Cookie: evil=1";
    store->setCookie(cookie.get());
    EXPECT_EQ(store->cookies()->count(), 0u);
}

} // namespace
