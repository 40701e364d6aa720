#include "plugins/video/PGWXVideoComponent.h"

#include "platform/base/NSNumber.h"
#include "platform/base/NSURL.h"
#include "platform/base/Paths.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/TemporaryApp_test.h"
#include "platform/kivbase/WXComponentManager.h"
#include "platform/kivbase/WXPageFixture_test.h"
#include "platform/mediaengine/FakeMediaEngine.h"
#include "platform/uikit/UIScreen.h"
#include "plugins/video/WXH5VideoPlayView.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// A web engine without pages: the engine runs the application so that addresses resolve in it.
class WXVideoTestEngine final : public H5WEWebEngine {
    RT_CLASS(WXVideoTestEngine, H5WEWebEngine)
public:
    void loadRequest(rt::Ref<NSURL>) override { }
};

} // namespace

RT_IMPLEMENT(WXVideoTestEngine) { }

namespace {

class WXVideoComponentTest : public WXPageFixture {
protected:
    WXVideoComponentTest()
        : WXPageFixture("wxvideo")
    {
        m_app.write("app/manifest.json", R"({"id": "wxvideo", "launch_path": "index.html"})");
        m_app.write("app/index.html", "<html></html>");
        m_app.write("app/clip.mp4", "not a clip");
        m_app.write("app/sub/inner.mp4", "not a clip");
        paths::setHomeDirectory(m_app / "data");
        m_frame = startEngine(m_app / "app", "WXVideoTestEngine");
        EXPECT_TRUE(m_frame);
        m_documents = QNDCore::Instance()->activeApp()->appInfo()->documentPath()->utf8();
        std::filesystem::create_directories(m_documents);
        std::ofstream(m_documents + "/saved.mp4") << "not a clip";
    }
    ~WXVideoComponentTest() override
    {
        closePage();
        dsp::runUntilIdle();
        UIScreen::resetForTests();
        m_frame = nullptr;
        QNDCore::destoryEngine();
        paths::setHomeDirectory("");
    }

    WXComponentManager& manager() { return *m_page->instance()->componentManager(); }
    rt::Ref<PGWXVideoComponent> video(const std::string& ref)
    {
        return rt::dynamicCast<PGWXVideoComponent>(manager().componentForRef(ref));
    }
    std::string appPath(const std::string& relative) const
    {
        return std::filesystem::canonical(m_app / "app").string() + "/" + relative;
    }

    dsp::VirtualClockScope m_clock;
    FakeMediaEngine::MakerScope m_fakes;
    TemporaryFolder m_app;
    rt::Ref<QNDCoreAppFrame> m_frame;
    std::string m_documents;
};

TEST_F(WXVideoComponentTest, PagePathsOfExistingFilesBecomeFileURLs)
{
    auto fileURL = [](const std::string& path) { return NSURL::fileURLWithPath(path)->absoluteString(); };
    struct Case {
        std::string address;
        std::string expected;
    };
    const Case cases[] = {
        { "./clip.mp4", fileURL(appPath("clip.mp4")) },
        { "./sub/../sub/inner.mp4", fileURL(appPath("sub/inner.mp4")) },
        { "_doc/saved.mp4", fileURL(std::filesystem::canonical(m_documents).string() + "/saved.mp4") },
        { appPath("clip.mp4"), fileURL(appPath("clip.mp4")) },
        // Prefixes other than the four, missing files, folders and escapes stay as they are.
        { "clip.mp4", "clip.mp4" },
        { "sub/inner.mp4", "sub/inner.mp4" },
        { "_doc/missing.mp4", "_doc/missing.mp4" },
        { "./sub", "./sub" },
        { "./", "./" },
        { "../../../../etc/passwd", "../../../../etc/passwd" },
        { "/etc/passwd", "/etc/passwd" },
        { "https://example.com/a.mp4", "https://example.com/a.mp4" },
        { "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        auto answer = PGWXVideoComponent::convertVideoUrlString(nsstr(c.address).get());
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->utf8(), c.expected);
    }
    EXPECT_FALSE(PGWXVideoComponent::convertVideoUrlString(nullptr));
}

TEST_F(WXVideoComponentTest, PostersResolveInThePackageAndURLsStay)
{
    // Links named like pictures: one shipped in the package and one made in the documents lead out
    // of the application's places (no picture); one in the documents leads back into the package.
    TemporaryFolder outside;
    std::string secret = outside.write("secret.png", "");
    std::filesystem::create_symlink(secret, appPath("link.png"));
    std::filesystem::create_symlink(secret, m_documents + "/link.png");
    std::filesystem::create_symlink(appPath("clip.mp4"), m_documents + "/inside.png");
    struct Case {
        std::string poster;
        std::string expected;
    };
    const Case cases[] = {
        { "poster.png", appPath("poster.png") },
        { "./sub/p.png", appPath("sub/p.png") },
        { "_doc/p.png", std::filesystem::canonical(m_documents).string() + "/p.png" },
        { "https://example.com/p.png", "https://example.com/p.png" },
        { "../../../../etc/passwd", "" },
        { "./link.png", "" },
        { "_doc/link.png", "" },
        { "_doc/inside.png", std::filesystem::canonical(m_documents).string() + "/inside.png" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.poster);
        auto answer = PGWXVideoComponent::posterPath(nsstr(c.poster).get());
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->utf8(), c.expected);
    }
}

