#include "platform/base/KeyValueObserving.h"

#include "platform/base/KeyValueCoding.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A model whose setter announces its change, as a class does for observable properties.
class KvoModel final : public rt::Object {
    RT_CLASS(KvoModel, rt::Object)
public:
    long level() const { return m_level; }
    void setLevel(long level)
    {
        KeyValueChangeScope change(this, "level");
        m_level = level;
    }
    rt::Ref<NSString> name() const { return m_name; }
    void setName(rt::Ref<NSString> name) { m_name = std::move(name); } // announced only through KVC
    rt::Ref<KvoModel> child() const { return m_child; }
    void setChild(rt::Ref<KvoModel> child)
    {
        KeyValueChangeScope change(this, "child");
        m_child = std::move(child);
    }

private:
    long m_level { 0 };
    rt::Ref<NSString> m_name;
    rt::Ref<KvoModel> m_child;
};

// A model whose setters announce nothing themselves: what observers hear comes from the property
// declarations.
class KvoPlain final : public rt::Object {
    RT_CLASS(KvoPlain, rt::Object)
public:
    long count() const { return m_count; }
    void setCount(long count) { m_count = count; }
    long m_count { 0 };
    rt::Ref<NSString> m_label;
};

// Writes every notice it hears as one line.
class KvoListener final : public rt::Object {
    RT_CLASS(KvoListener, rt::Object)
public:
    void observe(NSString* keyPath, rt::Object*, NSDictionary* change, void* context)
    {
        std::string line = keyPath->utf8() + " ctx=" + std::to_string(reinterpret_cast<uintptr_t>(context));
        for (auto key : { "new", "old", "notificationIsPrior" }) {
            if (auto value = change->objectForKey(key))
                line += std::string(" ") + key + "=" + value->describe();
        }
        log.push_back(line);
    }
    std::vector<std::string> log;
};

RT_IMPLEMENT(KvoModel)
{
    cls.property<&KvoModel::level, &KvoModel::setLevel>("level");
    cls.property<&KvoModel::name, &KvoModel::setName>("name", rt::Ownership::Copy);
    cls.property<&KvoModel::child, &KvoModel::setChild>("child", rt::Ownership::Strong);
}
RT_IMPLEMENT(KvoPlain)
{
    cls.property<&KvoPlain::count, &KvoPlain::setCount>("count");
    cls.field<&KvoPlain::m_label>("label", rt::Ownership::Copy);
}
RT_IMPLEMENT(KvoListener)
{
    cls.method<&KvoListener::observe>("observeValueForKeyPath:ofObject:change:context:");
}

void* context(uintptr_t n)
{
    return reinterpret_cast<void*>(n);
}

TEST(KeyValueObserving, OptionsDecideWhatEachNoticeCarries)
{
    auto model = rt::make<KvoModel>();
    auto listener = rt::make<KvoListener>();
    model->setLevel(1);
    addObserver(model.get(), listener.get(), "level",
        NSKeyValueObservingOptionInitial | NSKeyValueObservingOptionNew | NSKeyValueObservingOptionOld,
        context(7));
    addObserver(model.get(), listener.get(), "level", NSKeyValueObservingOptionPrior, context(8));
    model->setLevel(2);
    EXPECT_EQ(listener->log,
        (std::vector<std::string> {
            "level ctx=7 new=1", // initial: the value now, no old
            "level ctx=8 notificationIsPrior=1",
            "level ctx=7 new=2 old=1",
            "level ctx=8",
        }));

    // removeObserver:forKeyPath:context: takes that registration only; then the newest of the pair.
    listener->log.clear();
    removeObserver(model.get(), listener.get(), "level", context(7));
    model->setLevel(3);
    EXPECT_EQ(
        listener->log, (std::vector<std::string> { "level ctx=8 notificationIsPrior=1", "level ctx=8" }));
    removeObserver(model.get(), listener.get(), "level");
    listener->log.clear();
    model->setLevel(4);
    EXPECT_TRUE(listener->log.empty());
    EXPECT_FALSE(isObservingKey(model.get(), "level"));
}

