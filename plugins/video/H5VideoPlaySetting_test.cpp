#include "plugins/video/H5VideoPlaySetting.h"

#include "platform/base/NSNumber.h"

#include <gtest/gtest.h>

namespace {

rt::Id num(double v)
{
    return NSNumber::numberWithDouble(v);
}

rt::Id flag(bool v)
{
    return NSNumber::numberWithBool(v);
}

TEST(H5VideoPlaySetting, DefaultsHoldForNothingAnEmptyDictionaryAndANonDictionary)
{
    for (rt::Id options : { rt::Id(), rt::Id(NSDictionary::dictionary({})), rt::Id(nsstr("src")) }) {
        auto s = H5VideoPlaySetting::initWithOptions(options.get());
        EXPECT_TRUE(s->isShowControls && s->isShowProgress && s->isShowFullscreenBtn && s->isShowPlayBtn);
        EXPECT_TRUE(s->isShowCenterPlayBtn && s->isEnableProgressGesture && s->isShowLoading);
        EXPECT_TRUE(s->vslideGestureInFullscreen);
        EXPECT_FALSE(s->isShowMuteBtn || s->isAutoplay || s->isLoop || s->isMuted || s->enableDanmu);
        EXPECT_EQ(s->direction, 0);
        EXPECT_EQ(s->objectFit, 0);
        EXPECT_FALSE(s->title);
        EXPECT_FALSE(s->url);
    }
}

TEST(H5VideoPlaySetting, AnyKeyMakesTheDirectionRightAndTheTitleEmpty)
{
    auto s = H5VideoPlaySetting::initWithOptions(
        NSDictionary::dictionary({ { nsstr("loop"), flag(true) } }).get());
    EXPECT_EQ(s->direction, 2);
    ASSERT_TRUE(s->title);
    EXPECT_EQ(s->title->utf8(), "");
    EXPECT_TRUE(s->isLoop);
}

TEST(H5VideoPlaySetting, DirectionFromScriptValues)
{
    struct Case {
        rt::Id value;
        long long expected;
    };
    const Case cases[] = {
        { num(90), 1 },
        { num(-90), 2 },
        { num(0), 0 },
        { num(45), 2 },
        { nsstr(""), 2 },
        { nsstr("90"), 2 },
        { NSNull::null(), 2 },
        { rt::Id(), 2 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(H5VideoPlaySetting::directionFromObject(c.value.get()), c.expected)
            << (c.value ? c.value->describe() : "nothing");
}

TEST(H5VideoPlaySetting, PictureFitByNameWithTheKebabKeyFirst)
{
    struct Case {
        std::vector<NSDictionary::Entry> entries;
        long long expected;
    };
    const Case cases[] = {
        { { { nsstr("object-fit"), nsstr("cover") }, { nsstr("objectFit"), nsstr("fill") } }, 2 },
        { { { nsstr("objectFit"), nsstr("fill") } }, 1 },
        { { { nsstr("object-fit"), nsstr("none") } }, 0 },
        { { { nsstr("object-fit"), nsstr("COVER") } }, 2 },
        { { { nsstr("object-fit"), num(2) } }, 0 },
    };
    for (const Case& c : cases) {
        auto s = H5VideoPlaySetting::initWithOptions(rt::make<NSDictionary>(c.entries).get());
        EXPECT_EQ(s->objectFit, c.expected) << c.expected;
    }
}

TEST(H5VideoPlaySetting, KeysReachTheirFieldsAndWrongTypesKeepTheFallback)
{
    auto headers = NSDictionary::dictionary({ { nsstr("Referer"), nsstr("r") } });
    auto advanced = NSArray::array({ NSDictionary::dictionary({}) });
    auto s = H5VideoPlaySetting::initWithOptions(
        NSDictionary::dictionary({
                                     { nsstr("src"), nsstr("/v.mp4") },
                                     { nsstr("initial-time"), num(3.5) },
                                     { nsstr("duration"), nsstr("12") },
                                     { nsstr("page-gesture"), flag(true) },
                                     { nsstr("show-progress"), flag(false) },
                                     { nsstr("controls"), nsstr("no") },
                                     { nsstr("header"), headers },
                                     { nsstr("advanced"), advanced },
                                     { nsstr("danmu-list"), nsstr("not a list") },
                                     { nsstr("poster"), nsstr("p.png") },
                                     { nsstr("position"), nsstr("absolute") },
                                     { nsstr("title"), num(1) },
                                 })
            .get());
    EXPECT_EQ(s->url->utf8(), "/v.mp4");
    EXPECT_DOUBLE_EQ(s->initialTime, 3.5);
    EXPECT_DOUBLE_EQ(s->duration, 0);
    EXPECT_TRUE(s->isEnablePageGesture);
    EXPECT_FALSE(s->isShowProgress);
    EXPECT_TRUE(s->isShowControls);
    EXPECT_TRUE(s->isShowLoading);
    EXPECT_FALSE(s->isShowMuteBtn);
    EXPECT_EQ(s->headers.get(), headers.get());
    EXPECT_EQ(s->advanced.get(), advanced.get());
    EXPECT_FALSE(s->danmuList);
    EXPECT_EQ(s->poster->utf8(), "p.png");
    EXPECT_EQ(s->position->utf8(), "absolute");
    EXPECT_EQ(s->title->utf8(), "");
}

} // namespace