TEST_F(WXVideoComponentTest, AnUnsizedPlayerIsThreeHundredByTwoHundredTwentyFive)
{
    open("weex.createElement('video', { attributes: { src: './clip.mp4' } });"
         "weex.createElement('video', { styles: { top: 300, width: 100 } });"
         "weex.createElement('video', { styles: { top: 400, width: 80, height: 40 } });");
    EXPECT_EQ(video("1")->calculatedFrame(), (CGRect { { 0, 0 }, { 300, 225 } }));
    EXPECT_EQ(video("2")->calculatedFrame(), (CGRect { { 0, 300 }, { 100, 225 } }));
    EXPECT_EQ(video("3")->calculatedFrame(), (CGRect { { 0, 400 }, { 80, 40 } }));
    // The player view fills the container the page placed.
    auto first = video("1");
    ASSERT_TRUE(first->videoContext() && first->videoContext()->videoPlayView());
    EXPECT_EQ(first->view().get(), first->videoContext()->tVideoPlayView().get());
    EXPECT_EQ(first->videoContext()->videoPlayView()->frame(), (CGRect { { 0, 0 }, { 300, 225 } }));
    EXPECT_EQ(first->setting()->url->utf8(), NSURL::fileURLWithPath(appPath("clip.mp4"))->absoluteString());
}

TEST_F(WXVideoComponentTest, OnlyEventsThePageListensToArriveAndClickComesAsAnEmptyObject)
{
    open(R"JS(
        function note(e) { console.log(e.type, JSON.stringify(e.detail)); }
        var v = weex.createElement('video', { events: { click: note, timeupdate: note, other: note } });
    )JS");
    auto component = video("1");
    ASSERT_TRUE(component);
    auto detail = NSDictionary::dictionary({ { nsstr("currentTime"), NSNumber::numberWithInt(2) } });
    auto payload = NSDictionary::dictionary({ { nsstr("detail"), detail } });
    component->sendEvent(nsstr("click"), nullptr);
    component->sendEvent(nsstr("play"), nullptr);
    component->sendEvent(nsstr("timeupdate"), payload);
    component->sendEvent(nsstr("other"), nullptr);
    dsp::runUntilIdle();
    EXPECT_EQ(m_console.texts(),
        (std::vector<std::string> { "click {}", "timeupdate {\"detail\":{\"currentTime\":2}}" }));

    // Listeners added and removed later switch their events on and off.
    run("v.addEvent('play', note); v.removeEvent('timeupdate');");
    component->sendEvent(nsstr("timeupdate"), payload);
    component->sendEvent(nsstr("play"), nullptr);
    dsp::runUntilIdle();
    EXPECT_EQ(m_console.texts().back(), "play {}");
    EXPECT_EQ(m_console.texts().size(), 3u);
    EXPECT_TRUE(component->listensTo("click"));
    EXPECT_FALSE(component->listensTo("timeupdate"));
}