TEST(KeyValueObserving, KeyValueCodingAnnouncesAndKeyPathsFollowTheirFirstKey)
{
    auto model = rt::make<KvoModel>();
    auto listener = rt::make<KvoListener>();
    rt::send<void>(model, rt::sel("addObserver:forKeyPath:options:context:"), rt::Id(listener),
        rt::Id(nsstr("name")), (unsigned long)(NSKeyValueObservingOptionNew | NSKeyValueObservingOptionOld),
        context(1));
    addObserver(model.get(), listener.get(), "child.level",
        NSKeyValueObservingOptionNew | NSKeyValueObservingOptionOld, context(2));
    setValueForKey(model.get(), nsstr("Ann"), "name");
    auto child = rt::make<KvoModel>();
    child->setLevel(5);
    model->setChild(child);
    EXPECT_EQ(listener->log,
        (std::vector<std::string> { "name ctx=1 new=Ann old=<null>", "child.level ctx=2 new=5 old=<null>" }));
    model->setName(nsstr("quiet")); // a setter that announces nothing is not heard
    EXPECT_EQ(listener->log.size(), 2u);
    rt::send<void>(model, rt::sel("removeObserver:forKeyPath:"), rt::Id(listener), rt::Id(nsstr("name")));
    removeObserver(model.get(), listener.get(), "child.level", context(2));
}

TEST(KeyValueObserving, RemovingAnUnregisteredObserverRaisesAndGoneObserversHearNothing)
{
    auto model = rt::make<KvoModel>();
    auto listener = rt::make<KvoListener>();
    try {
        removeObserver(model.get(), listener.get(), "level");
        FAIL() << "no exception";
    } catch (const rt::Exception& e) {
        EXPECT_EQ(e.name(), "NSRangeException");
        EXPECT_EQ(e.reason(),
            "Cannot remove an observer KvoListener for the key path \"level\" from KvoModel because it is "
            "not "
            "registered as an observer.");
    }
    addObserver(model.get(), listener.get(), "level", NSKeyValueObservingOptionNew, nullptr);
    listener = nullptr;
    model->setLevel(9); // the observer is gone: nothing is sent and nothing breaks

    // A did without a will, and changes of objects nobody observes, announce nothing.
    didChangeValueForKey(model.get(), "level");
    auto other = rt::make<KvoModel>();
    other->setLevel(1);
}

TEST(KeyValueObserving, BlockObservationsEndWithInvalidateOrRelease)
{
    auto model = rt::make<KvoModel>();
    std::vector<std::string> heard;
    auto observation = NSKeyValueObservation::observe(model.get(), "level",
        NSKeyValueObservingOptionInitial | NSKeyValueObservingOptionNew,
        [&](rt::Object* observed, NSDictionary* change) {
            EXPECT_EQ(observed, model.get());
            heard.push_back(change->objectForKey("new")->describe());
        });
    model->setLevel(4);
    observation->invalidate();
    model->setLevel(5);
    EXPECT_EQ(heard, (std::vector<std::string> { "0", "4" }));

    auto released = NSKeyValueObservation::observe(model.get(), "level", NSKeyValueObservingOptionNew,
        [&](rt::Object*, NSDictionary*) { heard.push_back("released one"); });
    released = nullptr;
    model->setLevel(6);
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_FALSE(isObservingKey(model.get(), "level"));

    // An observation that outlives its object ends quietly.
    auto gone = rt::make<KvoModel>();
    auto outliving
        = NSKeyValueObservation::observe(gone.get(), "level", 0, [](rt::Object*, NSDictionary*) {});
    gone = nullptr;
    outliving->invalidate();
}

