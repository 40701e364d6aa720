#include "plugins/video/WXH5VideoPlaySetting.h"

#include "platform/base/NSNumber.h"

#include <gtest/gtest.h>

namespace {

rt::Ref<WXH5VideoPlaySetting> wxSettingOf(std::vector<NSDictionary::Entry> entries)
{
    return WXH5VideoPlaySetting::initWithOptions(rt::make<NSDictionary>(std::move(entries)).get());
}

TEST(WXH5VideoPlaySetting, LoadingShowsOnlyForAttributesWithAnEntry)
{
    for (rt::Id options : { rt::Id(), rt::Id(NSDictionary::dictionary({})), rt::Id(nsstr("src")) }) {
        auto s = WXH5VideoPlaySetting::initWithOptions(options.get());
        EXPECT_FALSE(s->isShowLoading);
        EXPECT_TRUE(s->isShowControls && s->isShowProgress && s->isShowFullscreenBtn && s->isShowPlayBtn);
        EXPECT_TRUE(s->isShowCenterPlayBtn && s->isEnableProgressGesture && s->vslideGestureInFullscreen);
        EXPECT_FALSE(s->isShowMuteBtn);
        EXPECT_EQ(s->direction, 0);
        EXPECT_FALSE(s->title);
    }
    auto any = wxSettingOf({ { nsstr("loop"), NSNumber::numberWithBool(false) } });
    EXPECT_TRUE(any->isShowLoading);
    EXPECT_EQ(any->direction, 2);
    ASSERT_TRUE(any->title);
    EXPECT_EQ(any->title->utf8(), "");
    EXPECT_FALSE(wxSettingOf({ { nsstr("showLoading"), NSNumber::numberWithBool(false) } })->isShowLoading);
}

TEST(WXH5VideoPlaySetting, CamelCaseKeysAreReadAndKebabCaseOnesAreNot)
{
    struct Case {
        const char* weex;
        const char* web;
        bool H5VideoPlaySetting::*field;
    };
    const Case cases[] = {
        { "enableDanmu", "enable-danmu", &H5VideoPlaySetting::enableDanmu },
        { "danmuBtn", "danmu-btn", &H5VideoPlaySetting::isShowDanmuBtn },
        { "pageGesture", "page-gesture", &H5VideoPlaySetting::isEnablePageGesture },
        { "showFullscreenBtn", "show-fullscreen-btn", &H5VideoPlaySetting::isShowFullscreenBtn },
        { "showPlayBtn", "show-play-btn", &H5VideoPlaySetting::isShowPlayBtn },
        { "showMuteBtn", "show-mute-btn", &H5VideoPlaySetting::isShowMuteBtn },
        { "showCenterPlayBtn", "show-center-play-btn", &H5VideoPlaySetting::isShowCenterPlayBtn },
        { "enableProgressGesture", "enable-progress-gesture", &H5VideoPlaySetting::isEnableProgressGesture },
        { "showProgress", "show-progress", &H5VideoPlaySetting::isShowProgress },
        { "vslideGestureInFullscreen", "vslide-gesture-in-fullscreen",
            &H5VideoPlaySetting::vslideGestureInFullscreen },
        { "enablePlayGesture", "enable-play-gesture", &H5VideoPlaySetting::enablePlayGesture },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.weex);
        bool fallback = (*WXH5VideoPlaySetting::initWithOptions(nullptr)).*c.field;
        auto flipped = NSNumber::numberWithBool(!fallback);
        EXPECT_EQ((*wxSettingOf({ { nsstr(c.weex), flipped } })).*c.field, !fallback);
        EXPECT_EQ((*wxSettingOf({ { nsstr(c.web), flipped } })).*c.field, fallback);
    }

    auto danmu = NSArray::array({ NSDictionary::dictionary({}) });
    auto s = wxSettingOf({ { nsstr("initialTime"), NSNumber::numberWithDouble(2.5) },
        { nsstr("danmuList"), danmu }, { nsstr("objectFit"), nsstr("cover") },
        { nsstr("position"), nsstr("absolute") }, { nsstr("duration"), NSNumber::numberWithDouble(12.7) } });
    EXPECT_DOUBLE_EQ(s->initialTime, 2.5);
    EXPECT_DOUBLE_EQ(s->duration, 12.7);
    EXPECT_EQ(s->danmuList.get(), danmu.get());
    EXPECT_EQ(s->objectFit, 2);
    EXPECT_FALSE(s->position);
    auto web = wxSettingOf({ { nsstr("initial-time"), NSNumber::numberWithDouble(2.5) },
        { nsstr("danmu-list"), danmu }, { nsstr("object-fit"), nsstr("cover") } });
    EXPECT_DOUBLE_EQ(web->initialTime, 0);
    EXPECT_FALSE(web->danmuList);
    EXPECT_EQ(web->objectFit, 0);
}

TEST(WXH5VideoPlaySetting, AValueOfAnotherTypeKeepsTheFallback)
{
    struct Case {
        rt::Id value;
        bool expected;
    };
    const Case cases[] = {
        { NSNumber::numberWithInt(0), false },
        { NSNumber::numberWithBool(false), false },
        { nsstr("0"), true },
        { NSArray::array({ NSNumber::numberWithInt(0) }), true },
        { NSNull::null(), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value->describe());
        EXPECT_EQ(wxSettingOf({ { nsstr("showProgress"), c.value } })->isShowProgress, c.expected);
    }
    auto s = wxSettingOf({ { nsstr("src"), NSNumber::numberWithInt(3) }, { nsstr("danmuList"), nsstr("[]") },
        { nsstr("initialTime"), nsstr("4") } });
    EXPECT_FALSE(s->url);
    EXPECT_FALSE(s->danmuList);
    EXPECT_DOUBLE_EQ(s->initialTime, 0);
}

} // namespace
