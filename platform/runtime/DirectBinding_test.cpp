// Members bound as they are: each case registers a member (or a class-level function) without a
// forwarding function, and checks both the encoding callers see and what a by-name call answers.
#include "platform/runtime/Declare.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Invocation.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

enum class Mood : short { Calm = 1, Cross = 2 };

struct Span {
    double from, to;
};

} // namespace

template <> struct rt::StructEncoding<Span> {
    static constexpr const char* text = "{Span=dd}";
};

namespace {

class Tag final : public rt::Object {
    RT_CLASS(Tag, rt::Object)
};

// A plain base that is no runtime object: its members are reached through the bound class.
struct Tally {
    int m_bumps { 0 };
    int bump(int by) { return m_bumps += by; }
};

class Base : public rt::Object {
    RT_CLASS(Base, rt::Object)
public:
    int baseValue() const noexcept { return 7; }
};

class Direct final : public Base, public Tally {
    RT_CLASS(Direct, Base)
public:
    rt::Ref<Tag> keep(rt::Ref<Tag> tag)
    {
        m_tag = std::move(tag);
        return m_tag;
    }
    bool holds(const rt::Ref<Tag>& tag) const { return tag && m_tag == tag; }
    // Borrowed: what the caller's reference count is while the call runs.
    unsigned countWhileBorrowed(const Tag* tag) const { return tag ? tag->retainCount() : 0; }
    Tag* kept() const { return m_tag.get(); }
    std::optional<rt::Ref<Tag>> maybeKept(bool some) const
    {
        if (!some)
            return std::nullopt;
        return m_tag;
    }
    bool isNothing(std::optional<rt::Ref<Tag>> tag) const { return !tag.has_value(); }
    char16_t nextUnit(char16_t unit) const { return static_cast<char16_t>(unit + 1); }
    long long twice(long long value) const { return value * 2; }
    unsigned short low(unsigned short value) const { return value & 0xff; }
    float half(float value) const { return value / 2; }
    double scaled(double value, int by) const { return value * by; }
    bool negated(bool value) const noexcept { return !value; }
    unsigned long long wide(unsigned long long value) const { return value + 1; }
    Span widened(Span span, double by) const { return { span.from - by, span.to + by }; }
    Mood flipped(Mood mood) const { return mood == Mood::Calm ? Mood::Cross : Mood::Calm; }
    int runBlock(const rt::Ref<rt::Block>& block) const { return block ? block->call<int>(3) : -1; }
    rt::Ref<rt::Block> adder(int base) const
    {
        return rt::Block::make([base](int value) { return base + value; });
    }
    int pick(int value) const { return value + 1; }
    double pick(double value) const { return value * 10; }
    static int sum(int a, int b) { return a + b; }
    static int sum(int a, int b, int c) { return a + b + c; }
    static rt::Ref<Direct> made(rt::Class* cls, long long seed)
    {
        auto out = rt::dynamicCast<Direct>(cls->alloc());
        out->m_seed = seed;
        return out;
    }
    long long seed() const { return m_seed; }

private:
    rt::Ref<Tag> m_tag;
    long long m_seed { 0 };
};

// A function with real work beside the class, taking the receiver first.
int seedPlus(const Direct* self, int extra)
{
    return static_cast<int>(self->seed()) + extra;
}

RT_IMPLEMENT(Tag) { }
RT_IMPLEMENT(Base) { }

RT_IMPLEMENT(Direct)
{
    cls.method<&Direct::keep>("keep:")
        .method<&Direct::holds>("holds:")
        .method<&Direct::countWhileBorrowed>("countWhileBorrowed:")
        .method<&Direct::kept>("kept")
        .method<&Direct::maybeKept>("maybeKept:")
        .method<&Direct::isNothing>("isNothing:")
        .method<&Direct::nextUnit>("nextUnit:")
        .method<&Direct::twice>("twice:")
        .method<&Direct::low>("low:")
        .method<&Direct::half>("half:")
        .method<&Direct::scaled>("scaled:by:")
        .method<&Direct::negated>("negated:")
        .method<&Direct::wide>("wide:")
        .method<&Direct::widened>("widened:by:")
        .method<&Direct::flipped>("flipped:")
        .method<&Direct::runBlock>("runBlock:")
        .method<&Direct::adder>("adder:")
        .method<rt::overload<int(int) const>(&Direct::pick)>("pickInt:")
        .method<rt::overload<double(double) const>(&Direct::pick)>("pickDouble:")
        .method<&Direct::baseValue>("baseValue")
        .method<&Direct::bump>("bump:")
        .method<&Direct::seed>("seed")
        .method<&seedPlus>("seedPlus:");
    cls.classMethod<rt::overload<int(int, int)>(&Direct::sum)>("sum:with:")
        .classMethod<rt::overload<int(int, int, int)>(&Direct::sum)>("sum:with:and:")
        .classMethod<&Direct::made>("madeWithSeed:");
}

struct Case {
    const char* selector;
    const char* types;
    // Sends the selector to a fresh receiver and checks the answer.
    std::function<void(const rt::Ref<Direct>&)> check;
};

TEST(DirectBinding, MembersOfEveryKindAnswerByName)
{
    auto tag = rt::make<Tag>();
    const Case cases[] = {
        { "keep:", "@\"Tag\"@:@\"Tag\"",
            [&](const rt::Ref<Direct>& d) {
                EXPECT_EQ(rt::send<rt::Ref<Tag>>(d, rt::sel("keep:"), tag), tag);
            } },
        { "holds:", "B@:@\"Tag\"",
            [&](const rt::Ref<Direct>& d) {
                EXPECT_FALSE(rt::send<bool>(d, rt::sel("holds:"), tag));
                d->keep(tag);
                EXPECT_TRUE(rt::send<bool>(d, rt::sel("holds:"), tag));
            } },
        { "countWhileBorrowed:", "I@:@\"Tag\"",
            [&](const rt::Ref<Direct>& d) {
                unsigned before = tag->retainCount();
                EXPECT_EQ(rt::send<unsigned>(d, rt::sel("countWhileBorrowed:"), tag.get()), before);
            } },
        { "kept", "@\"Tag\"@:",
            [&](const rt::Ref<Direct>& d) {
                EXPECT_EQ(rt::send<rt::Ref<Tag>>(d, rt::sel("kept")), nullptr);
                d->keep(tag);
                unsigned before = tag->retainCount();
                EXPECT_EQ(rt::send<rt::Ref<Tag>>(d, rt::sel("kept")), tag);
                EXPECT_EQ(
                    tag->retainCount(), before); // the raw result's reference went to the caller and back
            } },
        { "maybeKept:", "@\"Tag\"@:B",
            [&](const rt::Ref<Direct>& d) {
                d->keep(tag);
                EXPECT_EQ(rt::send<rt::Ref<Tag>>(d, rt::sel("maybeKept:"), true), tag);
                EXPECT_EQ(rt::send<rt::Ref<Tag>>(d, rt::sel("maybeKept:"), false), nullptr);
            } },
        { "isNothing:", "B@:@\"Tag\"",
            [&](const rt::Ref<Direct>& d) {
                EXPECT_TRUE(rt::send<bool>(d, rt::sel("isNothing:"), rt::Ref<Tag>()));
                EXPECT_FALSE(rt::send<bool>(d, rt::sel("isNothing:"), tag));
            } },
        { "nextUnit:", "S@:S",
            [](const rt::Ref<Direct>& d) {
                EXPECT_EQ(rt::send<char16_t>(d, rt::sel("nextUnit:"), u'a'), u'b');
            } },
        { "twice:", "q@:q",
            [](const rt::Ref<Direct>& d) {
                EXPECT_EQ(rt::send<long long>(d, rt::sel("twice:"), -(1LL << 40)), -(1LL << 41));
            } },
        { "low:", "S@:S",
            [](const rt::Ref<Direct>& d) {
                EXPECT_EQ(
                    rt::send<unsigned short>(d, rt::sel("low:"), static_cast<unsigned short>(0x1234)), 0x34);
            } },
        { "half:", "f@:f",
            [](const rt::Ref<Direct>& d) { EXPECT_EQ(rt::send<float>(d, rt::sel("half:"), 3.0f), 1.5f); } },
        { "scaled:by:", "d@:di",
            [](const rt::Ref<Direct>& d) {
                EXPECT_EQ(rt::send<double>(d, rt::sel("scaled:by:"), 0.25, 3), 0.75);
            } },
        { "negated:", "B@:B",
            [](const rt::Ref<Direct>& d) { EXPECT_TRUE(rt::send<bool>(d, rt::sel("negated:"), false)); } },
        { "wide:", "Q@:Q",
            [](const rt::Ref<Direct>& d) {
                EXPECT_EQ(rt::send<unsigned long long>(d, rt::sel("wide:"), 0xfffffffffffffffeULL),
                    0xffffffffffffffffULL);
            } },
        { "widened:by:", "{Span=dd}@:{Span=dd}d",
            [](const rt::Ref<Direct>& d) {
                Span out = rt::send<Span>(d, rt::sel("widened:by:"), Span { 1, 2 }, 0.5);
                EXPECT_EQ(out.from, 0.5);
                EXPECT_EQ(out.to, 2.5);
            } },
        { "flipped:", "s@:s",
            [](const rt::Ref<Direct>& d) {
                EXPECT_EQ(rt::send<Mood>(d, rt::sel("flipped:"), Mood::Calm), Mood::Cross);
            } },
        { "runBlock:", "i@:@?",
            [](const rt::Ref<Direct>& d) {
                auto block = rt::Block::make([](int value) { return value * 11; });
                EXPECT_EQ(rt::send<int>(d, rt::sel("runBlock:"), block), 33);
                EXPECT_EQ(rt::send<int>(d, rt::sel("runBlock:"), rt::Ref<rt::Block>()), -1);
            } },
        { "adder:", "@?@:i",
            [](const rt::Ref<Direct>& d) {
                auto block = rt::send<rt::Ref<rt::Block>>(d, rt::sel("adder:"), 40);
                ASSERT_TRUE(block);
                EXPECT_EQ(block->call<int>(2), 42);
            } },
        { "pickInt:", "i@:i",
            [](const rt::Ref<Direct>& d) { EXPECT_EQ(rt::send<int>(d, rt::sel("pickInt:"), 4), 5); } },
        { "pickDouble:", "d@:d",
            [](const rt::Ref<Direct>& d) {
                EXPECT_EQ(rt::send<double>(d, rt::sel("pickDouble:"), 0.5), 5.0);
            } },
        { "baseValue",
            "i@:", [](const rt::Ref<Direct>& d) { EXPECT_EQ(rt::send<int>(d, rt::sel("baseValue")), 7); } },
        { "bump:", "i@:i",
            [](const rt::Ref<Direct>& d) {
                EXPECT_EQ(rt::send<int>(d, rt::sel("bump:"), 2), 2);
                EXPECT_EQ(rt::send<int>(d, rt::sel("bump:"), 3), 5);
                EXPECT_EQ(d->m_bumps, 5);
            } },
        { "seedPlus:", "i@:i",
            [](const rt::Ref<Direct>& d) { EXPECT_EQ(rt::send<int>(d, rt::sel("seedPlus:"), 5), 5); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        auto direct = rt::make<Direct>();
        auto signature = rt::methodSignatureFor(direct.get(), rt::sel(c.selector));
        ASSERT_TRUE(signature);
        EXPECT_EQ(signature->types(), c.types);
        c.check(direct);
    }
}

TEST(DirectBinding, ClassLevelFunctionsBindWithoutTheMetaclass)
{
    const Case cases[] = {
        { "sum:with:", "i@:ii",
            [](const rt::Ref<Direct>&) {
                EXPECT_EQ(rt::send<int>(Direct::staticClass(), rt::sel("sum:with:"), 2, 3), 5);
            } },
        { "sum:with:and:", "i@:iii",
            [](const rt::Ref<Direct>&) {
                EXPECT_EQ(rt::send<int>(Direct::staticClass(), rt::sel("sum:with:and:"), 2, 3, 4), 9);
            } },
        { "madeWithSeed:", "@\"Direct\"@:q",
            [](const rt::Ref<Direct>&) {
                auto made = rt::send<rt::Ref<Direct>>(Direct::staticClass(), rt::sel("madeWithSeed:"), 12LL);
                ASSERT_TRUE(made);
                EXPECT_EQ(made->seed(), 12);
                EXPECT_EQ(rt::send<int>(made, rt::sel("seedPlus:"), 1), 13);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        EXPECT_FALSE(rt::respondsTo(rt::make<Direct>().get(), rt::sel(c.selector)));
        auto signature = rt::methodSignatureFor(Direct::staticClass(), rt::sel(c.selector));
        ASSERT_TRUE(signature);
        EXPECT_EQ(signature->types(), c.types);
        c.check(nullptr);
    }
}

// A result read back as a value (here an optional) leaves the callee's reference behind, never leaks it.
TEST(DirectBinding, ValueResultsReleaseTheReturnedObject)
{
    auto direct = rt::make<Direct>();
    auto tag = rt::make<Tag>();
    direct->keep(tag);
    unsigned before = tag->retainCount();
    for (int i = 0; i < 3; ++i) {
        auto answer = rt::send<std::optional<rt::Ref<Tag>>>(direct, rt::sel("maybeKept:"), true);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, tag);
    }
    EXPECT_EQ(tag->retainCount(), before);
    EXPECT_FALSE(rt::send<std::optional<rt::Ref<Tag>>>(direct, rt::sel("maybeKept:"), false).has_value());
}

// A by-name invocation reaches a direct member with its arguments as the invocation holds them.
TEST(DirectBinding, InvocationsReachDirectMembers)
{
    auto direct = rt::make<Direct>();
    auto invocation
        = rt::Invocation::withSignature(rt::methodSignatureFor(direct.get(), rt::sel("widened:by:")));
    invocation->setTarget(direct);
    invocation->setSelector(rt::sel("widened:by:"));
    Span span { 10, 20 };
    double by = 1;
    invocation->setArgument(&span, 2);
    invocation->setArgument(&by, 3);
    invocation->invoke();
    Span out {};
    invocation->getReturnValue(&out);
    EXPECT_EQ(out.from, 9);
    EXPECT_EQ(out.to, 21);
}

} // namespace
