#include "platform/javascriptcore/JSContext.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Exception.h"

#include <gtest/gtest.h>

namespace {

// A class as a module would export one: an initialiser taking a script value, a property, a method
// with scalars and a class method.
class ExportedCounter final : public rt::Object {
    RT_CLASS(ExportedCounter, rt::Object)
public:
    rt::Ref<ExportedCounter> initWithSeed(rt::Ref<JSValue> seed)
    {
        m_seed = std::move(seed);
        m_count = m_seed ? static_cast<int>(m_seed->toDouble()) : 0;
        return rt::Ref<ExportedCounter>(this);
    }
    rt::Ref<JSValue> seed() const { return m_seed; }
    void setSeed(rt::Ref<JSValue> seed) { m_seed = std::move(seed); }
    int count() const { return m_count; }
    double addTimes(int amount, double times)
    {
        m_count += static_cast<int>(amount * times);
        return m_count;
    }
    rt::Id echo(rt::Id value) { return value; }
    static long twice(long value) { return value * 2; }
    bool hidden() const { return true; }

private:
    rt::Ref<JSValue> m_seed;
    int m_count { 0 };
};

RT_IMPLEMENT(ExportedCounter)
{
    cls.method<&ExportedCounter::initWithSeed>("initWithSeed:");
    cls.property<&ExportedCounter::seed, &ExportedCounter::setSeed>("seed", rt::Ownership::Strong);
    cls.method<&ExportedCounter::count>("count");
    cls.method<&ExportedCounter::addTimes>("add:times:");
    cls.method<&ExportedCounter::echo>("echo:");
    cls.method<&ExportedCounter::hidden>("hidden");
    cls.classMethod<&ExportedCounter::twice>("twice:");
    rt::Protocol* exports = rt::Protocol::named("ExportedCounterExports");
    exports->addProtocol(rt::Protocol::named("JSExport"));
    for (const char* selector : { "initWithSeed:", "seed", "setSeed:", "count", "add:times:", "echo:" })
        exports->addMethod({ rt::sel(selector), cls.cls()->lookup(rt::sel(selector))->types(), true, true });
    exports->addMethod(
        { rt::sel("twice:"), cls.cls()->metaClass()->lookup(rt::sel("twice:"))->types(), true, false });
    cls.protocol("ExportedCounterExports");
}

std::string run(JSContext& context, const char* script)
{
    auto value = context.evaluateScript(nsstr(script).get());
    if (auto failure = context.exception())
        return "threw " + failure->describe();
    auto text = value->toString();
    return text ? text->utf8() : "";
}

// Native objects that hold script values hold their context: the script lets go of them (every
// global here) and a collection runs before the context can go.
void letGo(JSContext& context)
{
    run(context, "Object.keys(globalThis).forEach(k => { try { globalThis[k] = undefined; } catch (e) {} })");
    context.context().garbageCollect();
    run(context, "0");
}

TEST(JSExport, ScriptsConstructExportedClassesAndReachTheirMembers)
{
    auto context = rt::make<JSContext>();
    EXPECT_TRUE(JSContext::takesJSExport(ExportedCounter::staticClass()));
    EXPECT_FALSE(JSContext::takesJSExport(NSString::staticClass()));
    context->setObjectForKeyedSubscript(ExportedCounter::staticClass(), nsstr("ExportedCounter").get());
    const std::pair<const char*, const char*> cases[] = {
        { "var c = new ExportedCounter(3); c.count()", "3" },
        { "c.addTimes(2, 1.5)", "6" },
        { "c instanceof ExportedCounter", "true" },
        { "var o = {}; c.seed = o; c.seed === o", "true" },
        { "c.echo('text') + typeof c.echo(4)", "textnumber" },
        { "JSON.stringify(c.echo({a: [1, null]}))", R"({"a":[1,null]})" },
        { "c.echo(c) === undefined ? 'lost' : c.echo(c).count()", "6" },
        { "ExportedCounter.twice(21)", "42" },
        { "typeof c.hidden", "undefined" },
        { "ExportedCounter.name", "ExportedCounter" },
        { "ExportedCounter.prototype.count.call({})", "threw TypeError: not a native object" },
    };
    for (const auto& [script, expected] : cases)
        EXPECT_EQ(run(*context, script), expected) << script;
    letGo(*context);
}

TEST(JSExport, TheScriptObjectIsTheNativeObject)
{
    auto context = rt::make<JSContext>();
    context->setObjectForKeyedSubscript(ExportedCounter::staticClass(), nsstr("ExportedCounter").get());
    auto made
        = context->evaluateScript(nsstr("({ counter: new ExportedCounter(5), list: [1, 'a', null] })").get());
    auto object = made->toObject();
    auto* dictionary = dynamic_cast<NSDictionary*>(object.get());
    ASSERT_TRUE(dictionary);
    auto* counter = dynamic_cast<ExportedCounter*>(dictionary->objectForKey("counter").get());
    ASSERT_TRUE(counter);
    EXPECT_EQ(counter->count(), 5);
    ASSERT_TRUE(counter->seed());
    EXPECT_EQ(counter->seed()->toDouble(), 5);
    auto* list = dynamic_cast<NSArray*>(dictionary->objectForKey("list").get());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->describe(),
        NSArray::array({ NSNumber::numberWithInt(1), nsstr("a"), rt::Id(NSNull::null()) })->describe());

    // A native instance handed to the script arrives as an object of the script class.
    auto native = rt::make<ExportedCounter>();
    native->initWithSeed(nullptr);
    context->setObjectForKeyedSubscript(native.get(), nsstr("n").get());
    EXPECT_EQ(run(*context, "n.addTimes(1, 4) + (n instanceof ExportedCounter ? ' typed' : '')"), "4 typed");
    EXPECT_EQ(native->count(), 4);

    // The counter made by the script holds its seed, and so the context, until it is collected.
    made = nullptr;
    object = nullptr;
    letGo(*context);
}

TEST(JSExport, ACollectedScriptObjectLetsGoOfItsNativeObject)
{
    rt::Weak<ExportedCounter> weak;
    {
        auto context = rt::make<JSContext>();
        context->setObjectForKeyedSubscript(ExportedCounter::staticClass(), nsstr("ExportedCounter").get());
        auto native = rt::make<ExportedCounter>();
        native->initWithSeed(nullptr);
        weak = native;
        context->setObjectForKeyedSubscript(native.get(), nsstr("n").get());
        native = nullptr;
        EXPECT_TRUE(weak.lock());
        run(*context, "n = undefined");
        context->context().garbageCollect();
        run(*context, "0");
        EXPECT_FALSE(weak.lock());
    }
}

} // namespace
