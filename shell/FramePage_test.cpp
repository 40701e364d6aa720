// A frame's page members with the legacy web view's engine: page CSS and preloaded scripts, the
// rebuilt web view, URL rules, messages from other windows, loads through the frame, pictures of
// pages and the window manager's opened-frame list and status-bar band.
#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSNumber.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/kivbase/H5CoreWebviewCreateOptins.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDNView.h"
#include "platform/kivbase/TemporaryApp_test.h"
#include "platform/kivbase/UIImageJZScreenshot.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/web/UIWebView.h"
#include "shell/H5WEUIWebview.h"

#include <gtest/gtest.h>

namespace {

class FramePageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder.write("app/manifest.json",
            R"({"id": "pages", "name": "Pages", "version": "1.0.0", "launch_path": "index.html",)"
            R"( "features": {}, "settings": {}})");
        m_folder.write("app/index.html",
            "<title>Launch</title><script>var pageValue = 1; window.order = window.preloaded ? "
            "'preloaded first' : 'page first';"
            "window.addEventListener('message', function (e) { window.got = JSON.stringify([e.data, "
            "e.origin]); });</script><p>Launch page</p>");
        paths::setHomeDirectory(m_folder / "data");
        m_frame = startEngine(m_folder / "app", "H5WEUIWebview");
        ASSERT_TRUE(m_frame);
        dsp::runUntilIdle();
        m_token = NSNotificationCenter::defaultCenter()->addObserverForName(
            nsstr(QNDCoreAppFrameOverrideUrlLoadingNotificationKey), nullptr, [this](NSNotification* note) {
                auto url = rt::dynamicCast<NSString>(note->userInfo()->objectForKey("url"));
                m_intercepted.push_back(url ? url->utf8() : "(none)");
            });
    }
    void TearDown() override
    {
        NSNotificationCenter::defaultCenter()->removeObserver(m_token.get());
        m_frame = nullptr;
        QNDCore::destoryEngine();
        dsp::runUntilIdle();
        paths::setHomeDirectory("");
    }
    std::string eval(std::string_view script)
    {
        std::string out;
        m_frame->evaluateJavaScript(nsstr(script),
            [&](rt::Ref<NSString> result, rt::Ref<NSError>) { out = result ? result->utf8() : ""; });
        return out;
    }
    void load(std::string_view path)
    {
        m_frame->loadPage(nsstr(path), nullptr, nullptr);
        dsp::runUntilIdle();
    }
    rt::Ref<UIWebView> webView() const { return rt::dynamicCast<UIWebView>(m_frame->webview()); }
    // The page's picture: the web view clipped to its own frame, as the rendered-content check takes it.
    rt::Ref<UIImage> picture() const
    {
        auto view = m_frame->webview();
        return UIImageJZScreenshot::screenshot(view.get(), view->frame());
    }
    std::string filePage(std::string_view name) const
    {
        return "file://" + (m_folder / "app") + "/" + std::string(name);
    }

    dsp::VirtualClockScope m_clock;
    TemporaryFolder m_folder;
    rt::Ref<QNDCoreAppFrame> m_frame;
    rt::Id m_token;
    std::vector<std::string> m_intercepted;
};

TEST_F(FramePageTest, PreloadedScriptsRunBeforeThePagesOwnOnTheNextLoad)
{
    m_folder.write("app/pre/a.js", "window.preloaded = (window.preloaded || []).concat('a');");
    m_folder.write("app/pre/b.js", "window.preloaded = window.preloaded.concat('b') // no line end");
    m_folder.write("outside.js", "window.preloaded = ['outside'];");
    EXPECT_EQ(eval("window.order"), "page first");

    m_frame->setPreloadJsFile(nsstr("pre/a.js"));
    m_frame->appendPreloadJsFile(nsstr("pre/b.js"));
    // Nothing outside the application's folders, nor a file that is not there, is taken.
    m_frame->appendPreloadJsFile(nsstr("../outside.js"));
    m_frame->appendPreloadJsFile(nsstr("pre/missing.js"));
    EXPECT_EQ(eval("String(window.preloaded)"), "undefined") << "not before the next load";
    load("index.html");
    EXPECT_EQ(eval("window.order"), "preloaded first");
    EXPECT_EQ(eval("String(window.preloaded)"), "a,b");

    // set replaces what was there.
    m_frame->setPreloadJsFile(nsstr("pre/a.js"));
    load("index.html");
    EXPECT_EQ(eval("String(window.preloaded)"), "a");
}

