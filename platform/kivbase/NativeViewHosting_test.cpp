// Native views that a plug-in of one frame provides and another frame hosts: the hosting frame's
// hooks reach the provider, each plug-in once, and the provider can take its views out when the
// host closes; the view's layout hook.
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/PGNativeView.h"
#include "platform/kivbase/PGPlugin.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/kivbase/QNDNView.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// A web engine without pages: plain views stand for its web view and scroll view.
class HostingViewEngine final : public H5WEWebEngine {
    RT_CLASS(HostingViewEngine, H5WEWebEngine)
public:
    HostingViewEngine()
    {
        m_view->setFrame({ {}, { 400, 800 } });
        m_scroll->setFrame(m_view->bounds());
        m_view->addSubview(m_scroll);
    }
    rt::Ref<UIView> webview() const override { return m_view; }
    rt::Ref<UIView> webviewScrollView() const override { return m_scroll; }
    void loadRequest(rt::Ref<NSURL>) override { }
    void evaluateJavaScript(rt::Ref<NSString>, ScriptCompletion completion) override
    {
        if (completion)
            completion(nullptr, nullptr);
    }

private:
    rt::Ref<UIView> m_view { rt::make<UIView>() };
    rt::Ref<UIView> m_scroll { rt::make<UIView>() };
};

// What the providers heard, as "<provider's frame> <what> <frame>".
std::vector<std::string>* g_hostingHeard = nullptr;

std::string hostingTextOf(const rt::Ref<NSString>& text)
{
    return text ? text->utf8() : std::string("(nothing)");
}

// A plug-in that makes native views by id, answers them as a provider and follows the frames where
// they are as a player plug-in does: it pauses and resumes them, and when their frame (or its own)
// closes it lets go of them and takes each out where it is hosted.
class HostingTestProvider final : public PGPlugin {
    RT_CLASS(HostingTestProvider, PGPlugin)
public:
    rt::Ref<QNDNView> make(const std::string& id)
    {
        auto view = rt::make<QNDNView>();
        view->initWithOptions(nullptr);
        view->setIdentity(nsstr(id));
        m_views[id] = view;
        return view;
    }
    rt::Ref<QNDNView> viewById(NSString* id)
    {
        auto found = id ? m_views.find(id->utf8()) : m_views.end();
        return found == m_views.end() ? nullptr : found->second;
    }
    bool has(const std::string& id) const { return m_views.count(id) > 0; }

    void willClose(QNDCoreAppFrame* frame)
    {
        note("will-close", frame);
        for (auto it = m_views.begin(); it != m_views.end();) {
            auto& view = it->second;
            if (!belongsTo(*view, frame)) {
                ++it;
                continue;
            }
            bool hostedThere = false;
            for (auto& child : frame->allSubNViews())
                hostedThere = hostedThere || child == view;
            if (g_hostingHeard && hostedThere)
                g_hostingHeard->push_back(ownID() + " still hosted " + view->identity()->utf8());
            takeOut(view, frame);
            it = m_views.erase(it);
        }
    }
    void didHidden(QNDCoreAppFrame* frame) { note("hidden", frame); }
    void didShow(QNDCoreAppFrame* frame) { note("shown", frame); }

private:
    std::string ownID() const
    {
        auto frame = JSFrameContext();
        return frame ? frame->frameID()->utf8() : std::string("-");
    }
    void note(const char* what, QNDCoreAppFrame* frame)
    {
        if (g_hostingHeard)
            g_hostingHeard->push_back(ownID() + " " + what + " " + frame->frameID()->utf8());
    }
    // The membership rule of a player: made by the frame's page, or hosted by the frame.
    bool belongsTo(const QNDNView& view, QNDCoreAppFrame* frame) const
    {
        auto parent = view.parent();
        return JSFrameContext().get() == frame || (parent && parent->utf8() == frame->frameID()->utf8());
    }
    // Where the view is hosted: the closing frame (lookups no longer find it), the frame its parent
    // names, or the window manager.
    void takeOut(const rt::Ref<QNDNView>& view, QNDCoreAppFrame* closing)
    {
        auto parent = view->parent();
        auto app = appContext();
        if (parent && parent->utf8() == closing->frameID()->utf8()) {
            closing->removedNView(view);
        } else if (auto host = parent && app ? app->appWindow()->getFrameByID(parent->utf8()) : nullptr) {
            host->removedNView(view);
        } else if (app && view->belongTo() == QNDCoreBelongToWindowNView) {
            app->appWindow()->closeNView(view);
        }
    }

