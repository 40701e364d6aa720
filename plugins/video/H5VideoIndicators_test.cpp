// The volume and brightness indicators: their marks for a level, the system volume they set, their
// show-and-fade on the virtual clock, and their shape.
#include "platform/avfoundation/AVAudioSession.h"
#include "platform/base/NSBundle.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewAnimationRecorder.h"
#include "plugins/video/H5VideoBrightnessView.h"
#include "plugins/video/H5VideoVolumeView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace std::chrono_literals;

namespace {

size_t shownMarks(const std::vector<rt::Ref<UIImageView>>& marks)
{
    size_t shown = 0;
    for (const auto& mark : marks)
        shown += !mark->isHidden();
    return shown;
}

// The marks shown are the first ones: none hidden before a shown one.
bool shownFromTheLeft(const std::vector<rt::Ref<UIImageView>>& marks)
{
    bool hiddenSeen = false;
    for (const auto& mark : marks) {
        if (!mark->isHidden() && hiddenSeen)
            return false;
        hiddenSeen = hiddenSeen || mark->isHidden();
    }
    return true;
}

class H5VideoIndicatorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NSBundle::setMainBundlePath(std::string(ZYL_SOURCE_DIR) + "/resources");
        AVAudioSession::sharedInstance()->reset();
        UIScreen::resetForTests();
        UIViewAnimationRecorder::clear();
    }
    void TearDown() override
    {
        UIViewAnimationRecorder::clear();
        AVAudioSession::sharedInstance()->reset();
        UIScreen::resetForTests();
        NSBundle::setMainBundlePath("");
    }
    dsp::VirtualClockScope m_clock;
};

} // namespace

TEST_F(H5VideoIndicatorsTest, TheMarksFollowEachIndicatorsRule)
{
    struct Case {
        double level;
        size_t volumeMarks;
        size_t brightnessMarks;
    };
    const Case cases[] = {
        { 0, 0, 1 },
        { 0.05, 0, 1 },
        { 0.0625, 1, 1 },
        { 0.0666, 1, 1 },
        { 0.06666666666666667, 1, 2 },
        { 0.3, 4, 5 },
        { 0.5, 8, 8 },
        { 0.99, 15, 15 },
        { 1, 16, 16 },
    };
    auto volume = rt::make<H5VideoVolumeView>();
    auto brightness = rt::make<H5VideoBrightnessView>();
    ASSERT_EQ(volume->tipArray().size(), 16u);
    ASSERT_EQ(brightness->tipArray().size(), 16u);
    for (const auto& c : cases) {
        // Through what changes them: the volume field and the screen.
        volume->setVolume(c.level);
        UIScreen::mainScreen()->setBrightness(c.level == 0 ? 0.5 : 0); // a change even at the same level
        UIScreen::mainScreen()->setBrightness(c.level);
        EXPECT_EQ(shownMarks(volume->tipArray()), c.volumeMarks) << c.level;
        EXPECT_EQ(shownMarks(brightness->tipArray()), c.brightnessMarks) << c.level;
        EXPECT_TRUE(shownFromTheLeft(volume->tipArray())) << c.level;
        EXPECT_TRUE(shownFromTheLeft(brightness->tipArray())) << c.level;
    }
}

TEST_F(H5VideoIndicatorsTest, LevelsOutsideTheRangeCountAsTheNearestEndAndNoNumberChangesNothing)
{
    struct Case {
        double level;
        size_t volumeMarks;
        size_t brightnessMarks;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        { 0.5, 8, 8 },
        { nan, 8, 8 },
        { 1.5, 16, 16 },
        { -0.5, 0, 1 },
        { 1e300, 16, 16 },
        { -1e300, 0, 1 },
        { nan, 0, 1 },
    };
    auto volume = rt::make<H5VideoVolumeView>();
    auto brightness = rt::make<H5VideoBrightnessView>();
    for (const auto& c : cases) {
        volume->setVolume(c.level);
        brightness->updateLongView(c.level);
        EXPECT_EQ(shownMarks(volume->tipArray()), c.volumeMarks) << c.level;
        EXPECT_EQ(shownMarks(brightness->tipArray()), c.brightnessMarks) << c.level;
    }
    EXPECT_FALSE(std::isnan(volume->volume()));
    EXPECT_FALSE(std::isnan(AVAudioSession::sharedInstance()->outputVolume()));
}

TEST_F(H5VideoIndicatorsTest, AVolumeChangeSetsTheSystemVolumeThroughTheHiddenSlider)
{
    auto session = AVAudioSession::sharedInstance();
    auto volume = rt::make<H5VideoVolumeView>();
    ASSERT_TRUE(volume->volumeView());
    EXPECT_TRUE(volume->volumeView()->isHidden());
    EXPECT_EQ(volume->volumeView()->frame().size, (CGSize { 0, 0 }));
    ASSERT_TRUE(volume->volumeViewSlider());
    EXPECT_EQ(volume->volumeViewSlider()->isa()->name(), "MPVolumeSlider");

    rt::send<void>(volume, rt::sel("setVolume:"), 0.35);
    EXPECT_FLOAT_EQ(session->outputVolume(), 0.35f);
    volume->setVolume(0.8);
    EXPECT_FLOAT_EQ(session->outputVolume(), 0.8f);

    // Without the slider the marks still follow, and the system volume stays.
    for (const auto& subview : volume->volumeView()->subviews())
        subview->removeFromSuperview();
    volume->findVolumeSlider();
    EXPECT_FALSE(volume->volumeViewSlider());
    volume->setVolume(0.25);
    EXPECT_FLOAT_EQ(session->outputVolume(), 0.8f);
    EXPECT_EQ(shownMarks(volume->tipArray()), 4u);
}

