#include "platform/kivbase/JZUIKitAdditions.h"
#include "platform/kivbase/PGNativeNavigationbar.h"
#include "platform/kivbase/PGPluginParamHelper.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/uikit/UIKitDriverText.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include "platform/uikit/UIViewRendering.h"
#include "shell/PGNativeObjFixture_test.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace {

using PGNativeObjTest = PGNativeObjFixture;

// The colour of a pixel of a view's picture at scale 1.
cg::PixelRGBA nobjPixel(UIView& view, size_t x, size_t y)
{
    auto image = UIViewRenderImage(view, 1);
    return image ? image->CGImage()->pixelAt(x, y) : cg::PixelRGBA {};
}

TEST_F(PGNativeObjTest, DrawListsKeepEveryTagInOrderAndSkipTheRest)
{
    call("View", R"(["js1", "n1", {"top": 0, "left": 0, "width": 200, "height": 100}, [
        {"tag": "rect", "id": "r", "position": {"top": 0, "left": 0, "width": 50, "height": 50}, "rectStyles": "x"},
        {"id": "noTag", "position": {"top": 0, "left": 0, "width": 10, "height": 10}},
        {"tag": "FONT", "id": "t", "text": "Hello", "textStyles": {"size": 14}},
        {"tag": "richtext", "id": "rt", "text": "<b>Hi</b>"},
        {"tag": "img", "id": "i", "src": "img/red.png", "sprite": {"top": 0, "left": 0, "width": 5, "height": 5},
         "position": {"top": 0, "left": 100, "width": 20, "height": 20}},
        {"tag": "input", "id": "in", "position": {"top": 60, "left": 0, "width": 100, "height": 30}},
        {"tag": "video", "id": "skipped"}, 7, "text"], "View"])");
    auto drawn = view("n1");
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->drawIDs(), (std::vector<std::string> { "r", "noTag", "t", "rt", "i", "in" }));
    struct Case {
        const char* id;
        const char* tag;
    };
    for (auto c : { Case { "r", "rect" }, Case { "noTag", "img" }, Case { "t", "font" },
             Case { "rt", "richtext" }, Case { "i", "img" } }) {
        auto record = rt::dynamicCast<NSDictionary>(drawn->getDrawByID(nsstr(c.id).get()));
        ASSERT_TRUE(record) << c.id;
        EXPECT_EQ(PGPluginParamHelper::getStringValueInDict(record.get(), "tag")->utf8(), c.tag) << c.id;
    }
    EXPECT_TRUE(rt::dynamicCast<PGNVInputControl>(drawn->getDrawByID(nsstr("in").get())));
    // The rect whose styles are a text is filled white, drawn over the view's clear background.
    appWindow()->showNView(rt::Ref<QNDNView>(drawn));
    EXPECT_EQ(nobjPixel(*drawn, 40, 40), (cg::PixelRGBA { 255, 255, 255, 255 }));
    EXPECT_EQ(nobjPixel(*drawn, 110, 10), (cg::PixelRGBA { 255, 0, 0, 255 }));
    EXPECT_EQ(nobjPixel(*drawn, 130, 10).a, 0);
    // Drawing again under an id replaces that element in its place.
    call(
        "view_drawRect", R"([null, "n1", "#00ff00", {"top": 0, "left": 0, "width": 50, "height": 50}, "r"])");
    EXPECT_EQ(drawn->drawIDs().front(), "r");
    EXPECT_EQ(drawn->drawCount(), 6u);
    EXPECT_EQ(nobjPixel(*drawn, 40, 40), (cg::PixelRGBA { 0, 255, 0, 255 }));
}

TEST_F(PGNativeObjTest, ViewTypesStylesAndLookups)
{
    call("View", R"(["a", "numType", {"width": 10}, null, 5])");
    call("View", R"(["b", "textType", {"width": 10}, null, "View"])");
    auto plain = view("numType");
    auto typed = view("textType");
    ASSERT_TRUE(plain && typed);
    EXPECT_FALSE(plain->options()->objectForKey("baseURL"));
    EXPECT_TRUE(rt::dynamicCast<NSString>(typed->options()->objectForKey("baseURL")));
    EXPECT_EQ(rt::Ref<PGNativeView>(plain)->context().get(), plugin().get());

    EXPECT_EQ(syncCall("getViewById", R"(["b"])").rfind("json:", 0), 0u);
    EXPECT_NE(syncCall("getViewById", R"(["b"])").find(R"("uuid":"textType")"), std::string::npos);
    EXPECT_EQ(syncCall("getViewById", R"(["nobody"])"), "null:");
    EXPECT_EQ(syncCall("isVisible", R"([null, "textType"])"), "false");
    call("show", R"([null, "textType"])");
    EXPECT_EQ(syncCall("isVisible", R"([null, "textType"])"), "true");
    call("hide", R"([null, "textType"])");
    EXPECT_EQ(syncCall("isVisible", R"([null, "textType"])"), "false");
    call("view_close", R"([null, "textType"])");
    EXPECT_FALSE(view("textType"));
    EXPECT_EQ(syncCall("isVisible", R"([null, "textType"])"), "null:");

    // The provider answers the window plug-in uses.
    EXPECT_EQ(plugin()->getNativeViewById(nsstr("numType").get()), rt::Ref<QNDNView>(plain));
    EXPECT_EQ(plugin()->getNativeViewByJSId(nsstr("a").get()), rt::Ref<QNDNView>(plain));
}