TEST_F(WXVideoComponentTest, ExportedMethodsReachThePlayerOnlyOnceItExists)
{
    open(R"JS(
        var v = weex.createElement('video', { styles: { width: 200, height: 100 }, attributes: { src: './clip.mp4' } });
        // A child that is no cover is never shown, so its player never gets a view.
        var hidden = weex.createElement('video', { parent: v });
        console.log(typeof v.play, typeof v.playbackRate, typeof v.requestFullScreen, typeof v.fly);
        console.log(hidden.play(), hidden.seek(3), hidden.sendDanmu({ text: 'a' }));
    )JS");
    EXPECT_EQ(m_console.texts(),
        (std::vector<std::string> { "function function function undefined", "true true true" }));
    EXPECT_FALSE(video("2")->videoContext());
    EXPECT_FALSE(manager().callComponentMethod("1", "fly", nullptr));

    auto player = video("1")->videoContext()->videoPlayView();
    ASSERT_TRUE(player);
    run("console.log(v.play(), v.seek(-1), v.seek('x'), v.playbackRate(-2), v.playbackRate(null));");
    EXPECT_EQ(m_console.texts().back(), "true true true true true");
    auto engine = FakeMediaEngine::last();
    ASSERT_TRUE(engine);
    dsp::advance(std::chrono::milliseconds(500));
    EXPECT_TRUE(engine->isPlaying());
    for (const auto& call : engine->calls())
        EXPECT_FALSE(call.starts_with("setPlaybackRate")) << call;
    double before = engine->currentPlaybackTime();
    run("v.pause(); v.seek(0); v.playbackRate(1.5);");
    dsp::advance(std::chrono::milliseconds(500));
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_LE(engine->currentPlaybackTime(), before);
    EXPECT_DOUBLE_EQ(engine->playbackRate(), 1.5);
}

TEST_F(WXVideoComponentTest, AttributeUpdatesOfTheWrongTypeLeaveTheSetting)
{
    open("var v = weex.createElement('video', { attributes: { src: './clip.mp4', danmuList: [{ text: 'one' "
         "}] } });");
    auto component = video("1");
    auto setting = component->setting();
    ASSERT_TRUE(setting);
    EXPECT_TRUE(setting->isShowLoading);
    struct Case {
        const char* update;
        bool showProgress;
    };
    const Case cases[] = {
        { "{ showProgress: [0] }", true },
        { "{ showProgress: { a: 1 } }", true },
        { "{ 'show-progress': false }", true },
        { "{ showProgress: 0 }", false },
        { "{ showProgress: 'yes' }", true },
        { "{ showProgress: 'no' }", false },
        { "{ showProgress: null }", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.update);
        run(std::string("v.updateAttributes(") + c.update + ");");
        EXPECT_EQ(component->setting()->isShowProgress, c.showProgress);
    }
    run("v.updateAttributes({ duration: 12.7, direction: 90 });");
    EXPECT_DOUBLE_EQ(component->setting()->duration, 12.7);
    EXPECT_EQ(component->setting()->direction, 1);
    run("v.updateAttributes({ src: '_doc/saved.mp4' });");
    EXPECT_EQ(component->setting()->url->utf8(),
        NSURL::fileURLWithPath(std::filesystem::canonical(m_documents).string() + "/saved.mp4")
            ->absoluteString());
    // A later poster resolves in the package as the first one does.
    run("v.updateAttributes({ poster: 'sub/later.png' });");
    ASSERT_TRUE(component->setting()->poster);
    EXPECT_EQ(component->setting()->poster->utf8(), appPath("sub/later.png"));
    run("console.log(v.updateAttributes('nothing'), v.updateAttributes({}));");
    EXPECT_EQ(m_console.texts().back(), "true true");
}

