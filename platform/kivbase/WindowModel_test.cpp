#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSNumber.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/H5CoreWebviewCreateOptins.h"
#include "platform/kivbase/H5WebviewStyle.h"
#include "platform/kivbase/PGPlugin.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreAnimation.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/kivbase/QNDCoreFeature.h"
#include "platform/kivbase/QNDTitleNView.h"
#include "platform/kivbase/TemporaryApp_test.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewRendering.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

using namespace std::chrono_literals;

namespace {

// A web engine without pages: a plain view stands for its web view, and loads are recorded.
class ViewOnlyEngine final : public H5WEWebEngine {
    RT_CLASS(ViewOnlyEngine, H5WEWebEngine)
public:
    ViewOnlyEngine()
    {
        m_view->setFrame({ {}, { 375, 812 } });
        m_scroll->setFrame(m_view->bounds());
        m_scroll->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        m_view->addSubview(m_scroll);
    }
    rt::Ref<UIView> webview() const override { return m_view; }
    rt::Ref<UIView> webviewScrollView() const override { return m_scroll; }
    void loadRequest(rt::Ref<NSURL> url) override { m_loads.push_back(url->absoluteString()); }
    void evaluateJavaScript(rt::Ref<NSString> script, ScriptCompletion completion) override
    {
        m_scripts.push_back(script->utf8());
        if (completion)
            completion(nullptr, nullptr);
    }
    std::vector<std::string> m_loads;
    std::vector<std::string> m_scripts;

private:
    rt::Ref<UIView> m_view { rt::make<UIView>() };
    rt::Ref<UIView> m_scroll { rt::make<UIView>() };
};

// A plug-in that notes when its frame tells it of the close, a hide or a show, beside the
// notifications seen.
std::vector<std::string>* g_journal = nullptr;
class ClosingPlugin final : public PGPlugin {
    RT_CLASS(ClosingPlugin, PGPlugin)
public:
    void onAppFrameWillClose(QNDCoreAppFrame*)
    {
        if (g_journal)
            g_journal->push_back("plugin told");
    }
    void onAppFrameDidHidden(QNDCoreAppFrame*)
    {
        if (g_journal)
            g_journal->push_back("plugin hidden");
    }
    void onAppFrameDidShow(QNDCoreAppFrame*)
    {
        if (g_journal)
            g_journal->push_back("plugin shown");
    }
};

// An animation delegate that notes what it hears.
class AnimationListener final : public rt::Object {
    RT_CLASS(AnimationListener, rt::Object)
public:
    void webViewEnded(NSString* frameID, NSString* uuid, bool finished, rt::Object* context)
    {
        heard.push_back(frameID->utf8() + " " + (uuid ? uuid->utf8() : "-") + " "
            + (finished ? "done" : "cut") + " " + dynamic_cast<NSString*>(context)->utf8());
    }
    void ended(rt::Object*, bool finished, rt::Object* context)
    {
        heard.push_back(
            std::string("show ") + (finished ? "done " : "cut ") + dynamic_cast<NSString*>(context)->utf8());
    }
    std::vector<std::string> heard;
};

// A key-event delegate that answers as told and notes the key types it was offered.
class BackHandler final : public rt::Object {
    RT_CLASS(BackHandler, rt::Object)
public:
    bool handle(long type, rt::Object*)
    {
        types.push_back(type);
        return answer;
    }
    void loaded() { ++loads; }
    bool answer { true };
    std::vector<long> types;
    int loads { 0 };
};

rt::Ref<NSDictionary> dictionaryOf(std::string_view json)
{
    auto parsed = NSJSONSerialization::JSONObjectWithData(json);
    return parsed.ok() ? rt::dynamicCast<NSDictionary>(parsed.value()) : nullptr;
}

// Notes every frame notification: its name (short) and the frame's id.
class Journal final {
public:
    Journal()
    {
        g_journal = &entries;
        m_token = NSNotificationCenter::defaultCenter()->addObserverForName(
            nullptr, nullptr, [this](NSNotification* note) {
                std::string name = note->name()->utf8();
                auto* frame = dynamic_cast<QNDCoreAppFrame*>(note->object().get());
                if (!frame || !name.starts_with("QNDCoreAppFrame"))
                    return;
                name = name.substr(15);
                if (name.ends_with("NotificationKey"))
                    name.resize(name.size() - 15);
                entries.push_back(name + " " + frame->frameID()->utf8());
                last = note->userInfo();
            });
    }
    ~Journal()
    {
        NSNotificationCenter::defaultCenter()->removeObserver(m_token.get());
        g_journal = nullptr;
    }
    std::vector<std::string> take() { return std::exchange(entries, {}); }
    std::vector<std::string> entries;
    rt::Ref<NSDictionary> last;

private:
    rt::Id m_token;
};

class WindowModelTest : public ::testing::Test {
protected:
    WindowModelTest()
    {
        AppManifest manifest;
        manifest.id = "wm";
        manifest.features.push_back({ "Closing", "ClosingPlugin", nullptr });
        m_app = QNDCoreAppContext::contextWithManifest(manifest);
        window()->setFrame({ {}, { 400, 800 } });
        m_engineClass = QNDCore::webEngineClassName();
        QNDCore::setWebEngineClassName("ViewOnlyEngine");
    }
    ~WindowModelTest() override { QNDCore::setWebEngineClassName(m_engineClass); }
    const rt::Ref<QNDCoreAppWindow>& window() { return m_app->appWindow(); }
    rt::Ref<QNDCoreAppFrame> frame(const char* id)
    {
        auto made = QNDCoreAppFrame::frameWithID(nsstr(id), m_app, "ViewOnlyEngine");
        window()->addFrame(made);
        return made;
    }
    static std::vector<std::string> ids(const std::vector<rt::Ref<QNDCoreAppFrame>>& frames)
    {
        std::vector<std::string> out;
        for (auto& frame : frames)
            out.push_back(frame->frameID()->utf8());
        return out;
    }

    dsp::VirtualClockScope m_clock;
    rt::Ref<QNDCoreAppContext> m_app;
    std::string m_engineClass;
};

} // namespace

