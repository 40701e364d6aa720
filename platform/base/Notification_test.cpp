#include "platform/base/NSDictionary.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// An observer reached by selector, as plug-ins are.
class NotificationTestListener final : public rt::Object {
    RT_CLASS(NotificationTestListener, rt::Object)
public:
    NotificationTestListener() = default;
    NotificationTestListener(Log* log, std::string tag)
        : m_log { log }
        , m_tag { std::move(tag) }
    {
    }
    void received(NSNotification* notification)
    {
        std::string info;
        if (auto userInfo = notification->userInfo())
            info = "+" + userInfo->objectForKey("k")->describe();
        m_log->push_back(m_tag + ":" + notification->name()->utf8() + info);
    }
    void ping() { m_log->push_back(m_tag + ":ping"); }

private:
    Log* m_log { nullptr };
    std::string m_tag;
};

} // namespace

RT_IMPLEMENT(NotificationTestListener)
{
    cls.method<&NotificationTestListener::received>("received:");
    cls.method<&NotificationTestListener::ping>("ping");
}

namespace {

class Notifications : public testing::Test {
protected:
    rt::Ref<NotificationTestListener> listener(std::string tag)
    {
        return rt::make<NotificationTestListener>(&m_log, std::move(tag));
    }
    rt::Id record(std::string tag, std::string_view name, const rt::Object* object = nullptr)
    {
        return m_center->addObserverForName(name.empty() ? nullptr : nsstr(name), object,
            [this, tag = std::move(tag)](
                NSNotification* notification) { m_log.push_back(tag + ":" + notification->name()->utf8()); });
    }
    Log take() { return std::exchange(m_log, {}); }