    std::map<std::string, rt::Ref<QNDNView>> m_views;
};

// A plug-in that only hears hides (so a frame holds plug-ins that answer some hooks and not others).
class HostingHideListener final : public PGPlugin {
    RT_CLASS(HostingHideListener, PGPlugin)
public:
    void didHidden(QNDCoreAppFrame* frame)
    {
        if (g_hostingHeard)
            g_hostingHeard->push_back(
                JSFrameContext()->frameID()->utf8() + " listener hidden " + frame->frameID()->utf8());
    }
};

class NativeViewHostingTest : public ::testing::Test {
protected:
    NativeViewHostingTest()
    {
        g_hostingHeard = &m_heard;
        m_engineClass = QNDCore::webEngineClassName();
        QNDCore::setWebEngineClassName("HostingViewEngine");
        AppManifest manifest;
        manifest.id = "hosting";
        manifest.features.push_back({ "Player", "HostingTestProvider", nullptr });
        manifest.features.push_back({ "Listener", "HostingHideListener", nullptr });
        m_app = QNDCoreAppContext::contextWithManifest(manifest);
        window()->setFrame({ {}, { 400, 800 } });
    }
    ~NativeViewHostingTest() override
    {
        dsp::runUntilIdle();
        QNDCore::setWebEngineClassName(m_engineClass);
        g_hostingHeard = nullptr;
    }
    const rt::Ref<QNDCoreAppWindow>& window() { return m_app->appWindow(); }
    rt::Ref<QNDCoreAppFrame> shownFrame(const char* id)
    {
        auto made = QNDCoreAppFrame::frameWithID(nsstr(id), m_app, "HostingViewEngine");
        window()->addFrame(made);
        window()->showFrame(made);
        return made;
    }
    static rt::Ref<HostingTestProvider> player(const rt::Ref<QNDCoreAppFrame>& frame)
    {
        return rt::dynamicCast<HostingTestProvider>(frame->pluginForFeature("Player"));
    }
    // What the window plug-in does when a page appends a provided view to a window.
    static void hostIn(const rt::Ref<QNDCoreAppFrame>& frame, const rt::Ref<HostingTestProvider>& provider,
        const rt::Ref<QNDNView>& view)
    {
        frame->appendNView(view, view->identity());
        frame->setNViewProvider(view, provider);
    }
    std::vector<std::string> take() { return std::exchange(m_heard, {}); }

    dsp::VirtualClockScope m_clock;
    std::string m_engineClass;
    rt::Ref<QNDCoreAppContext> m_app;
    std::vector<std::string> m_heard;
};

} // namespace

