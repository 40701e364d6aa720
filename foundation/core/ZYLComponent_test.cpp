#include "foundation/core/ZYLComponent.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/WXComponentManager.h"
#include "platform/kivbase/WXSDKEngine.h"
#include "platform/kivbase/WXSDKManager.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIView.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

std::vector<std::string>& scriptComponentLog()
{
    static std::vector<std::string> log;
    return log;
}

// What a test registers on a new component in its `created` hook.
std::function<void(zyl::ZYLComponent&)>& scriptComponentSetup()
{
    static std::function<void(zyl::ZYLComponent&)> setup;
    return setup;
}

std::string scriptValueText(const rt::Id& value)
{
    if (!value)
        return "nil";
    if (auto text = rt::dynamicCast<NSString>(value))
        return "'" + text->utf8() + "'";
    return value->describe();
}

// A component as a compiled typed-script module writes one: its own properties, every hook
// overridden to write itself down, and a measure of its own.
class ScriptBadge final : public zyl::ZYLComponent {
    RT_CLASS(ScriptBadge, zyl::ZYLComponent)
public:
    rt::Ref<NSString> m_color;
    long long m_size { 0 };

    void scriptInit() override { note("__$$init"); }
    void created() override
    {
        note("created");
        if (scriptComponentSetup())
            scriptComponentSetup()(*this);
    }
    void NVBeforeLoad() override { note("NVBeforeLoad"); }
    rt::Ref<UIView> NVLoad() override
    {
        note("NVLoad");
        return rt::make<UIView>();
    }
    void NVLoaded() override
    {
        note("NVLoaded color " + scriptValueText(m_color));
        ZYLComponent::NVLoaded();
    }
    void onViewLayout() override { note("onViewLayout"); }
    void NVLayouted() override { note("NVLayouted"); }
    void NVBeforeUnload() override { note("NVBeforeUnload"); }
    void NVUnloaded() override { note("NVUnloaded"); }
    void unmounted() override { note("unmounted"); }
    CGSize NVMeasure(CGSize constrained) override
    {
        note("NVMeasure " + std::to_string(int(constrained.width)) + "x"
            + std::to_string(int(constrained.height)));
        return { 40, 30 };
    }
    void NVUpdateStyles(rt::Ref<NSDictionary> styles) override
    {
        note("NVUpdateStyles " + std::to_string(styles->count()));
    }
    void note(const std::string& text) const { scriptComponentLog().push_back(text); }
};

// Writes down each call with both of its values.
rt::Ref<rt::Block> recordingWatcher(std::string name)
{
    return rt::Block::make([name](rt::Id value, rt::Id current) {
        scriptComponentLog().push_back(
            name + "(" + scriptValueText(value) + ", " + scriptValueText(current) + ")");
    });
}

} // namespace

RT_IMPLEMENT(ScriptBadge)
{
    cls.field<&ScriptBadge::m_color>("color", rt::Ownership::Strong).field<&ScriptBadge::m_size>("size");
}

namespace {

class ZYLComponentTest : public ::testing::Test {
protected:
    ZYLComponentTest()
    {
        WXSDKEngine::registerComponent("script-badge", "ScriptBadge");
        m_instance = rt::make<WXSDKInstance>();
        manager().rootView()->setFrame(CGRect { {}, { 320, 480 } });
        manager().setEventSink([this](const std::string& ref, const std::string& type,
                                   rt::Ref<NSDictionary> params) {
            m_events.push_back(ref + " " + type + " " + (params ? params->describe() : std::string("nil")));
        });
        scriptComponentLog().clear();
    }
    ~ZYLComponentTest() override
    {
        manager().removeAll();
        scriptComponentSetup() = nullptr;
        dsp::runUntilIdle();
    }
    WXComponentManager& manager() { return *m_instance->componentManager(); }
    rt::Ref<ScriptBadge> make(rt::Ref<NSDictionary> attributes, rt::Ref<NSDictionary> styles = nullptr)
    {
        auto created = manager().createComponent("script-badge", styles, attributes, {}, m_instance, "", -1);
        EXPECT_TRUE(created.component) << created.error;
        dsp::runUntilIdle();
        return rt::dynamicCast<ScriptBadge>(created.component);
    }
    std::vector<std::string> takeLog() { return std::exchange(scriptComponentLog(), {}); }