TEST(WindowStyle, LayoutKeysPlaceTheWindowInItsContainer)
{
    struct Case {
        const char* styles;
        CGRect expected;
    };
    const CGRect container { { 0, 0 }, { 400, 800 } };
    const Case cases[] = {
        { "{}", { { 0, 0 }, { 400, 800 } } },
        { R"({"top": 100, "height": "50%"})", { { 0, 100 }, { 400, 400 } } },
        { R"({"left": "10px", "width": "25%"})", { { 10, 0 }, { 100, 800 } } },
        { R"({"right": 20, "width": 100})", { { 280, 0 }, { 100, 800 } } },
        { R"({"left": 10, "right": 30})", { { 10, 0 }, { 360, 800 } } },
        { R"({"bottom": "10%", "height": 100})", { { 0, 620 }, { 400, 100 } } },
        { R"({"margin": 20})", { { 20, 20 }, { 360, 760 } } },
        { R"({"margin": "5%", "top": 10})", { { 20, 30 }, { 360, 750 } } },
        { R"({"position": "dock", "dock": "bottom", "height": "50%"})", { { 0, 400 }, { 400, 400 } } },
        { R"({"position": "dock", "dock": "right", "width": 100})", { { 300, 0 }, { 100, 800 } } },
        { R"({"position": "dock", "height": 60})", { { 0, 0 }, { 400, 60 } } },
        // Malformed values are ignored: the window keeps the whole container.
        { R"({"top": "auto", "height": "1em", "width": true, "left": [], "margin": "x"})",
            { { 0, 0 }, { 400, 800 } } },
        { R"({"position": "dock", "dock": "middle", "height": 60})", { { 0, 0 }, { 400, 60 } } },
        { R"({"width": -50})", { { 0, 0 }, { 0, 800 } } },
    };
    for (auto& c : cases) {
        auto style = H5WebviewStyle::read(dictionaryOf(c.styles).get());
        CGRect rect = style.layoutRect(container);
        EXPECT_EQ(rect.origin.x, c.expected.origin.x) << c.styles;
        EXPECT_EQ(rect.origin.y, c.expected.origin.y) << c.styles;
        EXPECT_EQ(rect.size.width, c.expected.size.width) << c.styles;
        EXPECT_EQ(rect.size.height, c.expected.size.height) << c.styles;
    }
}

TEST(WindowStyle, WordsColoursAndDictionariesAreReadOrIgnored)
{
    auto style = H5WebviewStyle::read(dictionaryOf(R"J({"background": "#ff0000", "opacity": 0.5,
        "mask": "rgba(0,0,0,0.5)", "popGesture": "close", "bounce": "none",
        "titleNView": {"titleText": "T"}, "pullToRefresh": {"support": true}})J")
                                          .get());
    EXPECT_EQ(CSSColor(style.background.get()), "#ff0000");
    EXPECT_EQ(style.opacity, 0.5);
    EXPECT_EQ(CSSColor(style.mask.get()), "rgba(0,0,0,0.5)");
    EXPECT_EQ(style.popGesture, H5WebviewPopGesture::Close);
    EXPECT_EQ(style.bounce, H5WebviewBounce::None);
    EXPECT_TRUE(style.titleNView);
    EXPECT_TRUE(style.pullToRefresh);

    auto bad = H5WebviewStyle::read(dictionaryOf(R"({"background": "nope", "opacity": 2, "mask": 3,
        "popGesture": "sideways", "bounce": 1, "titleNView": false, "pullToRefresh": "yes"})")
                                        .get());
    EXPECT_FALSE(bad.background);
    EXPECT_FALSE(bad.opacity);
    EXPECT_FALSE(bad.mask);
    EXPECT_EQ(bad.popGesture, H5WebviewPopGesture::None);
    EXPECT_EQ(bad.bounce, H5WebviewBounce::Vertical);
    EXPECT_FALSE(bad.titleNView);
    EXPECT_FALSE(bad.pullToRefresh);
}

