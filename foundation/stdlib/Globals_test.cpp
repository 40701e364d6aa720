#include "foundation/stdlib/Globals.h"
#include "foundation/stdlib/StdlibTestValues_test.h"

#include "foundation/stdlib/BasePackageFixture_test.h"

#include "platform/dispatch/Thread.h"
#include "platform/kivbase/JZKivBridge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace zyl;
using namespace zyl::test_values;

namespace {

std::optional<std::string> maybeU8(const std::optional<String>& s)
{
    return s ? std::optional(toUTF8(*s)) : std::nullopt;
}

} // namespace

TEST(Globals, NaNInfinityAndTests)
{
    EXPECT_EQ(NaN().get(), NaN().get()) << "one shared object";
    EXPECT_TRUE(isNaN(NaN()));
    EXPECT_FALSE(isNaN(Infinity()));
    EXPECT_FALSE(isFinite(Any(Infinity())));
    EXPECT_FALSE(isFinite(Any(NaN())));
    EXPECT_FALSE(isFinite(Any("1")));
    EXPECT_TRUE(isFinite(Any(Int { 0 })));
    EXPECT_EQ(parseInt(u"0x1F")->doubleValue(), 31);
    EXPECT_EQ(parseInt(u"11", makeDouble(2.9))->doubleValue(), 3) << "a number radix drops its fraction";
    EXPECT_EQ(parseInt(u"z", Int { 36 })->doubleValue(), 35);
}

TEST_F(BasePackage, UriEncoding)
{
    EXPECT_EQ(maybeU8(encodeURIComponent(u"a b/c")), "a%20b%2Fc");
    EXPECT_EQ(maybeU8(encodeURI(u"a b/c")), "a%20b/c");
    EXPECT_EQ(maybeU8(encodeURI(u"100%")), "100%25");
    EXPECT_EQ(maybeU8(encodeURI(u"\u4E2D")), "%E4%B8%AD");
    EXPECT_EQ(
        maybeU8(encodeURIComponent(u"-_.!~*'();,/?:@&=+$#")), "-_.!~*'()%3B%2C%2F%3F%3A%40%26%3D%2B%24%23");
    EXPECT_EQ(maybeU8(encodeURIComponent(u"\U0001F600")), "%F0%9F%98%80");
    EXPECT_FALSE(currentApiError());
    String lone(1, char16_t(0xD800));
    EXPECT_FALSE(encodeURI(lone));
    EXPECT_EQ(u8(*currentApiError()), "URIError: malformed URI sequence");
}

TEST_F(BasePackage, UriDecodingDecodesOnceAndKeepsEveryComponent)
{
    struct Case {
        const char16_t* text;
        const char* decoded;
    } cases[] = {
        { u"http://h.example/a%20b?x=%41#%42", "http://h.example/a b?x=A#B" },
        // The user name, password and port stay, and an escaped "%" is decoded once only.
        { u"http://u:p@h.example:8080/p%2541", "http://u:p@h.example:8080/p%41" },
        { u"a%2Fb", "a/b" },
        { u"%E4%B8%AD", "\xE4\xB8\xAD" },
        { u"%FF", "%FF" },
        { u"100%", "100%" },
        { u"plain", "plain" },
    };
    for (auto& c : cases) {
        EXPECT_EQ(maybeU8(decodeURI(c.text)), c.decoded);
        EXPECT_EQ(maybeU8(decodeURIComponent(c.text)), c.decoded);
        EXPECT_FALSE(currentApiError()) << c.decoded;
    }
    EXPECT_FALSE(decodeURI(u""));
    EXPECT_EQ(u8(*currentApiError()), "URIError: malformed URI sequence");
    EXPECT_TRUE(decodeURI(u"ok"));
    EXPECT_FALSE(currentApiError()) << "a later success clears the entry";
}

TEST(Globals, NothingRecordedOutsideTheBasePackage)
{
    JZKivBridge::setFlag(JZKivFlag::BaseIpa, false);
    EXPECT_FALSE(decodeURI(u""));
    EXPECT_FALSE(currentApiError());
}