TEST_F(FramePageTest, PageCSSAppliesAtOnceAndSurvivesARebuiltWebView)
{
    ASSERT_FALSE(UIImageJZScreenshot::checkImageIsPureWhite(picture().get(), 3));
    m_folder.write("app/blue.css", "/* the page */ body { background-color: #0000ff; color: #fff }");
    m_frame->setCssFile(nsstr("blue.css"));
    EXPECT_EQ(webView()->userStyleSheet(), m_frame->cssText()->utf8());
    EXPECT_EQ(picture()->CGImage()->pixelAt(1, 1), (cg::PixelRGBA { 0, 0, 255, 255 }));

    auto old = webView();
    m_frame->rebulidWebViewWithOptions(nullptr);
    auto rebuilt = webView();
    ASSERT_TRUE(rebuilt);
    EXPECT_NE(rebuilt, old);
    EXPECT_EQ(rebuilt->superview().get(), m_frame.get());
    EXPECT_EQ(old->superview(), nullptr);
    EXPECT_EQ(rebuilt->frame(), m_frame->getContentRect());
    // A new web view has no page yet; its next one is blue again.
    EXPECT_TRUE(UIImageJZScreenshot::checkImageIsPureWhite(picture().get(), 3));
    load("index.html");
    EXPECT_EQ(picture()->CGImage()->pixelAt(1, 1), (cg::PixelRGBA { 0, 0, 255, 255 }));

    m_frame->setCssText(nsstr("html { background: rgb(255, 0, 0) }"));
    EXPECT_EQ(picture()->CGImage()->pixelAt(1, 1), (cg::PixelRGBA { 255, 0, 0, 255 }));
    m_frame->setCssText(nullptr);
    EXPECT_EQ(picture()->CGImage()->pixelAt(1, 1), (cg::PixelRGBA { 255, 255, 255, 255 }));
}

TEST_F(FramePageTest, URLRulesInterceptTopLevelLoads)
{
    m_folder.write("app/other.html", "<title>Other</title>");
    auto rule = [&](std::string_view json) {
        m_frame->overrideUrlLoading(
            rt::dynamicCast<NSDictionary>(NSJSONSerialization::JSONObjectWithData(json).value()));
    };
    rule(R"({"match": "other\\.html$"})");
    load("other.html");
    EXPECT_EQ(m_intercepted, (std::vector<std::string> { filePage("other.html") }));
    EXPECT_EQ(m_frame->docTitle()->utf8(), "Launch");

    // "allow": only what matches loads.
    m_intercepted.clear();
    rule(R"({"mode": "allow", "match": "index"})");
    load("other.html");
    load("index.html");
    EXPECT_EQ(m_intercepted, (std::vector<std::string> { filePage("other.html") }));

    // A pattern that does not compile, or none, sets no rule.
    m_intercepted.clear();
    rule(R"({"match": "(unclosed"})");
    load("other.html");
    EXPECT_TRUE(m_intercepted.empty());
    EXPECT_EQ(m_frame->docTitle()->utf8(), "Other");
    m_frame->overrideUrlLoading(nullptr);
    EXPECT_FALSE(m_frame->interceptsURL(NSURL::URLWithString("https://example.com/").get()));

    // A runaway pattern is cut off, and the load it could not decide is intercepted.
    rule(R"({"mode": "allow", "match": "^(a+)+$"})");
    EXPECT_TRUE(m_frame->interceptsURL(
        NSURL::URLWithString("https://example.com/" + std::string(64, 'a') + "!").get()));
}

TEST_F(FramePageTest, MessagesFromOtherWindowsArriveAsWindowEvents)
{
    auto other
        = QNDCoreAppFrame::frameWithID(nsstr("sender"), QNDCore::Instance()->activeApp(), "H5WEUIWebview");
    auto message = NSDictionary::dictionary({ { nsstr("k"), NSNumber::numberWithInt(1) } });
    m_frame->fireWeexMessage(message, other.get());
    EXPECT_EQ(eval("window.got"), R"([{"k":1},"sender"])");
    m_frame->fireWeexMessage(nullptr, nullptr);
    EXPECT_EQ(eval("window.got"), "[null,null]");
    other->close();
}

TEST_F(FramePageTest, LoadsThroughTheFrame)
{
    m_folder.write("app/sub/b.html", "<title>B</title>");
    m_frame->loadPage(nsstr("b.html"), NSURL::fileURLWithPath(m_folder / "app/sub/"), nullptr);
    dsp::runUntilIdle();
    EXPECT_EQ(m_frame->docTitle()->utf8(), "B");
    EXPECT_EQ(m_frame->currenLocationHref()->utf8(), filePage("sub/b.html"));

    m_frame->loadData(NSData::dataWithText("<body style='background:#f00'><title>Data</title>"),
        nsstr("text/html"), nsstr("utf-8"), nullptr);
    dsp::runUntilIdle();
    EXPECT_EQ(m_frame->currenLocationHref()->utf8(), "about:blank");
    EXPECT_EQ(picture()->CGImage()->pixelAt(1, 1), (cg::PixelRGBA { 255, 0, 0, 255 }));

    m_frame->test(nsstr("checked"));
    EXPECT_EQ(rt::dynamicCast<NSString>(m_frame->lastTestValue())->utf8(), "checked");
}

TEST_F(FramePageTest, PicturesOfPagesAndTheWhitenessCheck)
{
    // The launch page's text sits at the top: the top third has ink, the rest is white.
    auto image = picture();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), m_frame->webview()->bounds().size);
    struct Case {
        long option;
        bool white;
    };
    for (auto [option, white] :
        { Case { 0, false }, Case { 1, true }, Case { 2, true }, Case { 3, false }, Case { 99, false } }) {
        SCOPED_TRACE(option);
        EXPECT_EQ(UIImageJZScreenshot::checkImageIsPureWhite(image.get(), option), white);
        EXPECT_EQ(rt::send<bool>(rt::classFromString("UIImage"), rt::sel("checkImageIsPureWhite:option:"),
                      image, option),
            white);
    }
    // A blank page is pure white; so is an image without pixels.
    m_frame->loadData(
        NSData::dataWithText("<html><body></body></html>"), nsstr("text/html"), nullptr, nullptr);
    dsp::runUntilIdle();
    EXPECT_TRUE(UIImageJZScreenshot::checkImageIsPureWhite(picture().get(), 3));
    EXPECT_TRUE(UIImageJZScreenshot::checkImageIsPureWhite(nullptr, 3));

    // The clip is in the frame's coordinates and is cut to the view.
    auto view = m_frame->webview();
    CGRect frame = view->frame();
    auto part = UIImageJZScreenshot::screenshot(
        view.get(), { { frame.origin.x - 10, frame.origin.y + 5 }, { 30, 20 } });
    ASSERT_TRUE(part);
    EXPECT_EQ(part->size(), (CGSize { 20, 20 }));
    EXPECT_FALSE(UIImageJZScreenshot::screenshot(view.get(), { { -500, -500 }, { 10, 10 } }));
    EXPECT_FALSE(UIImageJZScreenshot::screenshot(nullptr, frame));
    auto byName
        = rt::send<rt::Id>(rt::classFromString("UIImage"), rt::sel("screenshot:clipRect:"), view, frame);
    EXPECT_TRUE(rt::dynamicCast<UIImage>(byName));
}

