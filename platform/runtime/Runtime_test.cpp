#include "platform/runtime/Declare.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Invocation.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Point2 {
    double x, y;
};
struct Rect2 {
    Point2 origin;
    double width, height;
};

} // namespace

template <> struct rt::StructEncoding<Rect2> {
    static constexpr const char* text = "{CGRect={CGPoint=dd}{CGSize=dd}}";
};

namespace {

class Callback final : public rt::Object {
    RT_CLASS(Callback, rt::Object)
};

class Sample : public rt::Object {
    RT_CLASS(Sample, rt::Object)
public:
    int add(int a, int b) { return a + b; }
    double scale(double value, float factor) { return value * factor; }
    rt::Ref<Callback> echo(rt::Ref<Callback> value) { return value; }
    void runBlock(rt::Ref<rt::Block> block) { m_lastBlockResult = block->call<int>(20); }
    double area(Rect2 rect) { return rect.width * rect.height; }
    Rect2 frame() const { return m_frame; }
    static rt::Ref<Sample> sampleWithCount(rt::Class* cls, long long count)
    {
        auto made = rt::dynamicCast<Sample>(cls->alloc());
        made->m_count = count;
        return made;
    }
    static int answer() { return 42; }
    virtual int virtualAdd(int a, int b) { return a + b; }