    rt::Ref<WXSDKInstance> m_instance;
    std::vector<std::string> m_events;
};

TEST_F(ZYLComponentTest, TheDriversLifeBecomesTheScriptsHooks)
{
    auto badge = make(NSDictionary::dictionary({ { nsstr("color"), nsstr("red") } }),
        NSDictionary::dictionary({ { nsstr("left"), NSNumber::numberWithInt(4) } }));
    ASSERT_TRUE(badge);
    EXPECT_EQ(takeLog(),
        (std::vector<std::string> { "__$$init", "created", "NVBeforeLoad", "NVLoad", "NVLoaded color 'red'",
            "onViewLayout", "NVMeasure 316x480", "NVLayouted" }));
    EXPECT_EQ(badge->calculatedFrame(), (CGRect { { 4, 0 }, { 40, 30 } }));
    EXPECT_EQ(rt::send<rt::Ref<UIView>>(badge, rt::sel("__$$el")).get(), badge->view().get());

    manager().updateStyles("1", NSDictionary::dictionary({ { nsstr("top"), NSNumber::numberWithInt(9) } }));
    rt::send(badge, rt::sel("forceUpdate"));
    dsp::runUntilIdle();
    EXPECT_EQ(
        takeLog(), (std::vector<std::string> { "NVUpdateStyles 1", "NVMeasure 316x471", "NVLayouted" }));

    badge = nullptr;
    manager().removeComponent("1");
    EXPECT_EQ(takeLog(), (std::vector<std::string> { "NVBeforeUnload", "NVUnloaded", "unmounted" }));
}

TEST_F(ZYLComponentTest, WatchersRunImmediateOnLoadAndAllOnUpdate)
{
    auto immediate = [](rt::Id flag) { return NSDictionary::dictionary({ { nsstr("immediate"), flag } }); };
    struct Case {
        const char* name;
        std::function<void(zyl::ZYLComponent&)> watchers;
        rt::Ref<NSDictionary> attributes; // at creation
        rt::Ref<NSDictionary> update; // then
        std::vector<std::string> onLoad;
        std::vector<std::string> onUpdate;
    };
    auto color = [](const char* value) {
        return NSDictionary::dictionary({ { nsstr("color"), nsstr(value) } });
    };
    const Case cases[] = {
        { "no attributes, no watcher runs on load",
            [&](zyl::ZYLComponent& c) {
                c.watch(nsstr("color"), recordingWatcher("w"), immediate(nsstr("true")));
            },
            nullptr, color("blue"), {}, { "w('blue', 'blue')" } },
        { "an immediate watcher runs once on load, then on each update",
            [&](zyl::ZYLComponent& c) {
                c.watch(nsstr("color"), recordingWatcher("w"), immediate(NSNumber::numberWithBool(true)));
            },
            color("red"), color("blue"), { "w('red', 'red')" }, { "w('blue', 'blue')" } },
        { "a watcher without options waits for an update",
            [&](zyl::ZYLComponent& c) { c.watch(nsstr("color"), recordingWatcher("w")); }, color("red"),
            color("blue"), {}, { "w('blue', 'blue')" } },
        { "immediate reads as a flag",
            [&](zyl::ZYLComponent& c) {
                c.watch(nsstr("color"), recordingWatcher("yes"), immediate(nsstr("yes")));
                c.watch(nsstr("size"), recordingWatcher("no"), immediate(nsstr("no")));
            },
            NSDictionary::dictionary(
                { { nsstr("color"), nsstr("red") }, { nsstr("size"), NSNumber::numberWithInt(2) } }),
            nullptr, { "yes('red', 'red')" }, {} },
        { "later options replace earlier ones; nothing keeps them",
            [&](zyl::ZYLComponent& c) {
                c.watch(nsstr("color"), recordingWatcher("a"), immediate(NSNumber::numberWithInt(0)));
                c.watch(nsstr("color"), recordingWatcher("b"), immediate(NSNumber::numberWithInt(1)));
                c.watch(nsstr("color"), recordingWatcher("c"));
            },
            color("red"), nullptr, { "a('red', 'red')", "b('red', 'red')", "c('red', 'red')" }, {} },
        { "watchers run in registration order, keys in the update's order",
            [&](zyl::ZYLComponent& c) {
                c.watch(nsstr("size"), recordingWatcher("size1"));
                c.watch(nsstr("color"), recordingWatcher("color1"));
                c.watch(nsstr("size"), recordingWatcher("size2"));
            },
            nullptr,
            NSDictionary::dictionary(
                { { nsstr("color"), nsstr("green") }, { nsstr("size"), NSNumber::numberWithInt(7) } }),
            {}, { "color1('green', 'green')", "size1(7, 7)", "size2(7, 7)" } },
        { "a property the component lacks gives the empty text",
            [&](zyl::ZYLComponent& c) {
                c.watch(nsstr("shadow"), recordingWatcher("w"), immediate(NSNumber::numberWithBool(true)));
            },
            NSDictionary::dictionary({ { nsstr("shadow"), nsstr("soft") } }),
            NSDictionary::dictionary({ { nsstr("shadow"), NSNumber::numberWithInt(3) } }),
            { "w('soft', '')" }, { "w(3, '')" } },
    };
    int ref = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scriptComponentSetup() = c.watchers;
        auto badge = make(c.attributes);
        ++ref;
        std::vector<std::string> onLoad;
        for (const auto& line : takeLog())
            if (line.find('(') != std::string::npos)
                onLoad.push_back(line);
        EXPECT_EQ(onLoad, c.onLoad);
        if (c.update) {
            manager().updateAttributes(std::to_string(ref), c.update);
            EXPECT_EQ(takeLog(), c.onUpdate);
        }
        manager().removeComponent(std::to_string(ref));
        takeLog();
    }
}