TEST(WindowStyle, TheDiffSeesLayoutKeysOnly)
{
    auto old = dictionaryOf(R"({"top": 10, "background": "#fff", "titleNView": {}})");
    struct Case {
        const char* styles;
        bool layoutChange;
    };
    const Case cases[] = {
        { "{}", false },
        { R"({"top": 10})", false },
        { R"({"top": 11})", true },
        { R"({"background": "#000"})", true },
        { R"({"dock": "top"})", true },
        { R"({"titleNView": {"titleText": "x"}, "popGesture": "close"})", false },
    };
    for (auto& c : cases) {
        EXPECT_EQ(
            H5WebviewStyleDiff::diffWithOldSytles(dictionaryOf(c.styles).get(), old.get())->hasLayoutChange(),
            c.layoutChange)
            << c.styles;
    }
}

TEST_F(WindowModelTest, FramesAreViewsHoldingTheirEnginesView)
{
    auto a = frame("a");
    ASSERT_TRUE(a);
    EXPECT_TRUE(rt::dynamicCast<UIView>(rt::Id(a)));
    ASSERT_TRUE(a->webview());
    EXPECT_EQ(a->webview()->superview(), a);
    a->setOptions(dictionaryOf(R"({"top": 100, "height": 200, "opacity": 0.5})").get());
    window()->showFrame(a);
    EXPECT_EQ(a->superview(), window()->contentView());
    EXPECT_EQ(a->frame().origin.y, 100);
    EXPECT_EQ(a->webview()->frame().size.height, 200);
    EXPECT_EQ(a->webEngine()->jzWebFrame().size.width, 400);
    EXPECT_EQ(a->alpha(), 0.5);
    EXPECT_EQ(a->belongTo(), QNDCoreBelongToWindow);
    // Layout stops while prevented.
    a->setPreventLayout(true);
    a->layoutInContainer({ {}, { 10, 10 } });
    EXPECT_EQ(a->frame().size.width, 400);
}

TEST_F(WindowModelTest, TheStackThroughShowHideAndCloseOnTheClock)
{
    Journal journal;
    auto a = frame("a");
    auto b = frame("b");
    auto c = frame("c");
    window()->showFrame(a);
    EXPECT_EQ(journal.take(), (std::vector<std::string> { "Resize a", "Show a" }));
    window()->showFrame(b, "slide-in-right", 0.3, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(journal.take(), std::vector<std::string> { "Resize b" })
        << "laid out at once, the show is posted when it has happened";
    EXPECT_EQ(ids(window()->allFrames()), (std::vector<std::string> { "a", "b", "c" }));
    dsp::advance(299ms);
    EXPECT_TRUE(journal.entries.empty());
    dsp::advance(2ms);
    EXPECT_EQ(journal.take(), std::vector<std::string> { "Show b" });
    EXPECT_EQ(window()->getTopWebview(), b);
    EXPECT_EQ(b->frame().origin.x, 0);

    // Behind and above other windows.
    window()->showFrame(c, "none", 0, nullptr, a, nullptr, nullptr);
    EXPECT_EQ(ids(window()->getDisplayFrames()), (std::vector<std::string> { "c", "a", "b" }));
    window()->showFrame(c, "none", 0, a, nullptr, nullptr, nullptr);
    EXPECT_EQ(ids(window()->getDisplayFrames()), (std::vector<std::string> { "a", "c", "b" }));
    EXPECT_EQ(window()->contentView()->subviews().back(), b);
    journal.take();

    window()->hideFrame(b, "fade-out", 0.2);
    dsp::advance(201ms);
    EXPECT_EQ(journal.take(), std::vector<std::string> { "Hide b" });
    EXPECT_TRUE(b->isHidden());
    EXPECT_EQ(b->alpha(), 1) << "back as it was for the next show";
    EXPECT_EQ(window()->getTopWebview(), c);
    EXPECT_EQ(ids(window()->allFrames()), (std::vector<std::string> { "a", "c", "b" }));

    // A closing frame is found only by the lookup that includes closing frames.
    ASSERT_TRUE(c->findPlugin("Closing").plugin);
    window()->closeFrame(c, "slide-out-bottom", 0.3);
    EXPECT_FALSE(window()->getFrameByID("c"));
    EXPECT_EQ(window()->getFrameByIDWithOutClosing("c"), c);
    EXPECT_EQ(window()->getTopWebview(), a);
    dsp::advance(301ms);
    EXPECT_EQ(journal.take(), (std::vector<std::string> { "DidClose c", "plugin told" }));
    EXPECT_FALSE(window()->getFrameByIDWithOutClosing("c"));
    EXPECT_FALSE(c->superview());
    EXPECT_TRUE(c->isClosed());
    EXPECT_EQ(ids(window()->allFrames()), (std::vector<std::string> { "a", "b" }));

    // Closing again, or showing a closed frame, does nothing.
    window()->closeFrame(c);
    window()->showFrame(c);
    EXPECT_TRUE(journal.entries.empty());
}

TEST_F(WindowModelTest, LookupsByNameVisibilityAndRemovalFromTheStack)
{
    Journal journal;
    auto a = frame("a");
    auto b = frame("b");
    b->setViewName(nsstr("second"));
    EXPECT_EQ(window()->getFrameByName("second"), b);
    EXPECT_FALSE(window()->getFrameByName("first"));
    window()->showFrame(a);
    window()->showFrame(b);
    journal.take();
    window()->setFrameVisiable(b, false);
    window()->setFrameVisiable(b, false);
    window()->setFrameVisiable(b, true);
    EXPECT_EQ(journal.take(), (std::vector<std::string> { "Hide b", "Show b" }));
    window()->removeFrameFromParent(b);
    EXPECT_FALSE(b->superview());
    EXPECT_EQ(b->belongTo(), QNDCoreBelongToNone);
    EXPECT_EQ(ids(window()->allFrames()), (std::vector<std::string> { "a", "b" }));
    EXPECT_EQ(ids(window()->getDisplayFrames()), std::vector<std::string> { "a" });
    EXPECT_EQ(m_app->mainFrame(), a);
    EXPECT_EQ(m_app->secondWebview(), b);
}

TEST_F(WindowModelTest, PageStagesArePostedWithTheirUserInfo)
{
    Journal journal;
    auto a = frame("a");
    a->webViewEngindeDidStartLoad(a->webEngine().get());
    a->webViewEngindeProgressChange(a->webEngine().get(), NSNumber::numberWithDouble(0.25).get());
    auto progress = rt::dynamicCast<NSNumber>(journal.last->objectForKey("progress"));
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->doubleValue(), 0.25);
    a->webViewEngindeTitleUpdate(a->webEngine().get(), nsstr("Hello").get());
    EXPECT_EQ(a->docTitle()->utf8(), "Hello");
    a->webViewEngindeRendering(a->webEngine().get(), nullptr);
    a->webViewEngindeDidDomContentLoaded(a->webEngine().get());
    a->webViewEngindeDidFinishLoad(a->webEngine().get());
    a->webViewEngindeDidFailLoad(a->webEngine().get(), nullptr);
    EXPECT_EQ(journal.take(),
        (std::vector<std::string> { "WillLoad a", "ProgressChange a", "TitleUpdaed a", "Rendering a",
            "Rendered a", "DidLoad a", "LoadFailed a" }));

    a->loadPage(NSURL::URLWithString("file:///app/page.html"));
    a->recoveryCrashWebview();
    EXPECT_EQ(journal.take(), std::vector<std::string> { "RecoveryEventName a" });
    EXPECT_EQ(dynamic_cast<ViewOnlyEngine*>(a->webEngine().get())->m_loads,
        (std::vector<std::string> { "file:///app/page.html", "file:///app/page.html" }));

    a->setFrame({ {}, { 200, 300 } });
    EXPECT_EQ(journal.take(), std::vector<std::string> { "Resize a" });
    auto width = rt::dynamicCast<NSNumber>(journal.last->objectForKey("width"));
    auto height = rt::dynamicCast<NSNumber>(journal.last->objectForKey("height"));
    ASSERT_TRUE(width && height);
    EXPECT_EQ(width->doubleValue(), 200);
    EXPECT_EQ(height->doubleValue(), 300);
    a->setFrame({ { 10, 10 }, { 200, 300 } });
    EXPECT_TRUE(journal.entries.empty()) << "a move is no resize";
}

TEST_F(WindowModelTest, ACreatedWindowLoadsAMainLoopTurnLater)
{
    auto options = H5CoreWebviewCreateOptins::createOptions();
    options->setUUID(nsstr("w1"));
    options->setName(nsstr("named"));
    options->setOpenedWebviewId(nsstr("launch"));
    options->setStyels(dictionaryOf(R"({"top": 44})"));
    options->setBaseUrl(NSURL::URLWithString("file:///app/www/"));
    auto made = m_app->createWebview(nsstr("page.html"), options.get());
    ASSERT_TRUE(made);
    auto* engine = dynamic_cast<ViewOnlyEngine*>(made->webEngine().get());
    ASSERT_TRUE(engine);
    EXPECT_TRUE(engine->m_loads.empty()) << "listeners added in this turn must hear the load";
    EXPECT_EQ(window()->getFrameByID("w1"), made);
    EXPECT_EQ(made->viewName()->utf8(), "named");
    EXPECT_EQ(made->opener()->utf8(), "launch");
    EXPECT_FALSE(made->superview()) << "made, not shown";
    dsp::runUntilIdle();
    EXPECT_EQ(engine->m_loads, std::vector<std::string> { "file:///app/www/page.html" });
    EXPECT_EQ(made->currenLocationHref()->utf8(), "file:///app/www/page.html");

    options->setUUID(nsstr("w2"));
    options->setImmediatelyLoad(false);
    auto later = m_app->createWebview(nsstr("other.html"), options.get());
    dsp::runUntilIdle();
    auto* laterEngine = dynamic_cast<ViewOnlyEngine*>(later->webEngine().get());
    EXPECT_TRUE(laterEngine->m_loads.empty());
    ASSERT_TRUE(later->currenLocationHref()) << "kept for the show";
    EXPECT_EQ(later->currenLocationHref()->utf8(), "file:///app/www/other.html");

    // Shown, it loads a turn later, once however often it is shown.
    window()->showFrame(later);
    EXPECT_TRUE(laterEngine->m_loads.empty()) << "listeners added in this turn must hear the load";
    window()->setFrameVisiable(later, false);
    window()->setFrameVisiable(later, true);
    dsp::runUntilIdle();
    window()->showFrame(later);
    dsp::runUntilIdle();
    EXPECT_EQ(laterEngine->m_loads, std::vector<std::string> { "file:///app/www/other.html" });

    // A page loaded before the first show takes the kept one's place.
    options->setUUID(nsstr("w3"));
    auto loadedFirst = m_app->createWebview(nsstr("kept.html"), options.get());
    loadedFirst->loadPage(NSURL::URLWithString("file:///app/www/asked.html"));
    window()->showFrame(loadedFirst);
    dsp::runUntilIdle();
    EXPECT_EQ(dynamic_cast<ViewOnlyEngine*>(loadedFirst->webEngine().get())->m_loads,
        std::vector<std::string> { "file:///app/www/asked.html" });
}

TEST_F(WindowModelTest, GroupPagesLoadWhenTheyAreFirstShown)
{
    auto host = frame("host");
    window()->showFrame(host);
    auto options = H5CoreWebviewCreateOptins::createOptions();
    options->setBaseUrl(NSURL::URLWithString("file:///app/www/"));
    options->setImmediatelyLoad(false);
    std::vector<rt::Ref<QNDCoreAppFrame>> pages;
    for (const char* id : { "tab0", "tab1", "tab2" }) {
        options->setUUID(nsstr(id));
        pages.push_back(m_app->createWebview(nsstr(std::string(id) + ".html"), options.get()));
    }
    auto loads = [&] {
        std::vector<std::string> out;
        for (auto& page : pages) {
            for (auto& url : dynamic_cast<ViewOnlyEngine*>(page->webEngine().get())->m_loads)
                out.push_back(url.substr(url.rfind('/') + 1));
        }
        return out;
    };
    auto group = window()->createWebviewGroup(dictionaryOf("{}").get(), nsstr("g"), pages);
    group->setSelectIndex(1);
    dsp::runUntilIdle();
    EXPECT_TRUE(loads().empty()) << "a group out of sight shows no page";

    ASSERT_TRUE(window()->appendWebviewGroup("g", "host"));
    dsp::runUntilIdle();
    EXPECT_EQ(loads(), std::vector<std::string> { "tab1.html" });
    group->setSelectIndex(0);
    group->setSelectIndex(1);
    dsp::runUntilIdle();
    EXPECT_EQ(loads(), (std::vector<std::string> { "tab0.html", "tab1.html" }));
}

TEST_F(WindowModelTest, LookupsFromAWorkerWhileTheMainThreadOpensAndClosesFrames)
{
    auto a = frame("a");
    window()->showFrame(a);
    std::atomic<bool> done { false };
    std::atomic<bool> finished { false };
    std::atomic<long> found { 0 };
    std::thread worker([&] {
        while (!done) {
            if (auto f = window()->getFrameByID("a")) {
                (void)f->viewName();
                ++found;
            }
            for (auto& f : window()->allFrames()) {
                (void)f->docTitle();
                (void)f->options();
            }
            // Served by the main thread, which pumps its loop between its changes.
            (void)window()->getTopWebview();
            (void)window()->getFrameByName("n");
        }
        finished = true;
    });
    // The worker has looked at least once before the main thread starts changing things.
    for (int spin = 0; spin < 100000 && !found.load(); ++spin)
        std::this_thread::yield();
    for (int i = 0; i < 200; ++i) {
        auto f = frame(("f" + std::to_string(i)).c_str());
        f->setViewName(nsstr("n"));
        f->setOptions(dictionaryOf(R"({"top": 1})").get());
        a->setViewName(nsstr("a" + std::to_string(i)));
        window()->showFrame(f);
        window()->closeFrame(f);
        dsp::runOnce();
    }
    done = true;
    dsp::runUntil(dsp::Clock::now() + 60s, [&] { return finished.load(); });
    worker.join();
    EXPECT_EQ(ids(window()->allFrames()), std::vector<std::string> { "a" });
    EXPECT_GT(found.load(), 0);
}

TEST_F(WindowModelTest, AChildDocksAndTakesItsSideOffThePage)
{
    auto host = frame("host");
    auto child = frame("child");
    window()->showFrame(host);
    window()->showFrame(child);
    child->setOptions(dictionaryOf(R"({"position": "dock", "dock": "bottom", "height": "50%"})").get());
    host->appendNView(child, nsstr("child"));
    EXPECT_EQ(child->superview(), host);
    EXPECT_EQ(child->parent()->utf8(), "host");
    EXPECT_EQ(child->belongTo(), QNDCoreBelongToFrame);
    EXPECT_EQ(child->frame().origin.y, 400);
    EXPECT_EQ(child->frame().size.height, 400);
    EXPECT_EQ(host->webview()->frame().size.height, 400);
    EXPECT_EQ(host->children(false).size(), 1u);
    EXPECT_TRUE(host->children(true).empty()) << "the child has no name";

    // A static child scrolls with the page: it sits in the page's scroll view (none here: the frame).
    EXPECT_FALSE(host->removedNViewById("other"));
    EXPECT_TRUE(host->removedNViewById("child"));
    EXPECT_FALSE(child->superview());
    EXPECT_FALSE(child->parent());
    EXPECT_EQ(host->webview()->frame().size.height, 800);
    EXPECT_TRUE(host->allSubNViews().empty());
}

TEST_F(WindowModelTest, GroupsPageTheirWindowsAndPostTheChange)
{
    auto host = frame("host");
    window()->showFrame(host);
    std::vector<rt::Ref<QNDCoreAppFrame>> pages { frame("p0"), frame("p1"), frame("p2") };
    window()->showFrame(pages[1]);
    auto group = window()->createWebviewGroup(
        dictionaryOf(R"({"top": 100})").get(), nsstr("g"), { pages[0], nullptr, pages[1], pages[2] });
    ASSERT_TRUE(group);
    EXPECT_EQ(window()->getWebviewGroupByID("g"), group);
    EXPECT_FALSE(window()->getWebviewGroupByID("h"));
    EXPECT_EQ(group->pages().size(), 3u);
    EXPECT_EQ(pages[1]->belongTo(), QNDCoreBelongToGroup);
    EXPECT_EQ(ids(window()->getDisplayFrames()), std::vector<std::string> { "host" });
    EXPECT_TRUE(window()->appendWebviewGroup("g", "host"));
    EXPECT_FALSE(window()->appendWebviewGroup("g", "nobody"));
    EXPECT_EQ(group->frame().origin.y, 100);
    EXPECT_EQ(pages[2]->frame().origin.x, 800);

    std::vector<long> heard;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        nsstr(H5CoreWebviewGroupSelectchanged), group.get(), [&](NSNotification* note) {
            heard.push_back(
                rt::dynamicCast<NSNumber>(note->userInfo()->objectForKey("page"))->longLongValue());
        });
    group->setSelectIndex(2);
    group->setSelectIndex(2);
    group->setSelectIndex(3);
    group->setSelectIndex(-1);
    EXPECT_EQ(heard, std::vector<long> { 2 });
    EXPECT_EQ(group->scrollView()->contentOffset().x, 800);
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
}

TEST_F(WindowModelTest, ScriptAnimationsMoveWindowsAndTellTrackedDelegates)
{
    auto a = frame("a");
    auto b = frame("b");
    a->setViewUUID(nsstr("ua"));
    window()->showFrame(a);
    window()->showFrame(b);
    auto listener = rt::make<AnimationListener>();
    window()->animationWithWebview(
        dictionaryOf(R"({"view": "a", "styles": {"toLeft": "50%"}, "duration": 200, "action": "hide"})")
            .get(),
        dictionaryOf(R"({"view": "b", "styles": {"toLeft": -400}})").get(), listener, nsstr("ctx"));
    EXPECT_EQ(a->frame().origin.x, 200) << "the model takes the final values at once";
    EXPECT_TRUE(listener->heard.empty());
    dsp::advance(201ms);
    EXPECT_EQ(listener->heard, (std::vector<std::string> { "a ua done ctx", "b - done ctx" }));
    EXPECT_TRUE(a->isHidden());

    // A delegate no longer tracked hears nothing.
    listener->heard.clear();
    window()->showFrame(a, "slide-in-left", 0.1, nullptr, nullptr, listener, nsstr("s"));
    QNDCoreAnimation::Instance()->unTrackDelegate(listener.get());
    dsp::advance(101ms);
    EXPECT_TRUE(listener->heard.empty());
    window()->showFrame(b, "fade-in", 0.1, nullptr, nullptr, listener, nsstr("s"));
    dsp::advance(101ms);
    EXPECT_EQ(listener->heard, std::vector<std::string> { "show done s" });
}

TEST_F(WindowModelTest, ADragPastAThirdShowsTheBoundWindowAndAnswers)
{
    Journal journal;
    auto a = frame("a");
    auto b = frame("b");
    window()->showFrame(a);
    ASSERT_TRUE(window()->dragWebview("a", dictionaryOf(R"({"direction": "left", "action": "hide"})").get(),
        nsstr("b"), nsstr("a"), nsstr("cb")));
    EXPECT_FALSE(window()->dragWebview("none", nullptr, nullptr, nullptr, nullptr));
    journal.take();
    // Too short a drag springs back.
    ui::touchDrag(*window(), { 350, 400 }, { 300, 400 }, 0.2);
    dsp::advance(250ms);
    EXPECT_EQ(a->frame().origin.x, 0);
    EXPECT_TRUE(b->isHidden() || !b->superview());
    auto* engine = dynamic_cast<ViewOnlyEngine*>(a->webEngine().get());
    ASSERT_EQ(engine->m_scripts.size(), 1u);
    EXPECT_NE(engine->m_scripts[0].find(R"("result":false)"), std::string::npos) << engine->m_scripts[0];
    journal.take();

    ui::touchDrag(*window(), { 350, 400 }, { 50, 400 }, 0.3);
    dsp::advance(250ms);
    EXPECT_EQ(window()->getTopWebview(), b);
    EXPECT_TRUE(a->isHidden());
    EXPECT_EQ(b->frame().origin.x, 0);
    ASSERT_EQ(engine->m_scripts.size(), 2u);
    EXPECT_NE(engine->m_scripts[1].find(R"("result":true)"), std::string::npos) << engine->m_scripts[1];
    auto heard = journal.take();
    EXPECT_NE(std::find(heard.begin(), heard.end(), "Hide a"), heard.end());
}

TEST_F(WindowModelTest, NativeViewsByIdAndScriptId)
{
    auto view = window()->createNativeViewById(
        nsstr("nv"), nsstr("js1"), dictionaryOf(R"({"top": 10, "height": 20})").get(), "NoSuchClass");
    ASSERT_TRUE(view);
    EXPECT_EQ(window()->getNativeViewById("nv"), view);
    EXPECT_EQ(window()->getNativeViewByJSId("js1"), view);
    EXPECT_EQ(view->belongTo(), QNDCoreBelongToWindowNView);
    window()->showNView(view);
    EXPECT_EQ(view->superview(), window()->contentView());
    EXPECT_EQ(view->frame().size.height, 20);
    window()->hiddenNView(view);
    EXPECT_TRUE(view->isHidden());
    window()->removeFormUIStrack(view);
    EXPECT_FALSE(view->superview());
    EXPECT_EQ(view->belongTo(), QNDCoreBelongToNone);
    window()->closeNView(view);
    EXPECT_FALSE(window()->getNativeViewById("nv"));
}

TEST_F(WindowModelTest, TheBackKeyAsksTheTopWindowsDelegatesThenClosesIt)
{
    TemporaryApp app(R"({"id": "back", "name": "Back", "version": "1", "launch_path": "index.html",
        "features": {"Closing": {"class": "ClosingPlugin", "extends": {"level": 2}}}})",
        "<p>x</p>");
    auto launch = app.start("ViewOnlyEngine");
    auto core = QNDCore::Instance();
    auto& manager = core->activeApp()->appWindow();
    auto second = QNDCoreAppFrame::frameWithID(nsstr("second"), core->activeApp(), "ViewOnlyEngine");
    manager->addFrame(second);
    manager->showFrame(second);
    auto handler = rt::make<BackHandler>();
    second->keyEventDelegate()->addDelegate(handler);
    second->keyEventDelegate()->addDelegate(handler);
    second->webViewEngindeDidFinishLoad(second->webEngine().get());
    EXPECT_EQ(handler->loads, 1);

    EXPECT_TRUE(core->handleBackKey());
    EXPECT_EQ(handler->types, std::vector<long> { 0 });
    EXPECT_EQ(manager->getTopWebview(), second);

    handler->answer = false;
    EXPECT_TRUE(core->handleBackKey());
    EXPECT_FALSE(manager->getFrameByID("second")) << "closing";
    dsp::advance(301ms);
    EXPECT_TRUE(second->isClosed());
    EXPECT_EQ(manager->getTopWebview(), launch);
    EXPECT_FALSE(core->handleBackKey()) << "the launch window stays";
    EXPECT_FALSE(launch->isClosed());

    // The features as objects: the instance a window already made answers for the application.
    auto made = launch->pluginForFeature("Closing");
    ASSERT_TRUE(made);
    EXPECT_EQ(core->activeApp()->feature()->getPluginObjFromName("Closing"), made);
    EXPECT_FALSE(core->activeApp()->feature()->getPluginObjFromName("Nothing"));
    auto info = core->activeApp()->featureList()->getPuginInfo("Closing");
    ASSERT_TRUE(info && info->extends);
    EXPECT_TRUE(info->extends->objectForKey("level"));
    EXPECT_FALSE(core->activeApp()->featureList()->getPuginInfo("Nothing"));

    core->netInfo()->setNetType(3);
    EXPECT_EQ(rt::send<long>(rt::Id(core->netInfo()), rt::sel("netType")), 3);
    core->updateSafeArea();
    EXPECT_EQ(core->windowSafeAreaInsets().top, UIScreen::mainScreen()->safeAreaInsets().top);
    QNDCore::destoryEngine();
    paths::setHomeDirectory("");
}