TEST_F(PGNativeObjTest, SubViewsBelongToTheCallingFrameAndUpdateByScriptId)
{
    call("crateSubNViews", R"([{"id": "sub", "styles": {"top": 10, "height": 40, "position": "absolute"},
        "tags": [{"tag": "rect", "id": "r", "color": "#ff0000"}]}, "ignored", {"id": "named", "uuid": "mine"}])");
    auto sub = rt::dynamicCast<PGNativeView>(appWindow()->getNativeViewByJSId("sub"));
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->identity()->utf8().rfind("N__nativeView", 0), 0u);
    EXPECT_EQ(sub->featureMask() & 2, 2);
    EXPECT_EQ(sub->belongTo(), QNDCoreBelongToFrame);
    EXPECT_EQ(sub->parent()->utf8(), m_frame->frameID()->utf8());
    EXPECT_TRUE(view("mine"));

    call("updateSubNViews", R"([{"id": "sub", "styles": {"top": 20, "height": 30, "position": "absolute"},
        "tags": [{"tag": "font", "id": "t", "text": "x"}]}, {"id": "nobody"}])");
    EXPECT_EQ(sub->drawIDs(), (std::vector<std::string> { "r", "t" }));
    EXPECT_EQ(sub->frame().size.height, 30);
}

TEST_F(PGNativeObjTest, NavigationBarIsMadeOnceAndRestyled)
{
    auto frameID = m_frame->frameID()->utf8();
    call("Navigationbar", R"(["bar", "nav", {"titleText": "One"}, ")" + frameID + R"("])");
    auto bar = rt::dynamicCast<PGNativeNavigationbar>(appWindow()->getNativeViewById("nav"));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->frame().size.height, 44);
    call("Navigationbar", R"(["bar", "nav", {"titleText": "Two", "height": 60}, ")" + frameID + R"("])");
    EXPECT_EQ(appWindow()->getNativeViewById("nav"), rt::Ref<QNDNView>(bar));
    EXPECT_EQ(PGPluginParamHelper::getStringValueInDict(bar->options().get(), "titleText")->utf8(), "Two");
    // Without a frame id nothing is made.
    call("Navigationbar", R"(["bar2", "nav2", {}])");
    EXPECT_FALSE(appWindow()->getNativeViewById("nav2"));
}

TEST_F(PGNativeObjTest, InputControlsAnswerFocusAndTypedText)
{
    call("View", R"(["v", "inputs", {"top": 100, "left": 0, "width": 300, "height": 100}, [
        {"tag": "input", "id": "name", "position": {"top": 10, "left": 10, "width": 200, "height": 40},
         "inputStyles": {"placeholder": "Name"}},
        {"tag": "rect", "id": "box", "color": "#000"}]])");
    call("show", R"([null, "inputs"])");
    auto drawn = view("inputs");
    ASSERT_TRUE(drawn);
    auto control = rt::dynamicCast<PGNVInputControl>(drawn->getDrawByID(nsstr("name").get()));
    ASSERT_TRUE(control);
    EXPECT_EQ(control->pageID()->utf8(), m_frame->frameID()->utf8());

    EXPECT_EQ(syncCall("getInputFocusById", R"([null, "inputs", "name"])"), "false");
    call("setInputFocusById", R"([null, "inputs", "name", "1"])");
    EXPECT_EQ(syncCall("getInputFocusById", R"([null, "inputs", "name"])"), "false");
    call("setInputFocusById", R"([null, "inputs", "name", 1])");
    EXPECT_EQ(syncCall("getInputFocusById", R"([null, "inputs", "name"])"), "true");
    ASSERT_TRUE(uikitdriver::typeText(control->slaveView().get(), u"Ada").ok());
    EXPECT_EQ(syncCall("getInputValueById", R"([null, "inputs", "name"])"), "string:Ada");

    // A rectangle is no input control; a missing view answers null and false.
    EXPECT_EQ(syncCall("getInputValueById", R"([null, "inputs", "box"])"), "null:");
    EXPECT_EQ(syncCall("getInputFocusById", R"([null, "inputs", "box"])"), "false");
    EXPECT_EQ(syncCall("getInputFocusById", R"([null, "nobody", "name"])"), "false");
}

