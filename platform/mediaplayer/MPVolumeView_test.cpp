#include "platform/mediaplayer/MPVolumeView.h"

#include "platform/avfoundation/AVAudioSession.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

class MPVolumeViewTest : public ::testing::Test {
protected:
    void SetUp() override { AVAudioSession::sharedInstance()->reset(); }
    void TearDown() override { AVAudioSession::sharedInstance()->reset(); }

    // The subview a player finds by its class name, as players look for it.
    static rt::Ref<UISlider> sliderByName(const MPVolumeView& view)
    {
        for (const auto& subview : view.subviews())
            if (subview->isa()->name() == "MPVolumeSlider")
                return rt::Ref<UISlider>(dynamic_cast<UISlider*>(subview.get()));
        return nullptr;
    }
};

} // namespace

TEST_F(MPVolumeViewTest, TheSliderFoundByNameSetsTheOutputVolume)
{
    struct Case {
        float value;
        float volume;
    };
    const Case cases[] = {
        { 0.3f, 0.3f },
        { 0.f, 0.f },
        { 1.f, 1.f },
        { 1.5f, 1.f },
        { -0.2f, 0.f },
        { std::numeric_limits<float>::quiet_NaN(), 1.f },
    };
    for (const auto& c : cases) {
        AVAudioSession::sharedInstance()->reset();
        auto view = rt::make<MPVolumeView>(CGRect {});
        auto slider = sliderByName(*view);
        ASSERT_TRUE(slider);
        rt::send<void>(slider, rt::sel("setValue:"), c.value);
        EXPECT_FLOAT_EQ(AVAudioSession::sharedInstance()->outputVolume(), c.volume) << c.value;
        EXPECT_FLOAT_EQ(slider->value(), c.volume) << c.value;
    }
}

TEST_F(MPVolumeViewTest, ADragSetsTheVolumeAndTheSliderFollowsOtherChanges)
{
    auto session = AVAudioSession::sharedInstance();
    session->setOutputVolume(0.4);
    auto view = rt::make<MPVolumeView>(CGRect { { 0, 0 }, { 200, 31 } });
    auto slider = sliderByName(*view);
    ASSERT_TRUE(slider);
    // Made at the session's level.
    EXPECT_FLOAT_EQ(slider->value(), 0.4f);

    slider->setValueFromUser(0.75f);
    EXPECT_FLOAT_EQ(session->outputVolume(), 0.75f);

    // The volume keys move it; a second view hears the first one's change.
    session->setOutputVolume(0.2);
    EXPECT_FLOAT_EQ(slider->value(), 0.2f);
    auto other = rt::make<MPVolumeView>(CGRect {});
    rt::send<void>(sliderByName(*other), rt::sel("setValue:"), 0.6f);
    EXPECT_FLOAT_EQ(slider->value(), 0.6f);
}

TEST_F(MPVolumeViewTest, TheSliderFillsTheViewAndHidesWithIt)
{
    auto view = rt::make<MPVolumeView>(CGRect { { 0, 0 }, { 180, 31 } });
    view->layoutIfNeeded();
    auto slider = sliderByName(*view);
    ASSERT_TRUE(slider);
    EXPECT_DOUBLE_EQ(slider->frame().size.width, 180);
    view->setShowsVolumeSlider(false);
    EXPECT_TRUE(slider->isHidden());
    EXPECT_FALSE(rt::send<bool>(view, rt::sel("showsVolumeSlider")));
}