    int m_lastBlockResult { 0 };
    long long m_count { 0 };
    rt::Ref<Callback> m_cb;
    rt::Weak<Callback> m_weakCb;
    bool m_hidden { false };
    Rect2 m_frame { { 1, 2 }, 3, 4 };
};

class SubSample final : public Sample {
    RT_CLASS(SubSample, Sample)
public:
    int add(int a, int b) { return a + b + 100; }
};

RT_IMPLEMENT(Callback) { }

RT_IMPLEMENT(Sample)
{
    cls.method<&Sample::add>("add:to:");
    cls.method<&Sample::scale>("scale:by:");
    cls.method<&Sample::echo>("echo:");
    cls.method<&Sample::runBlock>("runBlock:");
    cls.method<&Sample::area>("area:");
    cls.method<&Sample::frame>("frame");
    cls.classMethod<&Sample::sampleWithCount>("sampleWithCount:");
    cls.classMethod<&Sample::answer>("answer");
    cls.field<&Sample::m_cb>("cb", rt::Ownership::Strong);
    cls.field<&Sample::m_weakCb>("weakCb");
    cls.field<&Sample::m_count>("count");
    cls.protocol("SampleProtocol");
}

RT_IMPLEMENT(SubSample)
{
    cls.method<&SubSample::add>("add:to:");
}

// Hands every message it has no method for to whatever `m_target` is at the time.
class Forwarder final : public rt::Object {
    RT_CLASS(Forwarder, rt::Object)
public:
    rt::Id forwardingTarget(rt::SEL) const { return m_target; }
    rt::Id m_target;
};

RT_IMPLEMENT(Forwarder)
{
    cls.method<&Forwarder::forwardingTarget>("forwardingTargetForSelector:");
}

TEST(ClassRuntime, ClassesAreFoundByNameWithTheirChain)
{
    rt::Class* sample = rt::classFromString("Sample");
    ASSERT_EQ(sample, Sample::staticClass());
    EXPECT_EQ(sample->superclass()->name(), "NSObject");
    EXPECT_EQ(sample->superclass()->superclass(), nullptr);
    EXPECT_EQ(rt::classFromString("SubSample")->superclass(), sample);
    EXPECT_EQ(rt::classFromString("NoSuchClass"), nullptr);
    EXPECT_TRUE(rt::isKindOf(rt::make<SubSample>().get(), sample));
    EXPECT_FALSE(rt::isKindOf(rt::make<Sample>().get(), SubSample::staticClass()));
    EXPECT_EQ(rt::classNameOf(rt::make<SubSample>().get()), "SubSample");
}

TEST(ClassRuntime, RespondsToSelectorOnInstancesAndClasses)
{
    auto sample = rt::make<SubSample>();
    EXPECT_TRUE(rt::respondsTo(sample.get(), rt::sel("add:to:")));
    EXPECT_TRUE(rt::respondsTo(sample.get(), rt::sel("scale:by:"))); // inherited
    EXPECT_TRUE(rt::respondsTo(sample.get(), rt::sel("isEqual:"))); // from the root
    EXPECT_FALSE(rt::respondsTo(sample.get(), rt::sel("answer"))); // class side only
    EXPECT_FALSE(rt::respondsTo(sample.get(), rt::sel("nothing:")));
    EXPECT_TRUE(rt::respondsTo(Sample::staticClass(), rt::sel("answer")));
    EXPECT_TRUE(rt::respondsTo(Sample::staticClass(), rt::sel("alloc")));
    EXPECT_FALSE(rt::respondsTo(Sample::staticClass(), rt::sel("add:to:")));
    EXPECT_TRUE(
        rt::send<bool>(Sample::staticClass(), rt::sel("instancesRespondToSelector:"), rt::sel("add:to:")));
    EXPECT_TRUE(rt::send<bool>(sample, rt::sel("respondsToSelector:"), rt::sel("echo:")));
    EXPECT_FALSE(rt::respondsTo(nullptr, rt::sel("add:to:")));
}

TEST(ClassRuntime, SignaturesCarryEncodingsDerivedFromTheCppTypes)
{
    struct Case {
        const char* selector;
        const char* types;
    } cases[] = {
        { "add:to:", "i@:ii" },
        { "scale:by:", "d@:df" },
        { "echo:", "@\"Callback\"@:@\"Callback\"" },
        { "runBlock:", "v@:@?" },
        { "area:", "d@:{CGRect={CGPoint=dd}{CGSize=dd}}" },
        { "frame", "{CGRect={CGPoint=dd}{CGSize=dd}}@:" },
    };
    auto sample = rt::make<Sample>();
    for (const auto& c : cases) {
        auto signature = rt::methodSignatureFor(sample.get(), rt::sel(c.selector));
        ASSERT_TRUE(signature) << c.selector;
        EXPECT_EQ(signature->types(), c.types) << c.selector;
    }
    auto area = rt::methodSignatureFor(sample.get(), rt::sel("area:"));
    EXPECT_EQ(area->numberOfArguments(), 3u);
    EXPECT_EQ(area->argumentType(0), "@");
    EXPECT_EQ(area->argumentType(1), ":");
    EXPECT_EQ(area->argumentLayout(2).size, 32u);
    EXPECT_EQ(rt::methodSignatureFor(rt::make<Sample>().get(), rt::sel("frame"))->returnLength(), 32u);
    EXPECT_EQ(rt::methodSignatureFor(Sample::staticClass(), rt::sel("sampleWithCount:"))->types(),
        "@\"Sample\"@:q");
    EXPECT_FALSE(rt::methodSignatureFor(sample.get(), rt::sel("missing")));
}

TEST(ClassRuntime, GenericInvocationWithEveryKindOfArgument)
{
    auto sample = rt::make<SubSample>();
    auto invoke = [&](const char* selector, auto fill) {
        auto inv = rt::Invocation::withSignature(rt::methodSignatureFor(sample.get(), rt::sel(selector)));
        inv->setTarget(sample);
        inv->setSelector(rt::sel(selector));
        fill(*inv);
        inv->invoke();
        return inv;
    };
    {
        auto inv = invoke("add:to:", [](rt::Invocation& i) {
            i.set(2, 3);
            i.set(3, 4);
        });
        int result = 0;
        inv->getReturnValue(&result);
        EXPECT_EQ(result, 107); // the subclass's override
    }
    {
        auto inv = invoke("scale:by:", [](rt::Invocation& i) {
            i.set(2, 1.5);
            i.set(3, 2.0f);
        });
        double result = 0;
        inv->getReturnValue(&result);
        EXPECT_EQ(result, 3.0);
    }
    {
        auto cb = rt::make<Callback>();
        auto inv = invoke("echo:", [&](rt::Invocation& i) { i.set(2, cb); });
        rt::Object* result = nullptr;
        inv->getReturnValue(&result);
        EXPECT_EQ(result, cb.get());
    }
    {
        auto block = rt::Block::make([](int x) { return x * 2; });
        EXPECT_EQ(block->signature(), "i@?i");
        invoke("runBlock:", [&](rt::Invocation& i) { i.set(2, block); });
        EXPECT_EQ(sample->m_lastBlockResult, 40);
    }
    {
        Rect2 rect { { 0, 0 }, 10, 20 };
        auto inv = invoke("area:", [&](rt::Invocation& i) { i.setArgument(&rect, 2); });
        double result = 0;
        inv->getReturnValue(&result);
        EXPECT_EQ(result, 200.0);
    }
    {
        auto inv = invoke("frame", [](rt::Invocation&) {});
        Rect2 rect {};
        inv->getReturnValue(&rect);
        EXPECT_EQ(rect.origin.y, 2.0);
        EXPECT_EQ(rect.height, 4.0);
    }
}

// A by-name caller keeps one invocation and changes what it calls: each call reaches the method of
// the target it has then, a forwarded call the forwarding target of the moment.
TEST(ClassRuntime, AReusedInvocationFollowsItsTarget)
{
    auto sample = rt::make<Sample>();
    auto sub = rt::make<SubSample>();
    auto forwarder = rt::make<Forwarder>();
    auto inv = rt::Invocation::withSignature(rt::methodSignatureFor(sample.get(), rt::sel("add:to:")));
    inv->setSelector(rt::sel("add:to:"));
    inv->set(2, 3);
    inv->set(3, 4);
    auto answer = [&](rt::Id target) {
        inv->setTarget(std::move(target));
        inv->invoke();
        int result = 0;
        inv->getReturnValue(&result);
        return result;
    };
    forwarder->m_target = sample;
    struct Step {
        rt::Id target;
        rt::Id forwardTo;
        int expected;
    };
    for (const Step& step :
        { Step { sample, nullptr, 7 }, Step { sub, nullptr, 107 }, Step { forwarder, sample, 7 },
            Step { forwarder, sub, 107 }, Step { sample, nullptr, 7 }, Step { forwarder, sub, 107 } }) {
        if (step.forwardTo)
            forwarder->m_target = step.forwardTo;
        EXPECT_EQ(answer(step.target), step.expected) << rt::classNameOf(step.target.get());
    }
    EXPECT_EQ(answer(nullptr), 0);

    // Indexes 0 and 1 are the target and the selector.
    rt::Object* target = sub.get();
    rt::SEL selector = rt::sel("add:to:");
    inv->setArgument(&target, 0);
    inv->setArgument(&selector, 1);
    inv->invoke();
    int result = 0;
    inv->getReturnValue(&result);
    EXPECT_EQ(result, 107);
    EXPECT_EQ(inv->target().get(), sub.get());
    int second = 0;
    inv->getArgument(&second, 3);
    EXPECT_EQ(second, 4);
    EXPECT_THROW(inv->setArgument(&second, 4), rt::Exception);
    EXPECT_THROW(inv->getArgument(&second, 4), rt::Exception);
}

TEST(ClassRuntime, ClassMethodsReceiveTheReceivingClass)
{
    auto made = rt::send<rt::Ref<Sample>>(SubSample::staticClass(), rt::sel("sampleWithCount:"), 7LL);
    ASSERT_TRUE(made);
    EXPECT_EQ(rt::classNameOf(made.get()), "SubSample");
    EXPECT_EQ(made->m_count, 7);
    EXPECT_EQ(rt::send<int>(Sample::staticClass(), rt::sel("answer")), 42);
    auto viaNew = rt::send<rt::Id>(Sample::staticClass(), rt::sel("new"));
    EXPECT_EQ(rt::classNameOf(viaNew.get()), "Sample");
    EXPECT_EQ(rt::send<rt::Class*>(viaNew, rt::sel("class")), Sample::staticClass());
}

TEST(ClassRuntime, UnrecognisedSelectorsAndBadCallsRaiseCatchably)
{
    auto sample = rt::make<Sample>();
    try {
        rt::send(sample, rt::sel("noSuchThing:"), 1);
        FAIL();
    } catch (const rt::Exception& e) {
        EXPECT_EQ(e.name(), "NSInvalidArgumentException");
        EXPECT_NE(e.reason().find("-[Sample noSuchThing:]: unrecognized selector sent to instance 0x"),
            std::string::npos);
    }
    EXPECT_THROW(
        rt::send<int>(sample, rt::sel("add:to:"), 1.0, 2), rt::Exception); // double where int expected
    EXPECT_THROW(rt::send<int>(sample, rt::sel("add:to:"), 1), rt::Exception); // too few
    // A message to nothing answers zero and does nothing.
    EXPECT_EQ(rt::send<int>(rt::Ref<Sample>(), rt::sel("add:to:"), 1, 2), 0);
    // An invocation whose signature does not fit the method it reaches raises instead of misreading.
    auto inv = rt::Invocation::withSignature(rt::MethodSignature::fromTypes("i@:dd"));
    inv->setTarget(sample);
    inv->setSelector(rt::sel("add:to:"));
    EXPECT_THROW(inv->invoke(), rt::Exception);
}

TEST(ClassRuntime, PropertiesHaveAttributeTextsAndTypedAccessors)
{
    auto props = Sample::staticClass()->properties();
    ASSERT_EQ(props.size(), 3u);
    EXPECT_EQ(props[0]->attributes(), "T@\"Callback\",&,N,V_cb");
    EXPECT_EQ(props[1]->attributes(), "T@\"Callback\",W,N,V_weakCb");
    EXPECT_EQ(props[2]->attributes(), "Tq,N,V_count");
    EXPECT_EQ(SubSample::staticClass()->properties().size(), 0u);
    EXPECT_EQ(SubSample::staticClass()->property("count"), props[2]);

    auto sample = rt::make<Sample>();
    auto cb = rt::make<Callback>();
    rt::send(sample, rt::sel("setCb:"), cb);
    EXPECT_EQ(sample->m_cb, cb);
    EXPECT_EQ(rt::send<rt::Ref<Callback>>(sample, rt::sel("cb")), cb);
    rt::send(sample, props[2]->setter(), 9LL);
    EXPECT_EQ(rt::send<long long>(sample, props[2]->getter()), 9);
}

TEST(ClassRuntime, WeakReferencesClearWhenTheObjectDies)
{
    rt::Weak<Callback> weak;
    auto sample = rt::make<Sample>();
    {
        auto cb = rt::make<Callback>();
        weak = cb;
        rt::send(sample, rt::sel("setWeakCb:"), cb);
        EXPECT_EQ(weak.lock(), cb);
        EXPECT_EQ(rt::send<rt::Ref<Callback>>(sample, rt::sel("weakCb")), cb);
    }
    EXPECT_FALSE(weak.lock());
    EXPECT_FALSE(rt::send<rt::Ref<Callback>>(sample, rt::sel("weakCb")));
}

TEST(ClassRuntime, WeakReferencesRaceWithTheLastRelease)
{
    for (int round = 0; round < 200; ++round) {
        auto cb = rt::make<Callback>();
        rt::Weak<Callback> weak(cb);
        std::thread reader([&] {
            for (int i = 0; i < 50; ++i) {
                if (auto strong = weak.lock()) {
                    EXPECT_EQ(rt::classNameOf(strong.get()), "Callback");
                }
            }
        });
        cb = nullptr;
        reader.join();
        EXPECT_FALSE(weak.lock());
    }
}

namespace {
std::atomic<int> g_sharedAlive { 0 };

class Shared final : public rt::Object {
public:
    Shared() { ++g_sharedAlive; }
    ~Shared() override
    {
        // What the other thread wrote before it let go must be seen here, where the object is freed.
        EXPECT_EQ(m_written, 7);
        --g_sharedAlive;
    }
    int m_written { 0 };
};
} // namespace

// Two threads hold each object and let go in either order; the last one frees it without any
// other reference left (the uncounted last release), and every object is freed exactly once.
TEST(ClassRuntime, TheLastReleaseOnEitherThreadFreesOnceAndSeesTheOthersWrites)
{
    constexpr int kObjects = 4000;
    std::vector<rt::Ref<Shared>> handed(kObjects);
    std::vector<rt::Ref<Shared>> kept(kObjects);
    for (int i = 0; i < kObjects; ++i) {
        kept[i] = rt::make<Shared>();
        handed[i] = kept[i];
    }
    std::atomic<int> next { 0 };
    std::thread other([&] {
        for (int i = 0; i < kObjects; ++i) {
            handed[i]->m_written = 7;
            handed[i] = nullptr;
            next.store(i + 1, std::memory_order_release);
        }
    });
    // Odd objects are let go here at once (often while the other thread still holds them), even
    // ones only after the other thread has let go, so the last release falls on both threads.
    for (int i = 0; i < kObjects; i += 2) {
        kept[i + 1] = nullptr;
        while (next.load(std::memory_order_acquire) <= i)
            std::this_thread::yield();
        kept[i] = nullptr;
    }
    other.join();
    EXPECT_EQ(g_sharedAlive.load(), 0);
}

TEST(ClassRuntime, PermanentObjectsAreNeverCountedNorFreed)
{
    // Kept where the leak checker sees it: a permanent object is never freed.
    static Callback* const shared = [] {
        auto* made = new Callback;
        made->makePermanent();
        return made;
    }();
    uint32_t count = shared->retainCount();
    rt::Weak<Callback> weak(shared);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                rt::Ref<Callback> copy(shared);
                rt::Ref<Callback> again = copy;
                EXPECT_TRUE(weak.lock());
            }
        });
    for (auto& thread : threads)
        thread.join();
    // More releases than references: still alive (the sanitizer would see a free), still uncounted.
    for (int i = 0; i < 3; ++i)
        shared->release();
    EXPECT_TRUE(shared->isPermanent());
    EXPECT_EQ(shared->retainCount(), count);
    EXPECT_EQ(weak.lock().get(), shared);
    EXPECT_EQ(rt::classNameOf(shared), "Callback");
}

