#include "platform/uikit/UIDocumentPickerViewController.h"

#include "platform/base/NSString.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/ScriptedPresentations.h"

#include <gtest/gtest.h>

namespace {

// Records what a picker tells its delegate, as text.
class PickerListener final : public rt::Object {
    RT_CLASS(PickerListener, rt::Object)
public:
    void documentPickerDidPickDocumentsAtURLs(UIDocumentPickerViewController*, NSArray* urls)
    {
        std::string line = "picked";
        for (auto& url : *urls)
            line += " " + rt::dynamicCast<NSURL>(url)->path();
        heard.push_back(line);
    }
    void documentPickerWasCancelled(UIDocumentPickerViewController*) { heard.push_back("cancelled"); }
    std::vector<std::string> heard;
};

// A delegate of the older kind, which takes one document.
class SingleListener final : public rt::Object {
    RT_CLASS(SingleListener, rt::Object)
public:
    void documentPickerDidPickDocumentAtURL(UIDocumentPickerViewController*, NSURL* url)
    {
        heard.push_back("picked one " + url->path());
    }
    std::vector<std::string> heard;
};

RT_IMPLEMENT(PickerListener)
{
    cls.method<&PickerListener::documentPickerDidPickDocumentsAtURLs>(
        "documentPicker:didPickDocumentsAtURLs:");
    cls.method<&PickerListener::documentPickerWasCancelled>("documentPickerWasCancelled:");
}
RT_IMPLEMENT(SingleListener)
{
    cls.method<&SingleListener::documentPickerDidPickDocumentAtURL>("documentPicker:didPickDocumentAtURL:");
}

class DocumentPickerTest : public ::testing::Test {
protected:
    void TearDown() override { UIDocumentPickerViewController::resetForTests(); }

    rt::Ref<UIDocumentPickerViewController> presentedPicker(const rt::Id& delegate, bool multiple)
    {
        auto picker = UIDocumentPickerViewController::pickerWithDocumentTypes(
            NSArray::array({ nsstr("public.content") }), UIDocumentPickerMode::Open);
        picker->setDelegate(delegate);
        picker->setAllowsMultipleSelection(multiple);
        picker->presentAnimated(UIAnimated::Yes, [this] { m_completed = true; });
        return picker;
    }

    dsp::VirtualClockScope m_clock;
    bool m_completed { false };
};

TEST_F(DocumentPickerTest, AScriptedChoiceReachesTheDelegateAfterThePresentationCompletes)
{
    struct Case {
        bool multiple;
        std::vector<std::string> paths; // empty with `cancel`
        bool cancel;
        const char* heard;
    } cases[] = {
        { true, { "/d/a b.txt", "/d/c.pdf" }, false, "picked /d/a b.txt /d/c.pdf" },
        { false, { "/d/a b.txt", "/d/c.pdf" }, false, "picked /d/a b.txt" },
        { true, {}, true, "cancelled" },
    };
    for (auto& c : cases) {
        if (c.cancel)
            UIDocumentPickerViewController::cancelOnNextPresentation();
        else
            UIDocumentPickerViewController::pickOnNextPresentation(c.paths);
        auto listener = rt::make<PickerListener>();
        m_completed = false;
        auto picker = presentedPicker(listener, c.multiple);
        EXPECT_TRUE(picker->isPresented());
        EXPECT_TRUE(listener->heard.empty()); // never inside the presenting call
        dsp::runUntilIdle();
        EXPECT_TRUE(m_completed);
        EXPECT_FALSE(picker->isPresented());
        ASSERT_EQ(listener->heard.size(), 1u);
        EXPECT_EQ(listener->heard[0], c.heard);
    }
}

TEST_F(DocumentPickerTest, WithoutAScriptThePickerWaitsForTheTest)
{
    auto listener = rt::make<PickerListener>();
    auto picker = presentedPicker(listener, true);
    dsp::runUntilIdle();
    EXPECT_TRUE(listener->heard.empty());
    ASSERT_EQ(UIDocumentPickerViewController::presentedPickers().size(), 1u);
    picker->pick({ NSURL::fileURLWithPath("/x/y") });
    EXPECT_EQ(listener->heard, std::vector<std::string> { "picked /x/y" });
    EXPECT_TRUE(UIDocumentPickerViewController::presentedPickers().empty());
    // A picker that went away takes no further choice.
    picker->cancel();
    EXPECT_EQ(listener->heard.size(), 1u);
    EXPECT_EQ(UIDocumentPickerViewController::presentationHistory().size(), 1u);
}

TEST_F(DocumentPickerTest, AnOlderDelegateGetsTheFirstDocumentAndAGoneDelegateNothing)
{
    auto single = rt::make<SingleListener>();
    auto picker = presentedPicker(single, true);
    picker->pick({ NSURL::fileURLWithPath("/a"), NSURL::fileURLWithPath("/b") });
    EXPECT_EQ(single->heard, std::vector<std::string> { "picked one /a" });

    UIDocumentPickerViewController::pickOnNextPresentation({ "/c" });
    auto orphan = presentedPicker(rt::make<PickerListener>(), true); // the delegate is held weakly
    dsp::runUntilIdle();
    EXPECT_FALSE(orphan->isPresented());
}

TEST_F(DocumentPickerTest, TheHistoryKeepsOnlyTheNewestPickers)
{
    // An application that keeps presenting pickers must not keep every one it ever showed.
    constexpr auto limit = ScriptedPresentations<UIDocumentPickerViewController, int>::kHistoryLimit;
    auto listener = rt::make<PickerListener>();
    rt::Weak<UIDocumentPickerViewController> first;
    rt::Ref<UIDocumentPickerViewController> last;
    for (std::size_t i = 0; i < limit + 3; ++i) {
        last = presentedPicker(listener, false);
        if (i == 0)
            first = last;
        last->cancel();
    }
    dsp::runUntilIdle();
    auto history = UIDocumentPickerViewController::presentationHistory();
    ASSERT_EQ(history.size(), limit);
    EXPECT_EQ(history.back().get(), last.get());
    history.clear();
    EXPECT_FALSE(first.lock()) << "the oldest picker is let go";
}

} // namespace
