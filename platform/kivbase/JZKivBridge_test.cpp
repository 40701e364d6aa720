#include "platform/kivbase/JZKivBridge.h"

#include "platform/base/NSDictionary.h"
#include "platform/base/NSHTTPCookieStorage.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

namespace {

rt::Id bridgeClass()
{
    return rt::Id(rt::classFromString("JZKivBridge"));
}

} // namespace

TEST(JZKivBridge, AnswersWhatTheEngineOrATestSet)
{
    JZKivBridge::reset();
    EXPECT_FALSE(rt::send<bool>(bridgeClass(), rt::sel("isBaseIpa")));
    JZKivBridge::setFlag(JZKivFlag::BaseIpa, true);
    JZKivBridge::setText(JZKivText::AppId, "Loomcraft");
    EXPECT_TRUE(rt::send<bool>(bridgeClass(), rt::sel("isBaseIpa")));
    EXPECT_EQ(rt::send<rt::Ref<NSString>>(bridgeClass(), rt::sel("getAppId"))->utf8(), "Loomcraft");
    EXPECT_EQ(rt::send<rt::Ref<NSString>>(bridgeClass(), rt::sel("getChannel"))->utf8(), "");
    JZKivBridge::setText(JZKivText::AppResVersion, "1.4.2");
    EXPECT_EQ(rt::send<rt::Ref<NSString>>(bridgeClass(), rt::sel("getAppResVersion"))->utf8(), "1.4.2");
    EXPECT_EQ(rt::send<rt::Ref<NSDictionary>>(bridgeClass(), rt::sel("getWindowInfo"))->count(), 0u);
    EXPECT_FALSE(rt::send<bool>(bridgeClass(), rt::sel("configSupportOrientation:"), 0L));
    EXPECT_TRUE(rt::send<bool>(bridgeClass(), rt::sel("configSupportOrientation:"), 0x18L));
    EXPECT_EQ(JZKivBridge::getSupportOrientation(), 0x18);
    JZKivBridge::reset();
    EXPECT_FALSE(JZKivBridge::isBaseIpa());
}

TEST(JZKivBridge, PrivacyListenersHearChangesUntilRemoved)
{
    JZKivBridge::reset();
    std::vector<bool> heard;
    auto id = JZKivBridge::onPrivacyAgreeChange(rt::Block::make([&](bool agree) { heard.push_back(agree); }));
    JZKivBridge::setPrivacyAgree(true);
    JZKivBridge::setPrivacyAgree(true);
    EXPECT_TRUE(JZKivBridge::flag(JZKivFlag::PrivacyAgree));
    JZKivBridge::offPrivacyAgreeChange(id);
    JZKivBridge::setPrivacyAgree(false);
    EXPECT_EQ(heard, std::vector<bool> { true });
    JZKivBridge::reset();
}

TEST(JZKivBridge, CookieStringsMatchDomainAndPath)
{
    auto* store = NSHTTPCookieStorage::sharedHTTPCookieStorage();
    store->setCookiesFromNetscapeLines({
        ".example.com\tTRUE\t/\tFALSE\t0\tsid\tabc",
        "api.example.com\tFALSE\t/v1\tFALSE\t0\ttoken\tt1",
        "other.org\tFALSE\t/\tFALSE\t0\tx\ty",
    });
    EXPECT_EQ(
        JZKivBridge::getCookieString(nsstr("https://api.example.com/v1/items"))->utf8(), "sid=abc; token=t1");
    EXPECT_EQ(JZKivBridge::getCookieString(nsstr("https://www.example.com/"))->utf8(), "sid=abc");
    // A path covers whole segments only.
    EXPECT_EQ(JZKivBridge::getCookieString(nsstr("https://api.example.com/v1"))->utf8(), "sid=abc; token=t1");
    EXPECT_EQ(JZKivBridge::getCookieString(nsstr("https://api.example.com/v10/items"))->utf8(), "sid=abc");
    EXPECT_EQ(JZKivBridge::getCookieString(nsstr("https://badexample.com/"))->utf8(), "");
    EXPECT_EQ(JZKivBridge::getCookieString(nsstr("not a url"))->utf8(), "");
    auto cookies = store->cookies();
    for (auto& item : cookies->items())
        store->deleteCookie(static_cast<const NSHTTPCookie*>(item.get()));
}