// Pages call the synchronous methods from a thread of their own while the main thread shows, hides,
// focuses and types: what they answer is read on the main thread (the thread sanitizer's tree
// reports a read made on the calling thread).
TEST_F(PGNativeObjTest, SynchronousReadsFromAnotherThreadReadOnTheMainThread)
{
    call("View", R"(["v", "shared", {"top": 100, "left": 0, "width": 300, "height": 100}, [
        {"tag": "input", "id": "name", "position": {"top": 10, "left": 10, "width": 200, "height": 40}}]])");
    call("show", R"([null, "shared"])");
    auto control = rt::dynamicCast<PGNVInputControl>(view("shared")->getDrawByID(nsstr("name").get()));
    ASSERT_TRUE(control);
    auto truth = [](const std::string& answer) { return answer == "true" || answer == "false"; };
    auto typed = [](const std::string& answer) {
        return answer.starts_with("string:") && answer.find_first_not_of('a', 7) == std::string::npos;
    };
    struct Case {
        const char* method;
        const char* arguments;
        std::function<bool(const std::string&)> possible;
    };
    const Case cases[] = {
        { "isVisible", R"([null, "shared"])", truth },
        { "getInputFocusById", R"([null, "shared", "name"])", truth },
        { "getInputValueById", R"([null, "shared", "name"])", typed },
    };
    // Enough rounds that the page's reads fall between the main thread's changes.
    constexpr int kRounds = 20;
    std::vector<std::pair<const Case*, std::string>> heard;
    std::atomic<bool> done { false };
    std::thread page([&] {
        for (int round = 0; round < kRounds; ++round) {
            for (auto& c : cases)
                heard.emplace_back(&c, syncCall(c.method, c.arguments));
        }
        done = true;
    });
    for (int round = 0; round < kRounds; ++round) {
        call("hide", R"([null, "shared"])");
        call("setInputFocusById", R"([null, "shared", "name", 1])");
        EXPECT_TRUE(uikitdriver::typeText(control->slaveView().get(), u"a").ok());
        call("show", R"([null, "shared"])");
        call("setInputFocusById", R"([null, "shared", "name", 0])");
    }
    dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(30), [&] { return done.load(); });
    page.join();
    ASSERT_EQ(heard.size(), std::size(cases) * kRounds);
    for (auto& [c, answer] : heard)
        EXPECT_TRUE(c->possible(answer)) << c->method << " answered " << answer;
}

TEST_F(PGNativeObjTest, ResetRestoreAndClear)
{
    call("View", R"(["v", "rr", {"width": 100, "height": 100}, [{"tag": "rect", "id": "a", "color": "#f00"},
        {"tag": "rect", "id": "b", "color": "#0f0"}]])");
    auto drawn = view("rr");
    ASSERT_TRUE(drawn);
    call("view_clearRect", R"([null, "rr", null, "a"])");
    EXPECT_EQ(drawn->drawIDs(), (std::vector<std::string> { "b" }));
    call("view_reset", R"([null, "rr"])");
    EXPECT_EQ(drawn->drawCount(), 0u);
    call("view_restore", R"([null, "rr"])");
    EXPECT_EQ(drawn->drawIDs(), (std::vector<std::string> { "b" }));
    // Erasing a rectangle clears what is under it in the view only.
    call("view_clearRect", R"([null, "rr", {"top": 0, "left": 0, "width": 50, "height": 100}])");
    call("show", R"([null, "rr"])");
    EXPECT_EQ(nobjPixel(*drawn, 10, 10).a, 0);
    EXPECT_EQ(nobjPixel(*drawn, 80, 10), (cg::PixelRGBA { 0, 255, 0, 255 }));
}

TEST_F(PGNativeObjTest, FontsComeFromThePackageOnceAndThenFromTheItemStore)
{
    std::filesystem::create_directories(packagePath("fonts"));
    std::filesystem::copy_file(
        "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", packagePath("fonts/serif.ttf"));
    call("View", R"(["v", "fonts", {"width": 300, "height": 100}])");
    call("drawText", R"([null, "fonts", "Serif", {"top": 0, "left": 0, "width": 300, "height": 40},
        {"fontSrc": "fonts/serif.ttf", "size": 20}, "t1"])");
    auto path = std::filesystem::canonical(packagePath("fonts/serif.ttf")).string();
    auto stored = rt::dynamicCast<NSDictionary>(QNDCore::getItemForKey(path));
    ASSERT_TRUE(stored) << path;
    EXPECT_EQ(PGPluginParamHelper::getStringValueInDict(stored.get(), "name")->utf8(), "DejaVu Serif");
    // The second draw takes the family from the store: the file may even be gone.
    std::filesystem::remove(packagePath("fonts/serif.ttf"));
    call("drawText", R"([null, "fonts", "Again", {"top": 40, "left": 0, "width": 300, "height": 40},
        {"fontSrc": "fonts/serif.ttf"}, "t2"])");
    EXPECT_EQ(view("fonts")->drawCount(), 2u);
}