TEST(ClassRuntime, ProtocolsAndMethodsAddedAtRunTime)
{
    rt::Protocol* sampleProtocol = rt::Protocol::lookup("SampleProtocol");
    ASSERT_TRUE(sampleProtocol);
    EXPECT_TRUE(SubSample::staticClass()->conformsTo(sampleProtocol));
    EXPECT_TRUE(rt::send<bool>(rt::make<SubSample>(), rt::sel("conformsToProtocol:"), sampleProtocol));

    rt::Protocol* later = rt::Protocol::named("AddedLater");
    later->addMethod({ rt::sel("shout:"), "i@:i", true, true });
    EXPECT_FALSE(Sample::staticClass()->conformsTo(later));
    Sample::staticClass()->addProtocol(later);
    EXPECT_TRUE(SubSample::staticClass()->conformsTo(later));

    auto sample = rt::make<SubSample>();
    EXPECT_FALSE(rt::respondsTo(sample.get(), rt::sel("shout:")));
    bool added = Sample::staticClass()->addMethod(
        std::make_unique<rt::Method>(rt::sel("shout:"), later->methodFor(rt::sel("shout:"), true)->types,
            [](rt::Object*, rt::SEL, void* const* args, void* ret) {
                *static_cast<int*>(ret) = *static_cast<int*>(args[0]) * 10;
            }));
    EXPECT_TRUE(added);
    EXPECT_TRUE(rt::respondsTo(sample.get(), rt::sel("shout:")));
    EXPECT_EQ(rt::send<int>(sample, rt::sel("shout:"), 4), 40);
}

