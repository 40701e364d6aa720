#include "platform/kivbase/WXComponent.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/H5WEWebEngine.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/kivbase/WXComponentManager.h"
#include "platform/kivbase/WXPage.h"
#include "platform/kivbase/WXPageFixture_test.h"
#include "platform/kivbase/WXSDKEngine.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewRendering.h"
#include "platform/uikit/web/WebConsole.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::vector<std::string>& componentLog()
{
    static std::vector<std::string> log;
    return log;
}

// Writes down every hook the driver calls, measures to its "measure" attribute (width, height) when
// it has one, and fires "poke" with its attributes when told to by the attribute "fire".
class WXProbeComponent final : public JZKivComponent {
    RT_CLASS(WXProbeComponent, JZKivComponent)
public:
    void onCreateComponentWithRef(rt::Ref<NSString> ref, rt::Ref<NSString> type, rt::Ref<NSDictionary>,
        rt::Ref<NSDictionary> attributes, rt::Ref<NSArray> events, rt::Ref<WXSDKInstance> instance) override
    {
        note("create " + type->utf8() + " attributes " + std::to_string(attributes->count()) + " events "
            + std::to_string(events->count()) + (instance ? " instance" : ""));
        (void)ref;
    }
    void viewWillLoad() override { note("viewWillLoad"); }
    rt::Ref<UIView> loadView() override
    {
        note("loadView");
        return rt::make<UIView>();
    }
    void viewDidLoad() override
    {
        note("viewDidLoad");
        if (auto size = rt::dynamicCast<NSArray>(attributes()->objectForKey("default")))
            jz_setDefaultWidthPixel(rt::dynamicCast<NSNumber>(size->objectAtIndex(0))->doubleValue(),
                rt::dynamicCast<NSNumber>(size->objectAtIndex(1))->doubleValue());
    }
    void layoutDidFinish() override
    {
        CGRect f = calculatedFrame();
        note("layoutDidFinish " + std::to_string(int(f.origin.x)) + "," + std::to_string(int(f.origin.y))
            + "," + std::to_string(int(f.size.width)) + "," + std::to_string(int(f.size.height)));
    }
    void updateAttributes(rt::Ref<NSDictionary> update) override
    {
        note("updateAttributes " + std::to_string(update->count()) + " of "
            + std::to_string(attributes()->count()));
        if (update->objectForKey("throw"))
            throw rt::Exception(rt::kInvalidArgumentException, "probe refused");
        if (update->objectForKey("fire"))
            fireEvent(
                nsstr("poke"), NSDictionary::dictionary({ { nsstr("n"), update->objectForKey("fire") } }));
    }
    void updateStyles(rt::Ref<NSDictionary> update) override
    {
        note("updateStyles " + std::to_string(update->count()));
    }
    void addEvent(rt::Ref<NSString> name) override { note("addEvent " + name->utf8()); }
    void removeEvent(rt::Ref<NSString> name) override { note("removeEvent " + name->utf8()); }
    rt::Ref<rt::Block> measureBlock() override
    {
        auto wanted = rt::dynamicCast<NSArray>(attributes()->objectForKey("measure"));
        if (!wanted)
            return nullptr;
        rt::Ref<WXProbeComponent> self(this);
        return rt::Block::make([self, wanted](CGSize room) {
            self->note("measure " + std::to_string(int(room.width)) + "x" + std::to_string(int(room.height)));
            return CGSize { rt::dynamicCast<NSNumber>(wanted->objectAtIndex(0))->doubleValue(),
                rt::dynamicCast<NSNumber>(wanted->objectAtIndex(1))->doubleValue() };
        });
    }
    void viewWillUnload() override { note("viewWillUnload"); }
    void viewDidUnload() override
    {
        note("viewDidUnload " + std::string(isViewLoaded() ? "loaded" : "gone"));
    }

protected:
    // Reached through the runtime's teardown hook, where a base destructor could not reach it.
    void dealloc() override { note("dealloc"); }

private:
    void note(const std::string& text) const { componentLog().push_back(ref()->utf8() + " " + text); }
};