TEST_F(WindowModelTest, TheTitleBarItsButtonsAndSearchInput)
{
    Journal journal;
    auto a = frame("a");
    a->setOptions(dictionaryOf(R"({"titleNView": {"titleText": "Inbox", "buttons": [{"text": "Edit"},
        {"text": "Back", "float": "left"}], "searchInput": {"placeholder": "Find"}}})")
                      .get());
    window()->showFrame(a);
    auto bar = a->titleNView();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(a->isTitleNViewAppendStatusbarHeight());
    double barHeight = QNDTitleNView::kHeight + QNDTitleNView::statusBarHeight();
    EXPECT_EQ(bar->frame().size.height, barHeight);
    EXPECT_EQ(a->webview()->frame().origin.y, barHeight);
    EXPECT_EQ(bar->buttonCount(), 2u);
    bar->layoutIfNeeded();
    EXPECT_LT(bar->button(1)->frame().origin.x, bar->button(0)->frame().origin.x) << "floated left";

    auto call = [](const char* parameters) {
        auto list = NSJSONSerialization::JSONObjectWithData(std::string("[\"a\", ") + parameters + "]");
        return rt::dynamicCast<NSArray>(list.value());
    };
    a->setTitleNViewButtonBadge(call(R"([{"index": 0, "text": "9"}])").get());
    a->setTitleNViewButtonBadge(call(R"([{"index": 5, "text": "1"}])").get());
    a->setTitleNViewButtonBadge(call(R"([{"index": "0", "text": "1"}])").get());
    EXPECT_EQ(bar->badgeText(0), "9");
    a->showTitleNViewButtonRedDot(call(R"([{"index": 1}])").get());
    EXPECT_TRUE(bar->hasRedDot(1));
    a->hideTitleNViewButtonRedDot(call(R"([{"index": 1}])").get());
    a->removeTitleNViewButtonBadge(call(R"([{"index": 0}])").get());
    EXPECT_FALSE(bar->hasRedDot(1));
    EXPECT_EQ(bar->badgeText(0), "");

    a->setTitleNViewSearchInputText(call(R"(["cats"])").get());
    EXPECT_EQ(a->getTitleNViewSearchInputText(nullptr)->utf8(), "cats");
    journal.take();
    bar->searchInput()->sendActionsForControlEvents(UIControlEventEditingChanged);
    EXPECT_EQ(journal.take(), std::vector<std::string> { "TitleNViewSearchInputChanged a" });
    EXPECT_EQ(rt::dynamicCast<NSString>(journal.last->objectForKey("text"))->utf8(), "cats");

    // The page's title shows when the styles give none.
    a->setOptions(dictionaryOf(R"({"titleNView": {}})").get());
    a->webViewEngindeTitleUpdate(a->webEngine().get(), nsstr("Page").get());
    EXPECT_EQ(a->titleNView()->titleLabel()->text(), "Page");
    a->setOptions(dictionaryOf("{}").get());
    EXPECT_FALSE(a->titleNView());
    EXPECT_EQ(a->webview()->frame().origin.y, 0);
}

