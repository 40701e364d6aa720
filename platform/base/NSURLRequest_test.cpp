#include "platform/base/NSURLRequest.h"

#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"

#include <gtest/gtest.h>

namespace {

rt::Ref<NSMutableURLRequest> request()
{
    return NSMutableURLRequest::requestWithURL(NSURL::URLWithString("https://example.com/a"));
}

TEST(NSURLRequest, RefusesHeaderFieldsThatCouldSplitTheHeader)
{
    struct Case {
        std::string_view name;
        std::string_view value;
        bool kept;
    };
    const Case cases[] = {
        { "X-Plain", "value", true },
        { "X-Empty", "", true },
        { "X-Break", "a\r\nInjected: yes", false },
        { "X-Newline", "a\nb", false },
        { "Bad:Name", "v", false },
        { "Bad Name", "v", false },
        { "", "v", false },
    };
    for (const auto& c : cases) {
        auto made = request();
        made->setValueForHTTPHeaderField(nsstr(c.value).get(), nsstr(c.name).get());
        EXPECT_EQ(made->headerFields().size(), c.kept ? 1u : 0u) << c.name;
    }
}

TEST(NSURLRequest, HeaderNamesIgnoreCase)
{
    auto made = request();
    made->setValueForHTTPHeaderField(nsstr("1").get(), nsstr("Accept").get());
    made->addValueForHTTPHeaderField(nsstr("2").get(), nsstr("ACCEPT").get());
    EXPECT_EQ(made->valueForHTTPHeaderField(nsstr("accept").get())->utf8(), "1,2");
    made->setValueForHTTPHeaderField(nullptr, nsstr("accept").get());
    EXPECT_FALSE(made->allHTTPHeaderFields());
}

TEST(NSURLRequest, IsAValue)
{
    auto a = request();
    auto b = request();
    EXPECT_TRUE(a->isEqual(b.get()));
    b->setHTTPMethod(nsstr("post").get());
    EXPECT_EQ(b->method(), "POST");
    EXPECT_FALSE(a->isEqual(b.get()));
    b->setHTTPMethod(nullptr);
    EXPECT_EQ(b->HTTPMethod()->utf8(), "GET");
    auto copy = a->copy();
    a->setURL(NSURL::URLWithString("https://example.com/b"));
    EXPECT_EQ(copy->URL()->absoluteString(), "https://example.com/a");
    a->setTimeoutInterval(-1);
    EXPECT_EQ(a->timeoutInterval(), NSURLRequest::kDefaultTimeoutInterval);
}

} // namespace