TEST(ClassRuntime, RuntimeMadeSubclassesAllocateThroughTheirCppAncestor)
{
    rt::Class* dynamic = rt::Class::create("DynamicSample", Sample::staticClass(), nullptr);
    ASSERT_TRUE(dynamic);
    EXPECT_FALSE(rt::Class::create("DynamicSample", Sample::staticClass(), nullptr));
    auto made = dynamic->alloc();
    EXPECT_EQ(rt::classNameOf(made.get()), "DynamicSample");
    EXPECT_EQ(rt::send<int>(made, rt::sel("add:to:"), 1, 2), 3);
    EXPECT_TRUE(rt::send<bool>(made, rt::sel("isKindOfClass:"), Sample::staticClass()));
}

TEST(ClassRuntime, MonitorIsRecursivePerObject)
{
    auto sample = rt::make<Sample>();
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 1000; ++i) {
            rt::Synchronized outer(sample.get());
            rt::Synchronized inner(sample.get());
            ++counter;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 2000);
}

TEST(TypeEncodings, LayoutsOfEncodingTexts)
{
    struct Case {
        const char* type;
        uint32_t size;
    } cases[] = {
        { "c", 1 },
        { "s", 2 },
        { "i", 4 },
        { "q", 8 },
        { "f", 4 },
        { "d", 8 },
        { "@", 8 },
        { "@\"NSString\"", 8 },
        { "@?", 8 },
        { "{CGPoint=dd}", 16 },
        { "{_NSRange=QQ}", 16 },
        { "{X=ci}", 8 },
        { "[4i]", 16 },
        { "r*", 8 },
        { "^{CGPoint=dd}", 8 },
    };
    for (const auto& c : cases) {
        auto layout = rt::encoding::layoutOf(c.type);
        ASSERT_TRUE(layout) << c.type;
        EXPECT_EQ(layout->size, c.size) << c.type;
    }
    for (const char* bad : { "", "{CGPoint=dd", "@\"Open", "[4", "z", "ii" })
        EXPECT_FALSE(rt::encoding::layoutOf(bad)) << bad;
    EXPECT_EQ(rt::encoding::className("@\"NSArray\""), "NSArray");
    EXPECT_EQ(rt::encoding::className("@"), "");
    std::string_view ret;
    std::vector<std::string_view> args;
    ASSERT_TRUE(rt::encoding::splitMethodTypes("v24@0:8@?16", ret, args));
    EXPECT_EQ(ret, "v");
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[2], "@?");
}

} // namespace