    rt::Ref<NSNotificationCenter> m_center { rt::make<NSNotificationCenter>() };
    Log m_log;
};

TEST_F(Notifications, DeliveredInRegistrationOrderToMatchingNamesAndObjects)
{
    auto first = rt::make<rt::Object>();
    auto second = rt::make<rt::Object>();
    auto a = listener("A");
    m_center->addObserver(a.get(), rt::sel("received:"), nsstr("X"), nullptr);
    auto b = listener("B");
    m_center->addObserver(b.get(), rt::sel("received:"), nullptr, first.get());
    auto c = record("C", "X", second.get());
    auto d = record("D", "Y");

    struct Case {
        const char* name;
        rt::Object* object;
        Log expected;
    } cases[] = {
        { "X", first.get(), { "A:X", "B:X" } },
        { "X", second.get(), { "A:X", "C:X" } },
        { "Y", nullptr, { "D:Y" } },
        { "Z", first.get(), { "B:Z" } },
        { "Z", nullptr, {} },
    };
    for (auto& c : cases) {
        m_center->postNotificationName(c.name, rt::Id(c.object));
        EXPECT_EQ(take(), c.expected) << c.name;
    }
}

TEST_F(Notifications, SelectorsWithOrWithoutTheNotification)
{
    auto a = listener("A");
    m_center->addObserver(a.get(), rt::sel("received:"), nsstr("N"), nullptr);
    m_center->addObserver(a.get(), rt::sel("ping"), nsstr("N"), nullptr);
    m_center->postNotificationName("N", nullptr, NSDictionary::dictionary({ { nsstr("k"), nsstr("v") } }));
    EXPECT_EQ(take(), (Log { "A:N+v", "A:ping" }));
}

TEST_F(Notifications, ADeadObserverIsSkippedAndForgotten)
{
    auto survivor = listener("survivor");
    m_center->addObserver(survivor.get(), rt::sel("received:"), nsstr("N"), nullptr);
    {
        auto shortLived = listener("dead");
        m_center->addObserver(shortLived.get(), rt::sel("received:"), nsstr("N"), nullptr);
    }
    m_center->postNotificationName("N");
    EXPECT_EQ(take(), (Log { "survivor:N" }));
    EXPECT_EQ(m_center->registrationCount(), 1u);
}

TEST_F(Notifications, RemovalByObserverByTokenAndByMatch)
{
    auto a = listener("A");
    m_center->addObserver(a.get(), rt::sel("received:"), nsstr("X"), nullptr);
    m_center->addObserver(a.get(), rt::sel("received:"), nsstr("Y"), nullptr);
    auto token = record("T", "X");

    m_center->removeObserver(a.get(), nsstr("Y").get(), nullptr);
    m_center->postNotificationName("X");
    m_center->postNotificationName("Y");
    EXPECT_EQ(take(), (Log { "A:X", "T:X" }));

    m_center->removeObserver(token.get());
    m_center->postNotificationName("X");
    EXPECT_EQ(take(), (Log { "A:X" }));

    m_center->removeObserver(a.get());
    m_center->postNotificationName("X");
    EXPECT_EQ(take(), Log {});
    EXPECT_EQ(m_center->registrationCount(), 0u);
}

TEST_F(Notifications, ChangesDuringADeliveryAreSafe)
{
    rt::Id late;
    rt::Id second;
    auto first = m_center->addObserverForName(nsstr("N"), nullptr, [&](NSNotification*) {
        m_log.push_back("first");
        m_center->removeObserver(second.get()); // not yet called: it must not be
        late = record("late", "N"); // added now: only the next post reaches it
        m_center->postNotificationName("inner"); // a nested post
    });
    second = record("second", "N");
    auto inner = record("inner", "inner");

    m_center->postNotificationName("N");
    EXPECT_EQ(take(), (Log { "first", "inner:inner" }));
    m_center->removeObserver(first.get());
    m_center->postNotificationName("N");
    EXPECT_EQ(take(), (Log { "late:N" }));
}

TEST_F(Notifications, AnObserverMayRemoveItselfWhileBeingCalled)
{
    rt::Id token;
    token = m_center->addObserverForName(nsstr("N"), nullptr, [&](NSNotification*) {
        m_log.push_back("once");
        m_center->removeObserver(token.get());
    });
    m_center->postNotificationName("N");
    m_center->postNotificationName("N");
    EXPECT_EQ(take(), (Log { "once" }));
}

TEST_F(Notifications, ARegistrationsCapturesAreReleasedOutsideTheCentersLock)
{
    // The capture's destructor calls back into the center, as an object's teardown often does.
    struct Teardown {
        NSNotificationCenter* center;
        rt::Id other;
        ~Teardown() { center->removeObserver(other.get()); }
    };
    auto other = record("other", "N");
    auto teardown = std::make_shared<Teardown>(Teardown { m_center.get(), other });
    auto token = m_center->addObserverForName(nsstr("N"), nullptr, [teardown](NSNotification*) {});
    teardown.reset();
    m_center->removeObserver(token.get());
    EXPECT_EQ(m_center->registrationCount(), 0u);
}

TEST_F(Notifications, BlocksFromTheRuntime)
{
    auto block = rt::Block::make([this](rt::Ref<NSNotification> notification) {
        m_log.push_back("block:" + notification->name()->utf8());
    });
    auto token = rt::send<rt::Id>(m_center, rt::sel("addObserverForName:object:queue:usingBlock:"),
        nsstr("N"), rt::Id(), rt::Id(), block);
    ASSERT_TRUE(token);
    rt::send<void>(m_center, rt::sel("postNotificationName:object:"), nsstr("N"), rt::Id());
    rt::send<void>(m_center, rt::sel("removeObserver:"), token);
    rt::send<void>(m_center, rt::sel("postNotificationName:object:"), nsstr("N"), rt::Id());
    EXPECT_EQ(take(), (Log { "block:N" }));
}

TEST_F(Notifications, TheDefaultCenterByName)
{
    auto center = rt::send<rt::Ref<NSNotificationCenter>>(
        rt::classFromString("NSNotificationCenter"), rt::sel("defaultCenter"));
    ASSERT_EQ(center.get(), NSNotificationCenter::defaultCenter());
    auto a = listener("A");
    rt::send<void>(center, rt::sel("addObserver:selector:name:object:"), a, rt::sel("received:"),
        nsstr("wxDebugModeopenHub"), rt::Id());
    rt::send<void>(center, rt::sel("postNotificationName:object:userInfo:"), nsstr("wxDebugModeopenHub"),
        rt::Id(), NSDictionary::dictionary({ { nsstr("k"), nsstr("1") } }));
    center->removeObserver(a.get());
    center->postNotificationName("wxDebugModeopenHub");
    EXPECT_EQ(take(), (Log { "A:wxDebugModeopenHub+1" }));
}

TEST_F(Notifications, RegistrationAndPostingFromManyThreads)
{
    constexpr int kThreads = 4;
    constexpr int kPosts = 200;
    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;
    std::vector<int> counts(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            auto marker = rt::make<rt::Object>();
            auto token = m_center->addObserverForName(
                nsstr("N"), marker.get(), [&counts, t](NSNotification*) { ++counts[t]; });
            for (int i = 0; i < kPosts; ++i)
                m_center->postNotificationName("N", marker);
            m_center->removeObserver(token.get());
        });
    }
    // Meanwhile registrations come and go that no post matches.
    std::thread churn([&] {
        auto marker = rt::make<rt::Object>();
        while (!stop) {
            auto token = m_center->addObserverForName(nsstr("other"), marker.get(), [](NSNotification*) {});
            m_center->removeObserver(token.get());
        }
    });
    for (auto& thread : threads)
        thread.join();
    stop = true;
    churn.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(counts[t], kPosts) << t;
    EXPECT_EQ(m_center->registrationCount(), 0u);
}

} // namespace