TEST_F(BasePackage, ErrorRecordIsPerThreadName)
{
    EXPECT_FALSE(decodeURI(u""));
    std::thread other([] {
        dsp::setCurrentThreadName("worker-7");
        EXPECT_FALSE(currentApiError());
        EXPECT_FALSE(encodeURI(String(1, char16_t(0xDC00))));
        EXPECT_TRUE(currentApiError());
    });
    other.join();
    EXPECT_TRUE(JZZYLApiErrorInfo::entry("worker-7"));
    EXPECT_TRUE(currentApiError());
    JZZYLApiErrorInfo::removeEntry("worker-7");
}

TEST(Globals, Base64)
{
    EXPECT_EQ(u8(atob(u"aGk=")), "hi");
    EXPECT_EQ(u8(atob(u"aGk")), "");
    EXPECT_EQ(u8(atob(u"aG k=")), "");
    EXPECT_EQ(u8(atob(u"/w==")), "") << "bytes that are not UTF-8";
    EXPECT_EQ(u8(btoa(u"hi")), "aGk=");
    EXPECT_EQ(u8(btoa(u"")), "");
    EXPECT_EQ(u8(btoa(u"\u00E9")), "w6k=") << "the UTF-8 bytes";
    EXPECT_EQ(u8(atob(btoa(u"\U0001F600 x"))), "\xF0\x9F\x98\x80 x");
    EXPECT_EQ(u8(btoa(String(1, char16_t(0xD800)))), "");
}

TEST(Globals, InOperatorAndResourcePrefixes)
{
    std::vector<String> names { u"a", u"caf\u00E9" };
    EXPECT_TRUE(resolveInOperator(names, u"a"));
    EXPECT_FALSE(resolveInOperator(names, u"A"));
    EXPECT_TRUE(resolveInOperator(names, u"cafe\u0301")) << "canonically equivalent";
    EXPECT_FALSE(resolveInOperator(std::vector<String> {}, u"a"));

    // A script object and a key-iterable object, each walking its names until the first equal one.
    struct Names final : JZZYLSequenceIterator {
        std::vector<String> names;
        size_t at { 0 };
        size_t* steps;
        Names(std::vector<String> n, size_t* s)
            : names { std::move(n) }
            , steps { s }
        {
        }
        std::optional<String> next() override
        {
            ++*steps;
            return at < names.size() ? std::optional(names[at++]) : std::nullopt;
        }
    };
    struct ScriptObject final : ZYLObject {
        std::vector<String> names;
        mutable size_t steps { 0 };
        std::shared_ptr<JZZYLSequenceIterator> makeIterator() const override
        {
            return std::make_shared<Names>(names, &steps);
        }
    };
    struct KeyIterable final : ZYLKeyIterable {
        std::vector<String> names;
        rt::Ref<ZYLIterator<String>> keyIterator() const override
        {
            auto at = std::make_shared<size_t>(0);
            return rt::make<ZYLIterator<String>>([names = names, at] {
                return *at < names.size() ? makeIteratorResult<String>(false, names[(*at)++])
                                          : makeIteratorResult<String>(true);
            });
        }
    };
    ScriptObject script;
    script.names = { u"x", u"caf\u00E9", u"y" };
    EXPECT_TRUE(resolveInOperator(script, u"cafe\u0301"));
    EXPECT_EQ(script.steps, 2u) << "stops at the first equal name";
    EXPECT_FALSE(resolveInOperator(script, u"X"));
    EXPECT_FALSE(resolveInOperator(ScriptObject {}, u"x"));
    KeyIterable keys;
    keys.names = { u"a", u"b" };
    EXPECT_TRUE(resolveInOperator(keys, u"b"));
    EXPECT_FALSE(resolveInOperator(keys, u"c"));
    EXPECT_FALSE(resolveInOperator(KeyIterable {}, u"a"));

    EXPECT_EQ(u8(KivResource::CACHE_PATH()), "kivfile://cache/");
    EXPECT_EQ(u8(KivResource::APP_RESOURCE_PATH()), "kivfile://app/");
    EXPECT_EQ(u8(KivResource::USER_DATA_PATH()), "kivfile://usr/");
    EXPECT_EQ(u8(KivResource::SANDBOX_PATH()), "kivfile://sandbox/");
    KivResource::setCACHE_PATH(u"x://c/");
    EXPECT_EQ(u8(KivResource::CACHE_PATH()), "x://c/");
    KivResource::setCACHE_PATH(u"kivfile://cache/");
}