namespace {

std::vector<std::string>* g_deallocLog = nullptr;

// A base whose teardown reaches its subclass's override, which a destructor could not.
class DeallocBase : public rt::Object {
public:
    virtual std::string name() const { return "base"; }
    ~DeallocBase() override { g_deallocLog->push_back("~base"); }

protected:
    void dealloc() override
    {
        // A reference taken and dropped while tearing down neither frees twice nor revives.
        rt::Ref<DeallocBase> self(this);
        self = nullptr;
        // A registry holding raw pointers (the web views' list) must not revive it either.
        if (tryRetainIfAlive())
            g_deallocLog->push_back("revived");
        g_deallocLog->push_back("dealloc " + name());
    }
};

class DeallocDerived final : public DeallocBase {
public:
    std::string name() const override { return "derived"; }
    ~DeallocDerived() override { g_deallocLog->push_back("~derived"); }
};

TEST(RuntimeObject, DeallocRunsOnceBeforeTheDestructorsWithTheObjectWhole)
{
    std::vector<std::string> log;
    g_deallocLog = &log;
    auto object = rt::make<DeallocDerived>();
    rt::Weak<DeallocDerived> weak(object);
    object = nullptr;
    EXPECT_EQ(log, (std::vector<std::string> { "dealloc derived", "~derived", "~base" }));
    EXPECT_FALSE(weak.lock());
    g_deallocLog = nullptr;
}

} // namespace