TEST_F(WindowModelTest, MaskTapsPullsToRefreshAndThePopGesture)
{
    Journal journal;
    auto a = frame("a");
    auto b = frame("b");
    window()->showFrame(a);
    window()->showFrame(b);
    b->setOptions(dictionaryOf(R"J({"mask": "rgba(0,0,0,0.5)", "popGesture": "close"})J").get());
    ASSERT_TRUE(b->maskView());
    journal.take();
    ui::touchTap(*window(), { 200, 400 });
    EXPECT_EQ(journal.take(), std::vector<std::string> { "MaskClick b" });

    b->setOptions(dictionaryOf(R"({"popGesture": "close"})").get());
    EXPECT_FALSE(b->maskView());
    b->setPullToRefresh(dictionaryOf(R"({"support": true, "range": 50, "height": 40})").get());
    ui::touchDrag(*window(), { 200, 300 }, { 200, 340 }, 0.2);
    dsp::advance(250ms);
    EXPECT_FALSE(b->isRefreshing()) << "not pulled past its range";
    EXPECT_EQ(b->webview()->frame().origin.y, 0);
    ui::touchDrag(*window(), { 200, 300 }, { 200, 500 }, 0.2);
    EXPECT_TRUE(b->isRefreshing());
    EXPECT_EQ(b->webview()->frame().origin.y, 40);
    EXPECT_EQ(journal.take(), std::vector<std::string> { "RefreshTableHeaderEnd b" });
    b->endPullToRefresh();
    dsp::advance(250ms);
    EXPECT_EQ(b->webview()->frame().origin.y, 0);

    b->setBounce(dictionaryOf(R"({"position": {"top": "30px"}})").get());
    b->setPullToRefresh(nullptr);
    ui::touchDrag(*window(), { 200, 300 }, { 200, 400 }, 0.2);
    dsp::advance(250ms);
    EXPECT_EQ(journal.take(), std::vector<std::string> { "SlideBounce b" });

    // The other edges, as far as the bounce style lets them move.
    auto direction
        = [&] { return rt::dynamicCast<NSString>(journal.last->objectForKey("direction"))->utf8(); };
    b->setBounce(dictionaryOf(R"({"position": {"bottom": "30px", "left": 20, "right": "10%"}})").get());
    ui::touchDrag(*window(), { 200, 500 }, { 200, 400 }, 0.2);
    dsp::advance(250ms);
    EXPECT_EQ(journal.take(), std::vector<std::string> { "SlideBounce b" });
    EXPECT_EQ(direction(), "bottom");
    EXPECT_EQ(b->webview()->frame().origin.y, 0);
    ui::touchDrag(*window(), { 100, 400 }, { 200, 400 }, 0.2);
    dsp::advance(250ms);
    EXPECT_TRUE(journal.take().empty()) << "a vertical bounce takes no sideways pulls";
    b->setOptions(dictionaryOf(R"({"popGesture": "close", "bounce": "all"})").get());
    ui::touchDrag(*window(), { 100, 400 }, { 200, 400 }, 0.2);
    dsp::advance(250ms);
    EXPECT_EQ(journal.take(), std::vector<std::string> { "SlideBounce b" });
    EXPECT_EQ(direction(), "left");
    ui::touchDrag(*window(), { 300, 400 }, { 290, 400 }, 0.2);
    dsp::advance(250ms);
    EXPECT_TRUE(journal.take().empty()) << "not pulled past 10% of the width";
    ui::touchDrag(*window(), { 300, 400 }, { 150, 400 }, 0.2);
    dsp::advance(250ms);
    EXPECT_EQ(journal.take(), std::vector<std::string> { "SlideBounce b" });
    EXPECT_EQ(direction(), "right");
    EXPECT_EQ(b->webview()->frame().origin.x, 0);

    ui::touchDrag(*window(), { 2, 400 }, { 300, 400 }, 0.3);
    dsp::advance(250ms);
    auto heard = journal.take();
    ASSERT_GE(heard.size(), 3u);
    EXPECT_EQ(heard.front(), "PopGestureStart b");
    EXPECT_EQ(heard.back(), "DidClose b");
    EXPECT_TRUE(b->isClosed());
    EXPECT_EQ(window()->getTopWebview(), a);
}