// What an exported method was handed, as the log shows it.
std::string methodArgument(const rt::Id& argument)
{
    if (!argument)
        return "nothing";
    if (auto text = rt::dynamicCast<NSString>(argument))
        return "text " + text->utf8();
    if (auto number = rt::dynamicCast<NSNumber>(argument))
        return "number " + std::to_string(number->intValue());
    if (auto list = rt::dynamicCast<NSArray>(argument))
        return "array of " + std::to_string(list->count());
    if (auto dict = rt::dynamicCast<NSDictionary>(argument))
        return "dictionary of " + std::to_string(dict->count());
    return "something else";
}

// Exports methods for pages to call: "poke" without an argument, "echo:" with one, "fail" that
// raises, and "remove", which the element's own member of that name hides.
class WXMethodsComponent : public WXComponent {
    RT_CLASS(WXMethodsComponent, WXComponent)
public:
    void poke() { note(std::string("poke ") + (isViewLoaded() ? "with view" : "before view")); }
    void echo(rt::Id argument) { note("echo " + methodArgument(argument)); }
    void fail() { throw rt::Exception(rt::kInvalidArgumentException, "no way"); }
    void exportedRemove() { note("exported remove"); }
    void hidden() { note("hidden"); }

protected:
    void note(const std::string& text) const { componentLog().push_back(ref()->utf8() + " " + text); }
};

// Inherits the exports above and adds one of its own.
class WXMoreMethodsComponent final : public WXMethodsComponent {
    RT_CLASS(WXMoreMethodsComponent, WXMethodsComponent)
public:
    void extra(rt::Id argument) { note("extra " + methodArgument(argument)); }
};

// Keeps its children off screen: a child's view is never loaded.
class WXHolderComponent final : public WXComponent {
    RT_CLASS(WXHolderComponent, WXComponent)
public:
    void insertSubview(WXComponent*, long) override { }
};

// A class registered as a component type that is no component.
class WXNotAComponent final : public rt::Object {
    RT_CLASS(WXNotAComponent, rt::Object)
};

// A web engine whose web view is a plain view: the frame's page area, without pages.
class WXComponentTestEngine final : public H5WEWebEngine {
    RT_CLASS(WXComponentTestEngine, H5WEWebEngine)
public:
    WXComponentTestEngine() { m_view->setFrame({ {}, { 375, 812 } }); }
    rt::Ref<UIView> webview() const override { return m_view; }

private:
    rt::Ref<UIView> m_view { rt::make<UIView>() };
};

} // namespace

RT_IMPLEMENT(WXComponentTestEngine) { }
RT_IMPLEMENT(WXProbeComponent) { }
RT_IMPLEMENT(WXNotAComponent) { }
RT_IMPLEMENT(WXHolderComponent) { }

RT_IMPLEMENT(WXMethodsComponent)
{
    using C = WXMethodsComponent;
    cls.method<&C::poke>("poke");
    cls.method<&C::echo>("echo:");
    cls.method<&C::fail>("fail");
    cls.method<&C::exportedRemove>("remove");
    cls.method<&C::hidden>("hidden");
    for (const char* selector : { "poke", "echo:", "fail", "remove" })
        WXSDKEngine::exportMethod(cls.cls(), selector, false);
}

RT_IMPLEMENT(WXMoreMethodsComponent)
{
    cls.method<&WXMoreMethodsComponent::extra>("extra:");
    WXSDKEngine::exportMethod(cls.cls(), "extra:", false);
}

namespace {

class WXComponentTest : public WXPageFixture {
protected:
    WXComponentTest()
        : WXPageFixture("wxcomponent")
    {
        WXSDKEngine::registerComponent("probe", "WXProbeComponent");
        WXSDKEngine::registerComponent("broken", "WXNotAComponent");
        WXSDKEngine::registerComponent("methods", "WXMethodsComponent");
        WXSDKEngine::registerComponent("more-methods", "WXMoreMethodsComponent");
        WXSDKEngine::registerComponent("holder", "WXHolderComponent");
        WXSDKManager::reset();
        componentLog().clear();
    }
    ~WXComponentTest() override { closePage(); }