TEST(KeyValueObserving, DeclaredSettersAnnounceEachSetThroughTheRuntimeOnce)
{
    struct Case {
        const char* how;
        const char* key;
        std::function<void(rt::Object*)> set;
    };
    const Case cases[] = {
        { "a property's setter sent", "count",
            [](rt::Object* o) { rt::send<void>(o, rt::sel("setCount:"), 5L); } },
        { "a property set by key", "count",
            [](rt::Object* o) { setValueForKey(o, NSNumber::numberWithLongLong(5), "count"); } },
        { "a field's setter sent", "label",
            [](rt::Object* o) { rt::send<void>(o, rt::sel("setLabel:"), rt::Id(nsstr("five"))); } },
        { "a field set by key", "label", [](rt::Object* o) { setValueForKey(o, nsstr("five"), "label"); } },
        // A setter that announces by itself, reached through the runtime: still heard once.
        { "an announcing setter sent", "level",
            [](rt::Object* o) { rt::send<void>(o, rt::sel("setLevel:"), 5L); } },
        { "an announcing setter set by key", "level",
            [](rt::Object* o) { setValueForKey(o, NSNumber::numberWithLongLong(5), "level"); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        rt::Id model = std::string_view(c.key) == "level" ? rt::Id(rt::make<KvoModel>())
                                                          : rt::Id(rt::make<KvoPlain>());
        auto listener = rt::make<KvoListener>();
        addObserver(model.get(), listener.get(), c.key,
            NSKeyValueObservingOptionNew | NSKeyValueObservingOptionOld | NSKeyValueObservingOptionPrior,
            context(3));
        c.set(model.get());
        std::string now = valueForKey(model.get(), c.key)->describe();
        std::string before = std::string_view(c.key) == "label" ? "<null>" : "0";
        EXPECT_EQ(listener->log,
            (std::vector<std::string> {
                std::string(c.key) + " ctx=3 old=" + before + " notificationIsPrior=1",
                std::string(c.key) + " ctx=3 new=" + now + " old=" + before }));
        removeObserver(model.get(), listener.get(), c.key);
    }

    // A C++ call of a setter that announces nothing itself goes around the runtime: not heard.
    auto plain = rt::make<KvoPlain>();
    auto listener = rt::make<KvoListener>();
    addObserver(plain.get(), listener.get(), "count", NSKeyValueObservingOptionNew, nullptr);
    plain->setCount(2);
    EXPECT_TRUE(listener->log.empty());
    removeObserver(plain.get(), listener.get(), "count");
}

TEST(KeyValueObserving, AnObserverChangingTheKeyItHearsIsHeardAgain)
{
    // The change an observer makes while it hears one is a change of its own, not part of the
    // first: nesting only joins scopes that are open at once.
    auto model = rt::make<KvoPlain>();
    std::vector<std::string> heard;
    auto observation = NSKeyValueObservation::observe(model.get(), "count",
        NSKeyValueObservingOptionNew | NSKeyValueObservingOptionOld,
        [&](rt::Object* o, NSDictionary* change) {
            heard.push_back(
                change->objectForKey("old")->describe() + "->" + change->objectForKey("new")->describe());
            if (heard.size() == 1)
                rt::send<void>(o, rt::sel("setCount:"), 10L);
        });
    rt::send<void>(model, rt::sel("setCount:"), 1L);
    EXPECT_EQ(heard, (std::vector<std::string> { "0->1", "1->10" }));
}

TEST(KeyValueObserving, OnlyObservedObjectsAreMarked)
{
    // The mark is what keeps announcing free for everything nobody observes.
    auto model = rt::make<KvoPlain>();
    EXPECT_FALSE(model->hasObservers());
    auto listener = rt::make<KvoListener>();
    addObserver(model.get(), listener.get(), "count", NSKeyValueObservingOptionNew, nullptr);
    auto observation
        = NSKeyValueObservation::observe(model.get(), "label", 0, [](rt::Object*, NSDictionary*) {});
    EXPECT_TRUE(model->hasObservers());
    EXPECT_TRUE(isObservingKey(model.get(), "count"));
    EXPECT_FALSE(isObservingKey(model.get(), "other"));
    removeObserver(model.get(), listener.get(), "count");
    EXPECT_TRUE(model->hasObservers());
    observation = nullptr;
    EXPECT_FALSE(model->hasObservers());
    EXPECT_FALSE(isObservingKey(model.get(), "label"));
}

} // namespace