TEST_F(WindowModelTest, RenderingOfWindowsWithTitleBarDockedChildAndMask)
{
    window()->setFrame({ {}, { 320, 480 } });
    auto main = frame("main");
    main->setOptions(dictionaryOf(R"J({"background": "#e8eef8", "titleNView": {"titleText": "Inbox",
        "backgroundColor": "#3060c0", "titleColor": "#ffffff", "buttons": [{"text": "Edit",
        "color": "#ffffff"}, {"text": "<", "float": "left", "color": "#ffffff"}],
        "searchInput": {"placeholder": "Search mail", "backgroundColor": "#ffffff", "borderRadius": "6px"}}})J")
                         .get());
    window()->showFrame(main);
    main->webview()->setBackgroundColor(UIColor::colorWithRed(0.91, 0.93, 0.97, 1));
    main->setTitleNViewButtonBadge(rt::dynamicCast<NSArray>(
        NSJSONSerialization::JSONObjectWithData(R"(["main", [{"index": 0, "text": "3"}]])").value())
                                       .get());
    auto child = frame("child");
    child->setOptions(dictionaryOf(R"({"position": "dock", "dock": "bottom", "height": "50%"})").get());
    child->webview()->setBackgroundColor(UIColor::colorWithRed(0.95, 0.85, 0.4, 1));
    window()->showFrame(child);
    main->appendNView(child, nsstr("child"));
    auto top = frame("top");
    top->setOptions(
        dictionaryOf(R"J({"mask": "rgba(0,0,0,0.4)", "top": "60%", "left": 40, "right": 40})J").get());
    top->webview()->setBackgroundColor(UIColor::colorWithRed(0.3, 0.7, 0.4, 1));
    window()->showFrame(top);
    window()->layoutIfNeeded();
    main->titleNView()->layoutIfNeeded();
    auto image = UIViewRenderImage(*window(), 1);
    ASSERT_TRUE(image);
    auto result = cg::compareWithExpectedPNG(*image->CGImage(),
        (std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / "windows-title-dock-mask.png").string());
    EXPECT_TRUE(result.matched) << result.message;
}