namespace {

// Objects listed by plain pointer in a registry that revives them under its own lock, as the web
// views' list does; each unlists itself when destroyed.
std::mutex g_listedLock;
std::vector<class Listed*> g_listed;

class Listed final : public rt::Object {
public:
    static rt::Ref<Listed> make()
    {
        auto made = rt::make<Listed>();
        made->allowRevival();
        std::lock_guard guard(g_listedLock);
        g_listed.push_back(made.get());
        return made;
    }
    ~Listed() override
    {
        std::lock_guard guard(g_listedLock);
        std::erase(g_listed, this);
        m_mark = 0;
    }
    int mark() const { return m_mark; }

private:
    int m_mark { 42 };
};

} // namespace

// Threads drop the only references of listed objects while a reader revives what is listed: a
// revived object lives until the reader lets it go, one already going is never revived, and
// every object is destroyed once.
TEST(RuntimeObject, RevivalFromARegistryRacesTheLastRelease)
{
    std::atomic<int> makersLeft { 2 };
    auto maker = [&] {
        for (int i = 0; i < 3000; ++i)
            (void)Listed::make();
        --makersLeft;
    };
    std::thread first(maker);
    std::thread second(maker);
    bool allWhole = true;
    while (makersLeft.load() > 0) {
        std::vector<rt::Ref<Listed>> held;
        {
            std::lock_guard guard(g_listedLock);
            for (auto* listed : g_listed) {
                if (listed->tryRetainIfAlive())
                    held.emplace_back(listed, rt::Adopt::Yes);
            }
        }
        for (auto& listed : held)
            allWhole = allWhole && listed->mark() == 42;
    }
    first.join();
    second.join();
    EXPECT_TRUE(allWhole);
    std::lock_guard guard(g_listedLock);
    EXPECT_TRUE(g_listed.empty());
}