    WXComponentManager& manager() { return *m_page->instance()->componentManager(); }
    rt::Ref<UIView> root() { return m_page->instance()->componentManager()->rootView(); }
    CGRect frameOf(const std::string& ref)
    {
        auto component = manager().componentForRef(ref);
        return component ? component->calculatedFrame() : CGRect { { -1, -1 }, { -1, -1 } };
    }
    std::vector<std::string> takeLog() { return std::exchange(componentLog(), {}); }
};

TEST_F(WXComponentTest, HooksRunInThePlatformsOrder)
{
    open("var el = weex.createElement('probe', { styles: { left: 10, top: 20, width: 100, height: 50 },"
         " attributes: { color: 'red' }, events: { poke: function () {} } });"
         "console.log(el.ref, el.type);");
    EXPECT_EQ(m_console.texts(), std::vector<std::string> { "1 probe" });
    EXPECT_EQ(takeLog(),
        (std::vector<std::string> { "1 create probe attributes 1 events 1 instance", "1 viewWillLoad",
            "1 loadView", "1 viewDidLoad", "1 layoutDidFinish 10,20,100,50" }));
    auto component = manager().componentForRef("1");
    ASSERT_TRUE(component);
    EXPECT_EQ(component->view()->superview().get(), root().get());
    EXPECT_EQ(component->view()->frame(), (CGRect { { 10, 20 }, { 100, 50 } }));
    component = nullptr;

    run("el.updateAttributes({ color: 'blue', size: 3 }); el.updateStyles({ opacity: 0.5 });"
        "el.updateStyles({ width: '120px' });");
    EXPECT_EQ(takeLog(),
        (std::vector<std::string> { "1 updateAttributes 2 of 2", "1 updateStyles 1", "1 updateStyles 1",
            "1 layoutDidFinish 10,20,120,50" }));
    EXPECT_EQ(rt::dynamicCast<NSString>(manager().componentForRef("1")->attributes()->objectForKey("color"))
                  ->utf8(),
        "blue");
    EXPECT_DOUBLE_EQ(manager().componentForRef("1")->view()->alpha(), 0.5);

    // Asking for layout without a change places it again.
    manager().componentForRef("1")->setNeedsLayout();
    dsp::runUntilIdle();
    EXPECT_EQ(takeLog(), std::vector<std::string> { "1 layoutDidFinish 10,20,120,50" });

    run("console.log('removed', el.remove(), el.remove(), el.updateAttributes({ a: 1 }));");
    EXPECT_EQ(
        takeLog(), (std::vector<std::string> { "1 viewWillUnload", "1 viewDidUnload gone", "1 dealloc" }));
    EXPECT_EQ(m_console.texts().back(), "removed true false false");
    EXPECT_TRUE(root()->subviews().empty());
}

TEST_F(WXComponentTest, BoxesComeFromStylesTheMeasureBlockOrTheRoomLeft)
{
    struct Case {
        const char* options;
        CGRect frame;
        const char* measured; // the measure call the component saw, "" for none
    };
    const Case cases[] = {
        { "{ styles: { left: 5, top: 6, width: 7, height: 8 } }", { { 5, 6 }, { 7, 8 } }, "" },
        { "{ styles: { left: '12px', top: '4.5', width: '30px', height: 40 } }", { { 12, 4.5 }, { 30, 40 } },
            "" },
        { "{ styles: { left: 75, top: 100 } }", { { 75, 100 }, { 300, 500 } }, "" },
        { "{}", { { 0, 0 }, { 375, 600 } }, "" },
        { "{ styles: { width: 50 }, attributes: { measure: [999, 33] } }", { { 0, 0 }, { 50, 33 } },
            "measure 50x600" },
        { "{ styles: { left: 25, top: 500 }, attributes: { measure: [80, 20] } }",
            { { 25, 500 }, { 80, 20 } }, "measure 350x100" },
        { "{ styles: { left: 400, top: 700, width: -3 } }", { { 400, 700 }, { 0, 0 } }, "" },
        { "{ styles: { width: 'wide', height: 12 }, attributes: { measure: [-5, 1] } }",
            { { 0, 0 }, { 0, 12 } }, "measure 375x12" },
    };
    open("");
    int ref = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        takeLog();
        run(std::string("weex.createElement('probe', ") + c.options + ");");
        ++ref;
        EXPECT_EQ(frameOf(std::to_string(ref)), c.frame);
        auto log = takeLog();
        bool measuredSeen = false;
        for (const auto& line : log)
            measuredSeen = measuredSeen || line == std::to_string(ref) + " " + c.measured;
        EXPECT_EQ(measuredSeen, *c.measured != 0) << ::testing::PrintToString(log);
    }
}