TEST_F(WindowModelTest, ThePullToRefreshStyleSetsUpTheHeader)
{
    Journal journal;
    auto a = frame("a");
    window()->showFrame(a);
    auto styles = dictionaryOf(
        R"({"top": 0, "pullToRefresh": {"support": true, "height": 40, "contentdown": {"caption": "Pull"}}})");
    a->setOptions(styles.get());
    ASSERT_TRUE(a->refreshHeader());
    EXPECT_EQ(a->refreshHeader()->text(), "Pull");
    journal.take();
    a->beginPullToRefresh();
    EXPECT_TRUE(a->isRefreshing());
    EXPECT_EQ(a->webview()->frame().origin.y, 40);
    EXPECT_EQ(journal.take(), std::vector<std::string> { "RefreshTableHeaderEnd a" });
    a->endPullToRefresh();
    dsp::advance(250ms);

    // Restyling with the same header keeps what setPullToRefresh: made of it; another one replaces it.
    a->setPullToRefresh(dictionaryOf(R"({"support": true, "contentdown": {"caption": "Set"}})").get());
    a->setOptions(styles.get());
    EXPECT_EQ(a->refreshHeader()->text(), "Set");
    a->setOptions(dictionaryOf(R"({"pullToRefresh": {"support": false}})").get());
    EXPECT_FALSE(a->refreshHeader());
    a->beginPullToRefresh();
    EXPECT_FALSE(a->isRefreshing());
}