// Pictures and fonts a drawing names are read where links lead: a link shipped in the package that
// leads out of the application's places draws nothing and loads no font.
TEST_F(PGNativeObjTest, DrawingsReadNothingBehindLinksOutOfThePlaces)
{
    namespace fs = std::filesystem;
    TemporaryFolder outside;
    std::string picture = outside.path() + "/secret.png";
    std::string font = outside.path() + "/secret.ttf";
    fs::copy_file(packagePath("img/red.png"), picture);
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", font);
    fs::create_symlink(picture, packagePath("img/link.png"));
    fs::create_directories(packagePath("fonts"));
    fs::create_symlink(font, packagePath("fonts/link.ttf"));
    call("View", R"(["v", "linked", {"top": 0, "left": 0, "width": 100, "height": 100}, [
        {"tag": "img", "id": "i", "src": "img/link.png", "position": {"top": 0, "left": 0, "width": 20, "height": 20}},
        {"tag": "font", "id": "t", "text": "Serif", "textStyles": {"fontSrc": "fonts/link.ttf", "size": 20},
         "position": {"top": 40, "left": 0, "width": 100, "height": 40}}], "View"])");
    auto drawn = view("linked");
    ASSERT_TRUE(drawn);
    appWindow()->showNView(rt::Ref<QNDNView>(drawn));
    EXPECT_EQ(nobjPixel(*drawn, 10, 5).a, 0) << "the picture behind the link is drawn";
    EXPECT_FALSE(QNDCore::getItemForKey(packagePath("fonts/link.ttf")))
        << "the font behind the link is loaded";
}

TEST_F(PGNativeObjTest, TapsReachListenersWithKeepCallback)
{
    call("View", R"(["v", "tap", {"top": 200, "left": 0, "width": 100, "height": 100}])");
    call("show", R"([null, "tap"])");
    call("addEventListener", R"([null, "tap", "click", "c1"])");
    call("addEventListener", R"([null, "tap", "click", "c2"])");
    call("setEventListener", R"([null, "tap", "touchstart", "s1"])");
    auto window = JZUIKitAdditions::jz_getKeyWindow();
    ASSERT_TRUE(window);
    auto origin = view("tap")->convertPointToView({ 50, 50 }, nullptr);
    ui::touchTap(*window, origin);
    dsp::runFor(std::chrono::milliseconds(500));
    ASSERT_EQ(answers("c1").size(), 1u);
    EXPECT_NE(answers("c1")[0].find(R"("keepCallback":true)"), std::string::npos);
    EXPECT_NE(answers("c1")[0].find(R"("clientX":50)"), std::string::npos);
    EXPECT_EQ(answers("c2").size(), 1u);
    EXPECT_EQ(answers("s1").size(), 1u);
    // A view that lets touches through answers nothing.
    call("interceptTouchEvent", R"([null, "tap", false])");
    ui::touchTap(*window, origin);
    dsp::runFor(std::chrono::milliseconds(500));
    EXPECT_EQ(answers("c1").size(), 1u);
}

TEST_F(PGNativeObjTest, WrongValuesAreIgnoredNeverACrash)
{
    const char* calls[][2] = {
        { "View", R"([5, {}, "styles", "list", []])" },
        { "view_draw", R"([null, "nobody", []])" },
        { "drawText", R"([null])" },
        { "drawRichText", R"([null, null, null, null, null, null])" },
        { "view_drawRect", R"([])" },
        { "setStyle", R"([null, 3, 4])" },
        { "crateSubNViews", R"([1, "x", null, [], {"tags": 5, "styles": "s"}])" },
        { "updateSubNViews", R"([{"id": 5}])" },
        { "setTouchEventRect", R"([null, "x", "y"])" },
        { "view_animate", R"([null, "nobody", {}, "cb"])" },
        { "startAnimation", R"([{}, {"texts": {"value": ""}}, null, "cb"])" },
    };
    for (auto& c : calls)
        EXPECT_TRUE(call(c[0], c[1])) << c[0];
    EXPECT_TRUE(answers("cb").empty());
}

} // namespace