TEST_F(H5VideoIndicatorsTest, AChangeShowsTheIndicatorAndItFadesOutAfterTheLastOne)
{
    auto volume = rt::make<H5VideoVolumeView>();
    auto brightness = rt::make<H5VideoBrightnessView>();
    EXPECT_EQ(volume->alpha(), 0);
    EXPECT_EQ(brightness->alpha(), 0);

    // A fade to transparent over 0.8 s, started by the change: the last record of the view.
    auto fading = [](UIView* view) -> std::optional<UIViewAnimationRecord> {
        std::optional<UIViewAnimationRecord> last;
        for (const auto& record : UIViewAnimationRecorder::records())
            for (const auto& change : record.changes)
                if (change.view.lock().get() == view)
                    last = record;
        return last;
    };
    struct Case {
        const char* name;
        UIView* view;
        std::function<void(double)> change;
    };
    const Case cases[] = {
        { "volume", volume.get(), [&](double level) { volume->setVolume(level); } },
        { "brightness", brightness.get(),
            [](double level) { UIScreen::mainScreen()->setBrightness(level); } },
    };
    for (const auto& c : cases) {
        UIViewAnimationRecorder::clear();
        c.change(0.3);
        auto first = fading(c.view);
        ASSERT_TRUE(first) << c.name;
        EXPECT_DOUBLE_EQ(first->duration, 0.8) << c.name;
        EXPECT_DOUBLE_EQ(first->changes.front().finalAlpha, 0) << c.name;
        EXPECT_TRUE(UIViewAnimationRecorder::isAnimating(*c.view)) << c.name;

        dsp::advance(300ms);
        c.change(0.6);
        auto second = fading(c.view);
        ASSERT_TRUE(second) << c.name;
        EXPECT_NE(second->serial, first->serial) << c.name << ": a change during the fade shows it again";

        dsp::advance(700ms); // 1.0 s after the first change, 0.7 s after the second
        EXPECT_TRUE(UIViewAnimationRecorder::isAnimating(*c.view)) << c.name;
        dsp::advance(150ms);
        EXPECT_FALSE(UIViewAnimationRecorder::isAnimating(*c.view)) << c.name;
        EXPECT_EQ(c.view->alpha(), 0) << c.name;
    }

    // Shown only from transparent; an opaque indicator that is told to disappear fades.
    volume->setAlpha(0.5);
    UIViewAnimationRecorder::clear();
    volume->appearSoundView();
    volume->disAppearSoundView();
    EXPECT_TRUE(UIViewAnimationRecorder::records().empty());
    EXPECT_EQ(volume->alpha(), 0.5);
}

TEST_F(H5VideoIndicatorsTest, EachIndicatorIsOneRoundedSquareWithIconCaptionAndBar)
{
    EXPECT_EQ(H5VideoVolumeView::sharedView().get(), H5VideoVolumeView::sharedView().get());
    EXPECT_EQ(H5VideoBrightnessView::sharedView().get(), H5VideoBrightnessView::sharedView().get());
    EXPECT_EQ(rt::send<rt::Id>(H5VideoVolumeView::staticClass(), rt::sel("sharedView")).get(),
        H5VideoVolumeView::sharedView().get());

    struct Parts {
        const char* name;
        UIView* view;
        const rt::Ref<UIImageView>& icon;
        const rt::Ref<UILabel>& title;
        const rt::Ref<UIView>& bar;
        const std::vector<rt::Ref<UIImageView>>& marks;
        const char* caption;
    };
    auto volume = rt::make<H5VideoVolumeView>();
    auto brightness = rt::make<H5VideoBrightnessView>();
    const Parts cases[] = {
        { "volume", volume.get(), volume->backImage(), volume->title(), volume->longView(),
            volume->tipArray(), "Volume" },
        { "brightness", brightness.get(), brightness->backImage(), brightness->title(),
            brightness->longView(), brightness->tipArray(), "Brightness" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.view->frame().size, (CGSize { 155, 155 })) << c.name;
        EXPECT_DOUBLE_EQ(c.view->layer()->cornerRadius(), 10) << c.name;
        c.view->layoutIfNeeded();
        EXPECT_EQ(c.icon->frame().size, (CGSize { 79, 76 })) << c.name;
        EXPECT_EQ(c.icon->center(), (CGPoint { 77.5, 77.5 })) << c.name;
        EXPECT_TRUE(c.icon->image()) << c.name;
        EXPECT_EQ(c.title->text(), c.caption) << c.name;
        EXPECT_EQ(c.title->frame(), (CGRect { { 0, 5 }, { 155, 30 } })) << c.name;
        EXPECT_EQ(c.bar->frame(), (CGRect { { 13, 132 }, { 129, 7 } })) << c.name;
        for (size_t i = 0; i < c.marks.size(); ++i)
            EXPECT_EQ(c.marks[i]->frame(), (CGRect { { 1 + double(i) * 8, 1 }, { 7, 5 } })) << c.name << i;
    }
}