TEST_F(NativeViewHostingTest, AHostsHooksReachTheProvidersOfItsViewsOnce)
{
    auto page = shownFrame("page");
    auto host = shownFrame("host");
    auto pagePlayer = player(page);
    auto first = pagePlayer->make("first");
    auto second = pagePlayer->make("second");
    // The host has plug-ins of its own: one that provides its own view, one that hears hides only.
    auto hostPlayer = player(host);
    auto own = hostPlayer->make("own");
    ASSERT_TRUE(host->pluginForFeature("Listener"));
    hostIn(host, pagePlayer, first);
    hostIn(host, pagePlayer, second);
    hostIn(host, hostPlayer, own);
    EXPECT_EQ(host->nviewProvider(first), pagePlayer);
    take();

    // The host's own plug-ins by feature name, then each provider once, whatever it provides.
    struct Case {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        { "hidden at once", [&] { window()->setFrameVisiable(host, false); },
            { "host listener hidden host", "host hidden host", "page hidden host" } },
        { "shown at once", [&] { window()->setFrameVisiable(host, true); },
            { "host shown host", "page shown host" } },
        { "hidden animated",
            [&] {
                window()->hideFrame(host, "fade-out", 0.2);
                dsp::advance(std::chrono::seconds(1));
            },
            { "host listener hidden host", "host hidden host", "page hidden host" } },
        { "shown animated",
            [&] {
                window()->showFrame(host, "slide-in-right", 0.2, nullptr, nullptr, nullptr, nullptr);
                dsp::advance(std::chrono::seconds(1));
            },
            { "host shown host", "page shown host" } },
    };
    for (auto& c : cases) {
        c.act();
        EXPECT_EQ(take(), c.heard) << c.name;
    }

    // The page's frame hears nothing of the host's hooks but its own.
    window()->setFrameVisiable(page, false);
    EXPECT_EQ(take(), (std::vector<std::string> { "page hidden page" }));

    // Closing the host: each provider is told while the views are still hosted there, and takes
    // them out through the frame it was given (lookups no longer find a closing frame).
    window()->closeFrame(host);
    EXPECT_EQ(take(),
        (std::vector<std::string> { "host will-close host", "host still hosted own", "page will-close host",
            "page still hosted first", "page still hosted second" }));
    EXPECT_FALSE(pagePlayer->has("first"));
    EXPECT_FALSE(pagePlayer->has("second"));
    for (auto& view : { first, second, own }) {
        EXPECT_FALSE(view->superview()) << view->identity()->utf8();
        EXPECT_FALSE(view->parent()) << view->identity()->utf8();
        EXPECT_EQ(view->belongTo(), QNDCoreBelongToNone) << view->identity()->utf8();
    }
    EXPECT_TRUE(host->allSubNViews().empty());
}

TEST_F(NativeViewHostingTest, AProviderWhoseFrameClosedTakesItsViewsOutOfTheHost)
{
    auto page = shownFrame("page");
    auto host = shownFrame("host");
    auto pagePlayer = player(page);
    auto kept = pagePlayer->make("kept");
    hostIn(host, pagePlayer, kept);
    // Another frame's view stays where it is.
    auto other = shownFrame("other");
    auto elsewhere = player(other)->make("elsewhere");
    hostIn(host, player(other), elsewhere);
    take();

    // The page closes: its plug-in hears of its own frame and takes its view out of the host, which
    // it finds by the view's parent.
    window()->closeFrame(page);
    EXPECT_EQ(take(), (std::vector<std::string> { "page will-close page" }));
    EXPECT_FALSE(kept->superview());
    EXPECT_FALSE(kept->parent());
    ASSERT_EQ(host->allSubNViews().size(), 1u);
    EXPECT_EQ(host->allSubNViews().front(), elsewhere);

    // The page's plug-in is gone with its frame: the host's hooks reach the others only.
    pagePlayer = nullptr;
    window()->setFrameVisiable(host, false);
    EXPECT_EQ(take(), (std::vector<std::string> { "other hidden host" }));
}

TEST_F(NativeViewHostingTest, AViewIsHostedByOneFrameAtATime)
{
    auto page = shownFrame("page");
    auto before = shownFrame("before");
    auto after = shownFrame("after");
    auto pagePlayer = player(page);
    auto moved = pagePlayer->make("moved");
    hostIn(before, pagePlayer, moved);
    hostIn(after, pagePlayer, moved);
    EXPECT_TRUE(before->allSubNViews().empty());
    EXPECT_FALSE(before->nviewProvider(moved));
    EXPECT_EQ(moved->superview(), after->webviewScrollView());
    EXPECT_EQ(hostingTextOf(moved->parent()), "after");
    take();

    // The frame it left hooks no provider and takes nothing with it when it closes.
    window()->setFrameVisiable(before, false);
    window()->closeFrame(before);
    EXPECT_EQ(take(), std::vector<std::string> {});
    EXPECT_EQ(moved->superview(), after->webviewScrollView());
    EXPECT_EQ(hostingTextOf(moved->parent()), "after");
    window()->setFrameVisiable(after, false);
    EXPECT_EQ(take(), (std::vector<std::string> { "page hidden after" }));
}

