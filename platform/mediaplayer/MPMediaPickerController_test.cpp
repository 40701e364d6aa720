// The music picker stand-in on screen: what it records of what it was asked, what a scripted or a
// later choice tells its delegate, and that it answers once per appearance.
#include "platform/mediaplayer/MPMediaPickerController.h"

#include "platform/avfoundation/VideoFixtures_test.h"
#include "platform/base/NSString.h"
#include "platform/mediaplayer/MPNowPlayingInfoCenter.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/UIKitDriver.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace mediapicker_test {

// Writes down what a picker tells it, as text; dismisses the picker when told, as delegates do.
class MediaPickerListener final : public rt::Object {
    RT_CLASS(MediaPickerListener, rt::Object)
public:
    void didPick(MPMediaPickerController* picker, MPMediaItemCollection* collection)
    {
        std::string line = "picked";
        for (const auto& item : collection->items())
            line += " " + item->title() + "=" + (item->assetURL() ? item->assetURL()->path() : "-");
        heard.push_back(line);
        picker->dismissViewController(true);
    }
    void didCancel(MPMediaPickerController* picker)
    {
        heard.push_back("cancelled");
        picker->dismissViewController(true);
    }
    std::vector<std::string> heard;
};

// Answers neither message.
class MediaPickerDeaf final : public rt::Object {
    RT_CLASS(MediaPickerDeaf, rt::Object)
};

} // namespace mediapicker_test

RT_IMPLEMENT(mediapicker_test::MediaPickerListener)
{
    cls.protocol("MPMediaPickerControllerDelegate");
    cls.method<&mediapicker_test::MediaPickerListener::didPick>("mediaPicker:didPickMediaItems:");
    cls.method<&mediapicker_test::MediaPickerListener::didCancel>("mediaPickerDidCancel:");
}
RT_IMPLEMENT(mediapicker_test::MediaPickerDeaf) { }

namespace mediapicker_test {

rt::Ref<MPMediaItem> song(const char* title, const char* path)
{
    return MPMediaItem::itemWithTitle(title, path ? NSURL::fileURLWithPath(path) : nullptr);
}

UIKitDriverTarget byLabel(std::string label)
{
    UIKitDriverTarget target;
    target.label = std::move(label);
    return target;
}

class MediaPickerTest : public KeyWindowTest {
protected:
    ~MediaPickerTest() override { MPMediaPickerController::resetForTests(); }