// A weex player's address is resolved and checked as the web player's is, at creation and in a
// later update: what the path policy refuses, a folder, a missing file and a text that is no page
// path answer play with "error" (its code and reason), never with "play".
TEST_F(WXVideoComponentTest, AddressesAreResolvedAndCheckedAsTheWebPlayerDoes)
{
    open("function note(e) { console.log(e.type, JSON.stringify(e.detail)); }");
    // Links named like media: one shipped in the package and one made in the documents lead out of
    // the application's places; one in the documents leads back into the package.
    TemporaryFolder outside;
    std::string secret = outside.write("secret.mp4", "not a clip");
    std::filesystem::create_symlink(secret, appPath("link.mp4"));
    std::filesystem::create_symlink(secret, m_documents + "/link.mp4");
    std::filesystem::create_symlink(appPath("clip.mp4"), m_documents + "/inside.mp4");
    struct Case {
        const char* src;
        std::string heard;
    };
    const Case cases[] = {
        { "./clip.mp4", "play {}" },
        { "_doc/inside.mp4", "play {}" },
        { "./link.mp4",
            R"j(error {"detail":{"code":-5,"message":"\"./link.mp4\" leads outside the application's places (_www, _doc, _documents, _downloads)"}})j" },
        { "_doc/link.mp4",
            R"j(error {"detail":{"code":-5,"message":"\"_doc/link.mp4\" leads outside the application's places (_www, _doc, _documents, _downloads)"}})j" },
        { "file:///etc/hosts",
            R"j(error {"detail":{"code":-5,"message":"\"file:///etc/hosts\" is outside the application's places (_www, _doc, _documents, _downloads)"}})j" },
        { "/etc/hosts",
            R"j(error {"detail":{"code":-5,"message":"\"/etc/hosts\" is outside the application's places (_www, _doc, _documents, _downloads)"}})j" },
        { "./clip.mp4/..",
            R"j(error {"detail":{"code":-5,"message":"\"./clip.mp4/..\" is a folder, not a media file"}})j" },
        { "_doc/missing.mp4",
            R"j(error {"detail":{"code":-4,"message":"no file at \"_doc/missing.mp4\""}})j" },
        { "clip.mp4",
            R"j(error {"detail":{"code":-3,"message":"\"clip.mp4\" is neither a URL nor a page path: a weex page names a file of its package as \"./clip.mp4\" (page paths begin with ./, ../, / or _doc)"}})j" },
        { "_www/clip.mp4",
            R"j(error {"detail":{"code":-3,"message":"\"_www/clip.mp4\" is neither a URL nor a page path (page paths begin with ./, ../, / or _doc)"}})j" },
    };
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.src);
        for (const char* road : { "creation", "update" }) {
            SCOPED_TRACE(road);
            std::string name = "v" + std::to_string(++made);
            bool atCreation = std::string_view(road) == "creation";
            run("var " + name + " = weex.createElement('video', { attributes: { src: '"
                + (atCreation ? c.src : "./clip.mp4") + "' }, events: { play: note, error: note } });");
            if (!atCreation)
                run(name + ".updateAttributes({ src: '" + c.src + "' });");
            size_t before = m_console.texts().size();
            run(name + ".play();");
            auto texts = m_console.texts();
            ASSERT_EQ(texts.size(), before + 1) << testing::PrintToString(texts);
            EXPECT_EQ(texts.back(), c.heard);
            run(name + ".remove();");
        }
    }
}

TEST_F(WXVideoComponentTest, SeekAndDurationFollowTheWebPlayersRules)
{
    open("var v = weex.createElement('video', { styles: { width: 200, height: 100 }, attributes: { src: "
         "'./clip.mp4' } });");
    auto player = video("1")->videoContext()->videoPlayView();
    ASSERT_TRUE(player);
    run("v.play();");
    dsp::advance(std::chrono::milliseconds(500));
    auto engine = FakeMediaEngine::last();
    ASSERT_TRUE(engine && engine->isPlaying());
    engine->clearCalls();
    // Infinity is no position: the player stays where it is instead of jumping to the end.
    run("v.seek(Infinity); v.seek(-Infinity); v.seek(NaN);");
    for (const auto& call : engine->calls())
        EXPECT_FALSE(call.starts_with("setCurrentPlaybackTime")) << call;
    EXPECT_LT(engine->currentPlaybackTime(), 1);
    run("v.updateAttributes({ duration: 1e308 });");
    EXPECT_EQ(player->durationLabel()->text(), "277777:46:40");
    EXPECT_DOUBLE_EQ(video("1")->setting()->duration, H5VideoPlayView::kLongestSeconds);
}