TEST_F(WXComponentTest, AnOpenSideTakesTheDefaultSizeUnlessMeasured)
{
    struct Case {
        const char* options;
        CGRect frame;
    };
    const Case cases[] = {
        { "{ attributes: { default: [300, 225] } }", { { 0, 0 }, { 300, 225 } } },
        { "{ styles: { left: 10, top: 5 }, attributes: { default: [300, 225] } }",
            { { 10, 5 }, { 300, 225 } } },
        { "{ styles: { width: 100 }, attributes: { default: [300, 225] } }", { { 0, 0 }, { 100, 225 } } },
        { "{ styles: { width: 50, height: 60 }, attributes: { default: [300, 225] } }",
            { { 0, 0 }, { 50, 60 } } },
        // A measure block that answers wins over the default.
        { "{ styles: { height: 70 }, attributes: { default: [300, 225], measure: [80, 20] } }",
            { { 0, 0 }, { 80, 70 } } },
        { "{ attributes: { default: [-4, 1e999] } }", { { 0, 0 }, { 0, 0 } } },
    };
    open("");
    int ref = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        run(std::string("weex.createElement('probe', ") + c.options + ");");
        ++ref;
        EXPECT_EQ(frameOf(std::to_string(ref)), c.frame);
    }

    // A later default places the component again, also when set through the runtime.
    run("weex.createElement('probe', { styles: { top: 3 } });");
    EXPECT_EQ(frameOf("7"), (CGRect { { 0, 3 }, { 375, 597 } }));
    rt::send(
        manager().componentForRef("7"), rt::sel("jz_setDefaultWidthPixel:defaultHeightPixel:"), 40.0, 30.0);
    dsp::runUntilIdle();
    EXPECT_EQ(frameOf("7"), (CGRect { { 0, 3 }, { 40, 30 } }));
}

TEST_F(WXComponentTest, ExportedMethodsAreFunctionsOfTheElement)
{
    open(R"JS(
        var a = weex.createElement('methods');
        var b = weex.createElement('more-methods');
        var holder = weex.createElement('holder');
        var inner = weex.createElement('methods', { parent: holder });
        console.log(a.poke(), a.echo('hi', 'ignored'), a.echo(), a.echo({ x: 1, y: 2 }), a.poke(7));
        console.log(b.extra([1, 2, 3]), b.echo(4), b.poke(), typeof a.extra, typeof a.hidden);
        console.log(inner.poke());
    )JS");
    EXPECT_EQ(m_console.texts(),
        (std::vector<std::string> {
            "true true true true true", "true true true undefined undefined", "true" }));
    EXPECT_EQ(takeLog(),
        (std::vector<std::string> { "1 poke with view", "1 echo text hi", "1 echo nothing",
            "1 echo dictionary of 2", "1 poke with view", "2 extra array of 3", "2 echo number 4",
            "2 poke with view", "4 poke before view" }));

    // The manager answers only for exported selectors of a component it holds.
    EXPECT_FALSE(manager().callComponentMethod("1", "hidden", nullptr));
    EXPECT_FALSE(manager().callComponentMethod("1", "extra:", nullptr));
    EXPECT_FALSE(manager().callComponentMethod("99", "poke", nullptr));
    EXPECT_TRUE(manager().callComponentMethod("2", "extra:", nsstr("direct")));
    EXPECT_EQ(takeLog(), std::vector<std::string> { "2 extra text direct" });

    // A method that raises is a console error and false; the element's own "remove" wins over the
    // exported one; a removed element's methods answer false and reach nothing.
    run("console.log(a.fail(), a.remove(), a.poke(), a.echo(1));");
    auto lines = m_console.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2].level, webconsole::Level::Error);
    EXPECT_EQ(lines[lines.size() - 2].text, "weex: fail failed: no way");
    EXPECT_EQ(lines.back().text, "false true false false");
    EXPECT_EQ(manager().componentForRef("1"), nullptr);
    auto log = takeLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "1 exported remove"), 0);
    EXPECT_EQ(
        std::count_if(log.begin(), log.end(), [](const std::string& line) { return line.starts_with("1 "); }),
        0);
}