TEST_F(WindowModelTest, TheLastDisplayRequestDuringAnAnimationWins)
{
    enum class End { Shown, Hidden, Closed };
    using Request = void (*)(QNDCoreAppWindow&, const rt::Ref<QNDCoreAppFrame>&, const rt::Id& delegate);
    struct Case {
        const char* name;
        Request first;
        Request second;
        End end;
        std::vector<std::string> posted;
        std::vector<std::string> told;
    };
    static const Request showSliding
        = [](QNDCoreAppWindow& w, const rt::Ref<QNDCoreAppFrame>& f, const rt::Id& d) {
              w.showFrame(f, "slide-in-right", 0.3, nullptr, nullptr, d, nsstr("first"));
          };
    static const Request showFading
        = [](QNDCoreAppWindow& w, const rt::Ref<QNDCoreAppFrame>& f, const rt::Id& d) {
              w.showFrame(f, "fade-in", 0.2, nullptr, nullptr, d, nsstr("second"));
          };
    static const Request showAtOnce
        = [](QNDCoreAppWindow& w, const rt::Ref<QNDCoreAppFrame>& f, const rt::Id& d) {
              w.showFrame(f, "none", 0, nullptr, nullptr, d, nsstr("second"));
          };
    static const Request hideFading = [](QNDCoreAppWindow& w, const rt::Ref<QNDCoreAppFrame>& f,
                                          const rt::Id&) { w.hideFrame(f, "fade-out", 0.3); };
    static const Request hideAtOnce = [](QNDCoreAppWindow& w, const rt::Ref<QNDCoreAppFrame>& f,
                                          const rt::Id&) { w.hideFrame(f, "none", 0); };
    static const Request closeSliding = [](QNDCoreAppWindow& w, const rt::Ref<QNDCoreAppFrame>& f,
                                            const rt::Id&) { w.closeFrame(f, "slide-out-bottom", 0.3); };
    static const Request closeAtOnce
        = [](QNDCoreAppWindow& w, const rt::Ref<QNDCoreAppFrame>& f, const rt::Id&) { w.closeFrame(f); };
    static const Request setVisible = [](QNDCoreAppWindow& w, const rt::Ref<QNDCoreAppFrame>& f,
                                          const rt::Id&) { w.setFrameVisiable(f, true); };
    // The frame's plug-ins hear the hide or show right after it is posted: they follow the latest
    // request too.
    const Case cases[] = {
        { "show, then hide", showSliding, hideFading, End::Hidden, { "Hide", "plugin hidden" }, {} },
        { "show, then hide at once", showSliding, hideAtOnce, End::Hidden, { "Hide", "plugin hidden" }, {} },
        { "hide, then show", hideFading, showFading, End::Shown, { "Show", "plugin shown" },
            { "show done second" } },
        { "hide, then show at once", hideFading, showAtOnce, End::Shown, { "Show", "plugin shown" },
            { "show done second" } },
        { "hide, then set visible", hideFading, setVisible, End::Shown, {}, {} },
        { "close, then show", closeSliding, showAtOnce, End::Shown, { "Show", "plugin shown" },
            { "show done second" } },
        { "close, then hide", closeSliding, hideAtOnce, End::Hidden, { "Hide", "plugin hidden" }, {} },
        { "show, then close", showSliding, closeAtOnce, End::Closed, { "DidClose", "plugin told" }, {} },
        { "show, then close sliding", showSliding, closeSliding, End::Closed, { "DidClose", "plugin told" },
            {} },
    };
    int made = 0;
    for (auto& c : cases) {
        auto id = "f" + std::to_string(made++);
        auto f = frame(id.c_str());
        ASSERT_TRUE(f->findPlugin("Closing").plugin);
        // Every case but the first two starts from a frame at rest on screen.
        if (c.first != showSliding)
            window()->showFrame(f);
        auto listener = rt::make<AnimationListener>();
        Journal journal;
        c.first(*window(), f, listener);
        dsp::advance(100ms);
        c.second(*window(), f, listener);
        dsp::advance(1s);
        auto posted = journal.take();
        for (auto& entry : posted) {
            if (auto space = entry.find(' '); space != std::string::npos && entry.substr(space + 1) == id)
                entry.resize(space);
        }
        std::erase_if(posted, [](const std::string& entry) { return entry.starts_with("Resize"); });
        EXPECT_EQ(posted, c.posted) << c.name;
        EXPECT_EQ(listener->heard, c.told) << c.name;
        EXPECT_EQ(f->isClosed(), c.end == End::Closed) << c.name;
        EXPECT_FALSE(f->isClosing()) << c.name;
        if (c.end == End::Closed)
            continue;
        EXPECT_EQ(f->isHidden(), c.end == End::Hidden) << c.name;
        EXPECT_EQ(window()->getFrameByID(id), f) << c.name;
        EXPECT_EQ(f->superview(), window()->contentView()) << c.name;
        EXPECT_EQ(f->frame().origin.x, 0) << c.name << ": at rest";
        EXPECT_EQ(f->frame().origin.y, 0) << c.name << ": at rest";
        EXPECT_EQ(f->alpha(), 1) << c.name << ": at rest";
        window()->closeFrame(f);
    }
}

TEST_F(WindowModelTest, ClosingAFrameTakesItsNativeViewsAway)
{
    auto host = frame("host");
    auto other = frame("other");
    window()->showFrame(host);
    window()->showFrame(other);
    auto child = window()->createNativeViewById(nsstr("child"), nsstr("js-child"), nullptr, "");
    auto docked = window()->createNativeViewById(
        nsstr("docked"), nsstr("js-docked"), dictionaryOf(R"({"position": "dock", "height": 50})").get(), "");
    auto carried = window()->createNativeViewById(nsstr("carried"), nsstr("js-carried"), nullptr, "");
    auto elsewhere = window()->createNativeViewById(nsstr("elsewhere"), nsstr("js-elsewhere"), nullptr, "");
    host->appendNView(child, nsstr("child"));
    host->appendNView(docked, nsstr("docked"));
    host->appendFllowNView(carried);
    other->appendNView(elsewhere, nsstr("elsewhere"));
    window()->closeFrame(host);
    for (auto& view : { child, docked, carried }) {
        EXPECT_FALSE(view->superview()) << view->identity()->utf8();
        EXPECT_EQ(view->belongTo(), QNDCoreBelongToNone) << view->identity()->utf8();
        EXPECT_FALSE(window()->getNativeViewById(view->identity()->utf8())) << view->identity()->utf8();
        EXPECT_FALSE(window()->getNativeViewByJSId(view->viewUUID()->utf8())) << view->identity()->utf8();
    }
    EXPECT_EQ(window()->getNativeViewById("elsewhere"), elsewhere);
    EXPECT_TRUE(elsewhere->superview());

    // A group hosted in a closed frame leaves the registry of groups too.
    auto hostOfGroup = frame("hostOfGroup");
    window()->showFrame(hostOfGroup);
    auto group = window()->createWebviewGroup(dictionaryOf("{}").get(), nsstr("g"), { frame("page") });
    ASSERT_TRUE(window()->appendWebviewGroup("g", "hostOfGroup"));
    window()->closeFrame(hostOfGroup);
    EXPECT_FALSE(group->superview());
    EXPECT_FALSE(window()->getWebviewGroupByID("g"));
}

TEST_F(WindowModelTest, AWorkerReadsWhatIsShownThroughTheMainThread)
{
    auto a = frame("a");
    auto b = frame("b");
    window()->showFrame(a);
    window()->showFrame(b);
    // Quiet first, whichever thread had work, so that the wait below sees the worker's read.
    ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + 600s, [] { return !dsp::hasPendingWork(); }));
    std::atomic<bool> done { false };
    rt::Ref<QNDCoreAppFrame> top;
    std::thread worker([&] {
        top = window()->getTopWebview();
        done = true;
    });
    // The worker's read waits for the main thread: it is queued there, never made on the worker.
    while (!done && !dsp::hasPendingWork())
        std::this_thread::yield();
    EXPECT_FALSE(done.load()) << "the worker read the stack's visibility itself";
    // What the main thread does before it serves the read is what the read sees.
    b->setHidden(true);
    dsp::runUntil(dsp::Clock::now() + 60s, [&] { return done.load(); });
    worker.join();
    EXPECT_EQ(top, a);
}

RT_IMPLEMENT(BackHandler)
{
    cls.method<&BackHandler::handle>("handleKeyEvent:withArgs:");
    cls.method<&BackHandler::loaded>("handleWebviewLoaded");
}
RT_IMPLEMENT(AnimationListener)
{
    cls.method<&AnimationListener::webViewEnded>("webViewAnimationDidEnd:viewUUID:finished:context:");
    cls.method<&AnimationListener::ended>("animationDidEnd:finished:context:");
}
RT_IMPLEMENT(ViewOnlyEngine) { }
RT_IMPLEMENT(ClosingPlugin)
{
    cls.method<&ClosingPlugin::onAppFrameWillClose>("onAppFrameWillClose:");
    cls.method<&ClosingPlugin::onAppFrameDidHidden>("onAppFrameDidHidden:");
    cls.method<&ClosingPlugin::onAppFrameDidShow>("onAppFrameDidShow:");
}