namespace {

// Views that note each run of their layout hook with the bounds they had then.
struct LayoutSeen {
    const QNDNView* view;
    CGSize size;
};
std::vector<LayoutSeen>* g_layoutsSeen = nullptr;
class HookedNView final : public QNDNView {
    RT_CLASS(HookedNView, QNDNView)
public:
    void onLayout_() override
    {
        if (g_layoutsSeen)
            g_layoutsSeen->push_back({ this, bounds().size });
    }
};
class HookedDrawingView final : public PGNativeView {
    RT_CLASS(HookedDrawingView, PGNativeView)
public:
    void onLayout_() override
    {
        if (g_layoutsSeen)
            g_layoutsSeen->push_back({ this, bounds().size });
    }
};

rt::Ref<QNDNView> sizedView(rt::Ref<QNDNView> view, const char* width, const char* height)
{
    view->initWithOptions(
        NSDictionary::dictionary({ { nsstr("width"), nsstr(width) }, { nsstr("height"), nsstr(height) } })
            .get());
    return view;
}

} // namespace

TEST_F(NativeViewHostingTest, TheLayoutHookRunsEachTimeTheViewIsLaidOut)
{
    std::vector<LayoutSeen> seen;
    g_layoutsSeen = &seen;
    auto frame = shownFrame("frame");
    auto plain = sizedView(rt::make<HookedNView>(), "100px", "50px");
    auto drawing = sizedView(rt::make<HookedDrawingView>(), "50%", "10%");
    auto loose = sizedView(rt::make<HookedNView>(), "10px", "10px");
    auto kept = rt::dynamicCast<QNDNView>(
        window()->createNativeViewById(nsstr("kept"), nsstr("js-kept"), nullptr, "HookedNView"));
    ASSERT_TRUE(kept);
    struct Case {
        const char* name;
        rt::Ref<QNDNView> view;
        std::function<void()> layOut;
        CGSize size;
    };
    const Case cases[] = {
        { "hosted by a frame", plain, [&] { frame->appendNView(plain, nsstr("a")); }, { 100, 50 } },
        { "laid out again by the frame", plain, [&] { frame->layoutChildren(); }, { 100, 50 } },
        { "a drawing view hosted by a frame", drawing, [&] { frame->appendNView(drawing, nsstr("b")); },
            { 200, 80 } },
        { "a layout pass", loose,
            [&] {
                loose->setFrame({ {}, { 30, 20 } });
                loose->setNeedsLayout();
                loose->layoutIfNeeded();
            },
            { 30, 20 } },
        { "sent by selector", loose,
            [&] {
                loose->setFrame({ {}, { 7, 9 } });
                rt::send(loose, rt::sel("onLayout_"));
            },
            { 7, 9 } },
        { "shown by the window manager", kept, [&] { window()->showNView(kept); }, { 400, 800 } },
    };
    for (auto& c : cases) {
        seen.clear();
        c.layOut();
        // Once each time: placing a view lays it out then and there, and no pass repeats it.
        dsp::runUntilIdle();
        std::erase_if(seen, [&](const LayoutSeen& s) { return s.view != c.view.get(); });
        ASSERT_EQ(seen.size(), 1u) << c.name;
        EXPECT_EQ(seen[0].size.width, c.size.width) << c.name;
        EXPECT_EQ(seen[0].size.height, c.size.height) << c.name;
    }
    g_layoutsSeen = nullptr;
}

RT_IMPLEMENT(HostingViewEngine) { }
RT_IMPLEMENT(HostingTestProvider)
{
    cls.method<&HostingTestProvider::viewById>("__getNativeViewById:");
    cls.method<&HostingTestProvider::willClose>("onAppFrameWillClose:");
    cls.method<&HostingTestProvider::didHidden>("onAppFrameDidHidden:");
    cls.method<&HostingTestProvider::didShow>("onAppFrameDidShow:");
}
RT_IMPLEMENT(HostingHideListener)
{
    cls.method<&HostingHideListener::didHidden>("onAppFrameDidHidden:");
}
RT_IMPLEMENT(HookedNView) { }
RT_IMPLEMENT(HookedDrawingView) { }