TEST_F(WXComponentTest, ChildrenSitInTheirParentAndFollowItsSize)
{
    open("var box = weex.createElement('probe', { styles: { left: 10, top: 10, width: 200, height: 100 } });"
         "var first = weex.createElement('probe', { parent: box, styles: { left: 20 } });"
         "var second = weex.createElement('probe', { parent: box, index: 0, styles: { top: 30, height: 10 } "
         "});");
    EXPECT_EQ(frameOf("2"), (CGRect { { 20, 0 }, { 180, 100 } }));
    EXPECT_EQ(frameOf("3"), (CGRect { { 0, 30 }, { 200, 10 } }));
    auto box = manager().componentForRef("1");
    ASSERT_EQ(box->view()->subviews().size(), 2u);
    EXPECT_EQ(box->view()->subviews()[0].get(), manager().componentForRef("3")->view().get());
    EXPECT_EQ(box->subcomponents()[1]->supercomponent().get(), box.get());

    // The parent's new size reaches children whose boxes depend on it; the root's too.
    takeLog();
    run("box.updateStyles({ width: 100 });");
    EXPECT_EQ(frameOf("2"), (CGRect { { 20, 0 }, { 80, 100 } }));
    EXPECT_EQ(frameOf("3"), (CGRect { { 0, 30 }, { 100, 10 } }));
    root()->setFrame(CGRect { {}, { 300, 300 } });
    run("var full = weex.createElement('probe');");
    EXPECT_EQ(frameOf("4"), (CGRect { { 0, 0 }, { 300, 300 } }));

    // Removing the parent takes its children with it, parents unloading first, children going first.
    takeLog();
    box = nullptr;
    run("box.remove(); console.log('child', first.updateStyles({ left: 1 }));");
    EXPECT_EQ(takeLog(),
        (std::vector<std::string> { "1 viewWillUnload", "3 viewWillUnload", "3 viewDidUnload gone",
            "2 viewWillUnload", "2 viewDidUnload gone", "1 viewDidUnload gone", "3 dealloc", "2 dealloc",
            "1 dealloc" }));
    EXPECT_EQ(m_console.texts().back(), "child false");
    EXPECT_EQ(manager().componentCount(), 1u);
}

TEST_F(WXComponentTest, EventsReachTheHandlersThePageListensWith)
{
    open(R"JS(
        var el = weex.createElement('probe', { events: { poke: function (event) {
            console.log('poke', event.type, event.target === el, this === el, JSON.stringify(event.detail));
        } } });
        el.updateAttributes({ fire: 1 });
        console.log('fired');
    )JS");
    EXPECT_EQ(m_console.texts(), (std::vector<std::string> { "fired", "poke poke true true {\"n\":1}" }));

    // A handler added later replaces none and is heard; once removed the event is dropped.
    run("el.removeEvent('poke'); el.updateAttributes({ fire: 2 });"
        "el.addEvent('poke', function (e) { console.log('again', e.detail.n); });"
        "el.updateAttributes({ fire: 3 });");
    EXPECT_EQ(m_console.texts().back(), "again 3");
    auto log = takeLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "1 removeEvent poke"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "1 addEvent poke"), log.end());

    // A component that fires with nothing gives the page a null detail; a throwing handler is an
    // uncaught error on the console, not a failure of the page.
    run("el.addEvent('poke', function (e) { throw new Error('handler ' + e.detail.n); });"
        "el.updateAttributes({ fire: 4 });");
    EXPECT_NE(m_console.texts().back().find("handler 4"), std::string::npos);
    manager().componentForRef("1")->fireEvent(nsstr("poke"), nullptr);
    run("el.addEvent('poke', function (e) { console.log('detail', e.detail); });");
    manager().componentForRef("1")->fireEvent(nsstr("poke"), nullptr);
    dsp::runUntilIdle();
    EXPECT_EQ(m_console.texts().back(), "detail null");

    // Events fired after the element left the page go nowhere.
    auto component = manager().componentForRef("1");
    run("el.remove();");
    size_t before = m_console.texts().size();
    component->fireEvent(nsstr("poke"), nullptr);
    dsp::runUntilIdle();
    EXPECT_EQ(m_console.texts().size(), before);
}