TEST_F(WXVideoComponentTest, ALaterCommentListReplacesTheWaitingComments)
{
    open("var v = weex.createElement('video', { attributes: { src: './clip.mp4', enableDanmu: true, "
         "danmuList: [{ text: 'one' }, { text: 'two' }] } });");
    auto player = video("1")->videoContext()->videoPlayView();
    ASSERT_TRUE(player);
    auto waiting = [&player] {
        std::vector<std::string> texts;
        auto list = player->dumaLists();
        for (size_t i = 0; list && i < list->count(); ++i) {
            auto comment = rt::dynamicCast<NSDictionary>(list->objectAtIndex(i));
            auto text = comment ? rt::dynamicCast<NSString>(comment->objectForKey("text")) : nullptr;
            texts.push_back(text ? text->utf8() : "?");
        }
        return texts;
    };
    EXPECT_EQ(waiting(), (std::vector<std::string> { "one", "two" }));
    struct Case {
        const char* list;
        std::vector<std::string> waiting;
    };
    const Case cases[] = {
        { "[{ text: 'three' }]", { "three" } },
        { "'no list'", {} },
        { "[{ text: 'four' }, { text: 'five' }]", { "four", "five" } },
        { "[]", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        run(std::string("v.updateAttributes({ danmuList: ") + c.list + " });");
        EXPECT_EQ(waiting(), c.waiting);
    }
}

TEST_F(WXVideoComponentTest, FullScreenTurnsAsTheArgumentsDirectionSays)
{
    open("var v = weex.createElement('video', { styles: { width: 320, height: 180 } });");
    auto player = video("1")->videoContext()->videoPlayView();
    ASSERT_TRUE(player);
    run("console.log(['play', 'pause', 'stop', 'playbackRate', 'seek', 'sendDanmu', 'requestFullScreen', "
        "'exitFullScreen', 'hideStatusBar', 'showStatusBar'].filter(function (n) { return typeof v[n] !== "
        "'function'; }).join());");
    EXPECT_EQ(m_console.texts().back(), "");
    struct Case {
        const char* argument;
        long orientation;
    };
    // Without a direction (or without an object) the player turns as for -90.
    const Case cases[] = {
        { "{ direction: 0 }", 1 },
        { "{ direction: 90 }", 4 },
        { "{ direction: -90 }", 3 },
        { "{}", 3 },
        { "'sideways'", 3 },
        { "", 3 },
        { "{ direction: 90 }", 4 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        run(std::string("v.requestFullScreen(") + c.argument + ");");
        EXPECT_TRUE(player->isFullScreen());
        EXPECT_EQ(player->oldinterfaceOrientation(), c.orientation);
        // Once the player holds the screen, the page may show and hide the status bar.
        dsp::advance(std::chrono::seconds(1));
        run("v.showStatusBar();");
        EXPECT_FALSE(QNDCore::isFullScreen());
        run("v.hideStatusBar();");
        EXPECT_TRUE(QNDCore::isFullScreen());
        run("v.exitFullScreen();");
        dsp::advance(std::chrono::seconds(1));
        EXPECT_FALSE(player->isFullScreen());
        EXPECT_FALSE(QNDCore::isFullScreen());
    }
    // Outside full screen the status bar is the page's own.
    run("v.hideStatusBar();");
    EXPECT_FALSE(QNDCore::isFullScreen());
}

TEST_F(WXVideoComponentTest, TheCoverTakesTheTurnedScreenInFullScreenAndItsSizeAfter)
{
    UIScreen::setMainScreen({ 390, 844 }, 3, {});
    open(R"JS(
        var v = weex.createElement('video', { styles: { width: 320, height: 180 } });
        var cover = weex.createElement('u-scalable', { parent: v, styles: { left: 10, top: 10 } });
        var other = weex.createElement('div', { parent: v, styles: { width: 5, height: 5 } });
    )JS");
    auto component = video("1");
    auto cover = manager().componentForRef("2");
    ASSERT_TRUE(cover);
    EXPECT_EQ(component->subCoverView().get(), cover.get());
    auto player = component->videoContext()->videoPlayView();
    ASSERT_TRUE(player->subviews().size() >= 1);
    EXPECT_EQ(player->subviews().back().get(), cover->view().get());
    EXPECT_FALSE(manager().componentForRef("3")->isViewLoaded());
    // Made in the same turn as the player, the cover records the size the first pass gave it.
    EXPECT_EQ(component->initViewSize(), (CGSize { 320, 180 }));

    struct Case {
        long orientation;
        CGSize size;
    };
    for (const Case& c : { Case { 3, { 844, 390 } }, Case { 4, { 844, 390 } }, Case { 1, { 390, 844 } } }) {
        SCOPED_TRACE(c.orientation);
        component->videoPlayerEnterFullScreen(c.orientation);
        dsp::runUntilIdle();
        EXPECT_EQ(cover->calculatedFrame().size, c.size);
        component->videoPlayerExitFullScreen(1);
        dsp::runUntilIdle();
        EXPECT_EQ(cover->calculatedFrame().size, (CGSize { 320, 180 }));
    }
}

TEST_F(WXVideoComponentTest, RemovingThePlayerTearsItDown)
{
    open("var v = weex.createElement('video', { attributes: { src: './clip.mp4', autoplay: true } });");
    dsp::advance(std::chrono::milliseconds(500));
    auto engine = FakeMediaEngine::last();
    ASSERT_TRUE(engine);
    EXPECT_TRUE(engine->isPlaying());
    run("console.log(v.remove(), v.play());");
    EXPECT_EQ(m_console.texts().back(), "true false");
    EXPECT_TRUE(engine->isShutDown());
}

} // namespace