    rt::Ref<MPMediaPickerController> present(const rt::Id& delegate, bool multiple)
    {
        auto picker = rt::make<MPMediaPickerController>(MPMediaTypeAnyAudio);
        picker->setPrompt("Pick songs");
        picker->setShowsCloudItems(false);
        picker->setAllowsPickingMultipleItems(multiple);
        picker->setDelegate(delegate);
        root->presentViewController(picker, true);
        return picker;
    }
};

TEST_F(MediaPickerTest, AScriptedChoiceReachesTheDelegateOnceThePickerHasAppeared)
{
    // A song of the library as a local audio file.
    std::string music = avtest::videoFixture("audioonly.m4a");
    if (music.empty())
        GTEST_SKIP() << "the ffmpeg command line is needed to make the song";
    std::string tune = "picked tune=" + music;
    struct Case {
        bool multiple;
        bool cancel;
        std::vector<rt::Ref<MPMediaItem>> items;
        const char* heard;
    } cases[] = {
        // Repeats and songs without a URL are the delegate's to sort out.
        { true, false, { song("a", "/m/a.m4a"), song("a", "/m/a.m4a"), song("locked", nullptr), nullptr },
            "picked a=/m/a.m4a a=/m/a.m4a locked=-" },
        { false, false, { song("a", "/m/a.m4a"), song("b", "/m/b.m4a") }, "picked a=/m/a.m4a" },
        { true, false, { song("tune", music.c_str()) }, tune.c_str() },
        { true, false, {}, "picked" },
        { true, true, {}, "cancelled" },
    };
    for (auto& c : cases) {
        if (c.cancel)
            MPMediaPickerController::cancelOnNextPresentation();
        else
            MPMediaPickerController::pickOnNextPresentation(c.items);
        auto listener = rt::make<MediaPickerListener>();
        auto picker = present(listener, c.multiple);
        EXPECT_TRUE(listener->heard.empty()) << c.heard; // never inside the presenting call
        EXPECT_EQ(root->presentedViewController().get(), picker.get());
        dsp::runUntilIdle();
        EXPECT_EQ(listener->heard, std::vector<std::string> { c.heard });
        EXPECT_FALSE(root->presentedViewController()) << c.heard;
        EXPECT_FALSE(MPMediaPickerController::shownPicker()) << c.heard;
    }
    auto history = MPMediaPickerController::presentationHistory();
    ASSERT_EQ(history.size(), std::size(cases));
    EXPECT_EQ(history[0]->mediaTypes(), 0xFFu);
    EXPECT_EQ(history[0]->prompt(), "Pick songs");
    EXPECT_FALSE(history[0]->showsCloudItems());
    EXPECT_TRUE(history[0]->allowsPickingMultipleItems());
    EXPECT_FALSE(history[1]->allowsPickingMultipleItems());
}

TEST_F(MediaPickerTest, WithoutAScriptThePickerWaitsAndAnswersOncePerAppearance)
{
    auto listener = rt::make<MediaPickerListener>();
    auto picker = present(listener, true);
    dsp::runUntilIdle();
    EXPECT_TRUE(listener->heard.empty());
    ASSERT_EQ(MPMediaPickerController::shownPicker().get(), picker.get());
    // What a person sees: the prompt on the picker's page.
    EXPECT_TRUE(UIKitDriver::find(byLabel("Pick songs")));

    EXPECT_TRUE(picker->pick({ song("x", "/m/x.wav") }));
    // Told once: a second tap before the picker has gone changes nothing.
    EXPECT_FALSE(picker->cancel());
    EXPECT_FALSE(picker->pick({ song("y", "/m/y.wav") }));
    dsp::runUntilIdle();
    EXPECT_EQ(listener->heard, std::vector<std::string> { "picked x=/m/x.wav" });
    EXPECT_FALSE(picker->cancel()) << "a picker off screen takes no choice";

    // Shown again, it answers again.
    root->presentViewController(picker, false);
    dsp::runUntilIdle();
    EXPECT_TRUE(picker->cancel());
    dsp::runUntilIdle();
    EXPECT_EQ(listener->heard.back(), "cancelled");
}

TEST_F(MediaPickerTest, ComingBackFromUnderAnotherScreenIsTheSamePresentation)
{
    auto deaf = rt::make<MediaPickerDeaf>();
    auto picker = present(deaf, true);
    dsp::runUntilIdle();
    // This cancel is for the next picker presented, not for this one coming back.
    MPMediaPickerController::cancelOnNextPresentation();
    auto coverAndUncover = [&] {
        auto cover = rt::make<UIViewController>();
        cover->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
        picker->presentViewController(cover, false);
        dsp::runUntilIdle();
        ASSERT_FALSE(MPMediaPickerController::shownPicker());
        cover->dismissViewController(false);
        dsp::runUntilIdle();
    };
    coverAndUncover();
    EXPECT_EQ(MPMediaPickerController::shownPicker().get(), picker.get());
    EXPECT_TRUE(picker->pick({ song("a", "/m/a.m4a") }));
    // Answered in this presentation, it stays answered when it comes back.
    coverAndUncover();
    EXPECT_FALSE(picker->pick({ song("b", "/m/b.m4a") }));
    EXPECT_EQ(MPMediaPickerController::presentationHistory().size(), 1u);

    // Dismissed and presented again, it is a new presentation, which takes the cancel.
    auto listener = rt::make<MediaPickerListener>();
    picker->setDelegate(listener);
    root->dismissViewController(false);
    dsp::runUntilIdle();
    root->presentViewController(picker, false);
    dsp::runUntilIdle();
    EXPECT_EQ(listener->heard, std::vector<std::string> { "cancelled" });
    EXPECT_EQ(MPMediaPickerController::presentationHistory().size(), 2u);
}

TEST_F(MediaPickerTest, ADelegateThatHearsNothingOrIsGoneLeavesThePickerUp)
{
    auto deaf = rt::make<MediaPickerDeaf>();
    MPMediaPickerController::pickOnNextPresentation({ song("a", "/m/a.m4a") });
    auto picker = present(deaf, true);
    dsp::runUntilIdle();
    EXPECT_EQ(root->presentedViewController().get(), picker.get());
    root->dismissViewController(false);
    dsp::runUntilIdle();

    // The delegate is held weakly.
    MPMediaPickerController::cancelOnNextPresentation();
    auto orphan = present(rt::make<MediaPickerListener>(), true);
    EXPECT_FALSE(orphan->delegate());
    dsp::runUntilIdle();
    EXPECT_EQ(root->presentedViewController().get(), orphan.get());
}

TEST(MediaItems, PropertiesAndCollections)
{
    auto item = song("Tune", "/m/t.m4a");
    auto title = rt::dynamicCast<NSString>(item->valueForProperty(MPMediaItemPropertyTitle));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->utf8(), "Tune");
    EXPECT_EQ(item->valueForProperty(MPMediaItemPropertyAssetURL).get(), item->assetURL().get());
    EXPECT_FALSE(item->valueForProperty("artist"));
    EXPECT_FALSE(song("locked", nullptr)->valueForProperty(MPMediaItemPropertyAssetURL));

    auto collection = MPMediaItemCollection::collectionWithItems({ item, nullptr, item });
    EXPECT_EQ(collection->count(), 2u);
    // Through the runtime, as callers reach it.
    auto items = rt::send<rt::Ref<NSArray>>(collection, rt::sel("items"));
    ASSERT_TRUE(items);
    EXPECT_EQ(items->count(), 2u);
}

} // namespace mediapicker_test