TEST_F(WXComponentTest, BadRequestsAreWarningsAndNull)
{
    open(R"JS(
        var other = weex.createElement('div');
        other.remove();
        var results = [
            weex.createElement('nothing'),
            weex.createElement('broken'),
            weex.createElement(7),
            weex.createElement('div', 'styles'),
            weex.createElement('div', { parent: { ref: '99' } }),
            weex.createElement('div', { parent: other }),
        ];
        console.log(JSON.stringify(results));
    )JS");
    auto lines = m_console.lines();
    ASSERT_EQ(lines.size(), 7u);
    const char* reasons[] = { "no component type \"nothing\"", "is no component", "the type must be a text",
        "the options must be an object", "the parent is no element", "the parent is no element" };
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(lines[i].level, webconsole::Level::Warn);
        EXPECT_NE(lines[i].text.find(reasons[i]), std::string::npos) << lines[i].text;
    }
    EXPECT_EQ(lines[6].text, "[null,null,null,null,null,null]");
    EXPECT_EQ(manager().componentCount(), 0u);

    // A hook that throws is a console error and a false answer, not an exception in the page.
    run("var probe = weex.createElement('probe'); console.log('answer', probe.updateAttributes({ throw: 1 "
        "}));");
    lines = m_console.lines();
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[7].level, webconsole::Level::Error);
    EXPECT_EQ(lines[7].text, "weex: updateAttributes failed: probe refused");
    EXPECT_EQ(lines[8].text, "answer false");
}

TEST_F(WXComponentTest, ClosingThePageUnloadsEveryComponent)
{
    open("var a = weex.createElement('probe'); weex.createElement('probe', { parent: a });");
    takeLog();
    auto container = rt::make<UIView>();
    container->addSubview(root());
    m_page->close();
    EXPECT_EQ(takeLog(),
        (std::vector<std::string> { "1 viewWillUnload", "2 viewWillUnload", "2 viewDidUnload gone",
            "1 viewDidUnload gone", "2 dealloc", "1 dealloc" }));
    EXPECT_TRUE(container->subviews().empty());
}

TEST_F(WXComponentTest, AFrameShowsItsWeexPagesComponents)
{
    AppManifest manifest;
    manifest.id = "wxcomponents";
    auto app = QNDCoreAppContext::contextWithManifest(manifest);
    auto frame = QNDCoreAppFrame::frameWithID(nsstr("wxc"), app, "WXComponentTestEngine");
    ASSERT_TRUE(frame);
    auto path = m_folder / "start.weex.js";
    std::ofstream(path) << "weex.createElement('div', { styles: { left: 10, top: 20, width: 30, height: 40,"
                           " backgroundColor: '#ff0000' } });";
    frame->loadPage(NSURL::fileURLWithPath(path.string()));
    dsp::runUntilIdle();
    auto image = UIViewRenderImage(*frame, 1);
    ASSERT_TRUE(image);
    CGRect page = frame->getContentRect();
    auto at = [&](double x, double y) {
        return image->CGImage()->pixelAt(size_t(page.origin.x + x), size_t(page.origin.y + y));
    };
    EXPECT_EQ(at(15, 25), (cg::PixelRGBA { 255, 0, 0, 255 }));
    EXPECT_EQ(at(39, 59), (cg::PixelRGBA { 255, 0, 0, 255 }));
    EXPECT_EQ(at(41, 25), (cg::PixelRGBA { 255, 255, 255, 255 }));
    EXPECT_EQ(at(15, 61), (cg::PixelRGBA { 255, 255, 255, 255 }));
    frame->close();
}

} // namespace