TEST_F(ZYLComponentTest, WatchListsAndOptionsLiveInTheWatchMap)
{
    scriptComponentSetup() = [](zyl::ZYLComponent& c) {
        rt::send(&c, rt::sel("__$$watch::"), nsstr("color"), recordingWatcher("a"));
        rt::send(&c, rt::sel("__$$watch:::"), nsstr("color"), recordingWatcher("b"),
            NSMutableDictionary::dictionary());
    };
    auto badge = make(nullptr);
    auto map = rt::send<rt::Ref<NSMutableDictionary>>(badge, rt::sel("__watchMap"));
    ASSERT_TRUE(map);
    EXPECT_EQ(map->count(), 2u);
    EXPECT_EQ(rt::dynamicCast<NSArray>(map->objectForKey("color_watchList"))->count(), 2u);
    auto options = map->objectForKey("color_watchOption");
    ASSERT_TRUE(options);
    EXPECT_FALSE(rt::dynamicCast<NSDictionary>(options)->isMutable());
    // __callWatch:: is the same run the driver makes.
    takeLog();
    rt::send(
        badge, rt::sel("__callWatch::"), NSDictionary::dictionary({ { nsstr("color"), nsstr("x") } }), false);
    EXPECT_EQ(takeLog(), (std::vector<std::string> { "a('x', '')", "b('x', '')" }));
}

TEST_F(ZYLComponentTest, EmitAndFireEventReachThePage)
{
    auto badge = make(nullptr);
    auto params = NSDictionary::dictionary({ { nsstr("n"), NSNumber::numberWithInt(1) } });
    rt::send(badge, rt::sel("__$$emit:"), nsstr("tap"));
    rt::send(badge, rt::sel("__$$emit::"), nsstr("change"), params);
    rt::send(badge, rt::sel("fireEvent:"), nsstr("plain"));
    rt::send(badge, rt::sel("fireEvent::"), nsstr("full"), params);
    std::string described = params->describe();
    EXPECT_EQ(m_events,
        (std::vector<std::string> {
            "1 tap nil", "1 change " + described, "1 plain nil", "1 full " + described }));
}

} // namespace
