#include "platform/base/NSHTTPCookieStorage.h"

#include "platform/base/NSURL.h"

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

TEST(NSHTTPCookie, SetCookieTextsForAURL)
{
    constexpr double now = 1700000000;
    struct Case {
        const char* url;
        const char* text;
        const char* line; // nothing: no cookie
    };
    const Case cases[] = {
        { "http://a.test/x/page", "a=1", "a.test\tFALSE\t/x\tFALSE\t0\ta\t1" },
        { "http://a.test/page", " a = 1 ; Path=/p ; Secure; HttpOnly",
            "#HttpOnly_a.test\tFALSE\t/p\tTRUE\t0\ta\t1" },
        { "http://a.test/", "a=1; path=relative", "a.test\tFALSE\t/\tFALSE\t0\ta\t1" },
        { "http://www.a.test/", "a=1; Domain=.A.test", ".a.test\tTRUE\t/\tFALSE\t0\ta\t1" },
        { "http://a.test/", "a=1; Domain=a.test", ".a.test\tTRUE\t/\tFALSE\t0\ta\t1" },
        { "http://a.test/", "a=1; Domain=other.test", nullptr },
        { "http://xa.test/", "a=1; Domain=a.test", nullptr },
        { "http://10.0.0.1/", "a=1; Domain=0.0.1", nullptr },
        { "http://www.a.test/", "a=1; Domain=test", nullptr },
        { "http://a.test/", "a=1; Max-Age=60", "a.test\tFALSE\t/\tFALSE\t1700000060\ta\t1" },
        { "http://a.test/", "a=1; Max-Age=0", "a.test\tFALSE\t/\tFALSE\t1\ta\t1" },
        { "http://a.test/", "a=1; Max-Age=12x; Expires=Wed, 09 Jun 2021 10:18:14 GMT",
            "a.test\tFALSE\t/\tFALSE\t1623233894\ta\t1" },
        { "http://a.test/", "a=1; Expires=Sun Nov  6 08:49:37 1994",
            "a.test\tFALSE\t/\tFALSE\t784111777\ta\t1" },
        { "http://a.test/", "a=1; Expires=Thu, 01-Jan-70 00:00:01 GMT", "a.test\tFALSE\t/\tFALSE\t1\ta\t1" },
        { "http://a.test/", "a=1; Expires=not a date", "a.test\tFALSE\t/\tFALSE\t0\ta\t1" },
        { "http://a.test/", "a=1; Expires=Sat, 30 Feb 2030 10:00:00 GMT",
            "a.test\tFALSE\t/\tFALSE\t0\ta\t1" },
        { "http://a.test/", "a=1; Max-Age=5; Expires=Wed, 09 Jun 2021 10:18:14 GMT",
            "a.test\tFALSE\t/\tFALSE\t1700000005\ta\t1" },
        { "http://a.test/", "=1", nullptr },
        { "http://a.test/", "noequals", nullptr },
        { "http://a.test/", "a=1\r\nX: y", nullptr },
        { "file:///tmp/x", "a=1", nullptr },
        { "http://a.test/", "a=b=c;;;", "a.test\tFALSE\t/\tFALSE\t0\ta\tb=c" },
    };
    for (auto& c : cases) {
        auto cookie = NSHTTPCookie::cookieWithSetCookieText(c.text, NSURL::URLWithString(c.url).get(), now);
        if (!c.line) {
            EXPECT_FALSE(cookie) << c.url << " " << c.text;
            continue;
        }
        ASSERT_TRUE(cookie) << c.url << " " << c.text;
        EXPECT_EQ(cookie->netscapeLine(), c.line) << c.url << " " << c.text;
    }
}

TEST(NSHTTPCookieStorage, CookiesOfAURLByDomainPathAndScheme)
{
    auto store = rt::make<NSHTTPCookieStorage>();
    store->setCookiesFromNetscapeLines({
        "a.test\tFALSE\t/\tFALSE\t0\thost\t1",
        ".a.test\tTRUE\t/\tFALSE\t0\tdomain\t2",
        "a.test\tFALSE\t/v1\tFALSE\t0\tpath\t3",
        "a.test\tFALSE\t/\tTRUE\t0\tsecure\t4",
        "b.a.test\tFALSE\t/\tFALSE\t0\tsub\t5",
        "A.TEST\tFALSE\t/\tFALSE\t0\tcase\t6",
    });
    auto header = [&](const char* url) { return store->cookieHeaderForURL(NSURL::URLWithString(url).get()); };
    EXPECT_EQ(header("http://a.test/"), "host=1; domain=2; case=6");
    EXPECT_EQ(header("https://a.test/v1/items"), "host=1; domain=2; path=3; secure=4; case=6");
    EXPECT_EQ(header("http://a.test/v10"), "host=1; domain=2; case=6");
    EXPECT_EQ(header("http://b.a.test/"), "domain=2; sub=5");
    EXPECT_EQ(header("http://c.b.a.test/"), "domain=2");
    EXPECT_EQ(header("http://xa.test/"), "");
    EXPECT_EQ(header("not a url"), "");
    EXPECT_EQ(store->cookieHeaderForURL(nullptr), "");
}

} // namespace