TEST_F(FramePageTest, OpenedFramesAndTheStatusBarBand)
{
    auto app = QNDCore::Instance()->activeApp();
    auto window = app->appWindow();
    auto open = [&](const char* id, const char* opener, const char* name) {
        auto options = H5CoreWebviewCreateOptins::createOptions();
        options->setUUID(nsstr(id));
        options->setOpenedWebviewId(opener ? nsstr(opener) : nullptr);
        options->setImmediatelyLoad(false);
        auto frame = app->createWebview(nsstr(filePage("index.html")), options.get());
        if (name)
            frame->setViewName(nsstr(name));
        return frame;
    };
    std::string launch = m_frame->frameID()->utf8();
    open("a", launch.c_str(), "first");
    open("b", "a", nullptr);
    auto c = open("c", launch.c_str(), nullptr);
    auto info = window->getOpendFrameAllInfo(m_frame->frameID());
    EXPECT_EQ(NSJSONSerialization::dataWithJSONObject(info.get(), NSJSONWritingOptions::SortedKeys).value(),
        R"([{"extras":{},"id":"first","uuid":"a"},{"extras":{},"id":null,"uuid":"c"}])");
    window->closeFrame(c);
    dsp::runUntilIdle();
    EXPECT_EQ(window->getOpendFrameAllInfo(m_frame->frameID())->count(), 1u);
    EXPECT_EQ(window->getOpendFrameAllInfo(nsstr("nobody"))->count(), 0u);

    window->setStatusbarColor(UIColor::redColor());
    ASSERT_TRUE(window->statusbarColor());
    EXPECT_TRUE(window->statusbarColor()->isEqual(UIColor::redColor().get()));
    ASSERT_FALSE(window->subviews().empty());
    auto band = window->subviews().back();
    EXPECT_GE(band->frame().size.height, 20);
    EXPECT_EQ(band->frame().size.width, window->bounds().size.width);
    window->setStatusbarColor(nullptr);
    EXPECT_EQ(window->statusbarColor(), nullptr);
    EXPECT_EQ(band->superview(), nullptr);
}

TEST_F(FramePageTest, UpdateSubNViewsRestylesChildrenByScriptId)
{
    auto view = rt::make<QNDNView>()->initWithOptions(NSDictionary::dictionary(
        { { nsstr("position"), nsstr("absolute") },
            { nsstr("height"), nsstr("10px") } }).get());
    view->setIdentity(nsstr("v1"));
    m_frame->appendNView(view, nsstr("v1"));
    auto descriptions = rt::make<NSArray>(std::vector<rt::Id> {
        NSDictionary::dictionary({ { nsstr("id"), nsstr("v1") },
            { nsstr("styles"), NSDictionary::dictionary({ { nsstr("height"), nsstr("50px") } }) } }),
        nsstr("not a description"),
        NSDictionary::dictionary(
            { { nsstr("id"), nsstr("nobody") }, { nsstr("styles"), NSDictionary::dictionary({}) } }),
    });
    m_frame->updateSubNViews(descriptions);
    EXPECT_EQ(view->frame().size.height, 50);
    EXPECT_EQ(rt::dynamicCast<NSString>(view->options()->objectForKey("position"))->utf8(), "absolute");
    m_frame->updateSubNViews(nullptr);
}

} // namespace
