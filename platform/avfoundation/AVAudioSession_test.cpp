#include "platform/avfoundation/AVAudioSession.h"

#include "platform/base/KeyValueObserving.h"
#include "platform/base/NSNumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class OutputVolumeTest : public ::testing::Test {
protected:
    OutputVolumeTest() { AVAudioSession::sharedInstance()->reset(); }
    ~OutputVolumeTest() override { AVAudioSession::sharedInstance()->reset(); }
};

} // namespace

TEST_F(OutputVolumeTest, ObserversHearEachNewVolumeAndCanReadItMeanwhile)
{
    auto session = AVAudioSession::sharedInstance();
    EXPECT_EQ(session->outputVolume(), 1.0f);
    struct Heard {
        double changeNew, changeOld, read;
    };
    std::vector<Heard> heard;
    auto observation = NSKeyValueObservation::observe(session.get(), "outputVolume",
        NSKeyValueObservingOptionNew | NSKeyValueObservingOptionOld,
        [&](rt::Object* object, NSDictionary* change) {
            // An observer reads the volume while it hears of it (a player follows it at once).
            auto* observed = dynamic_cast<AVAudioSession*>(object);
            heard.push_back({ rt::dynamicCast<NSNumber>(change->objectForKey("new"))->doubleValue(),
                rt::dynamicCast<NSNumber>(change->objectForKey("old"))->doubleValue(),
                observed ? observed->outputVolume() : -1 });
        });

    struct Case {
        double set;
        float now;
        bool announced;
    };
    const Case cases[] = {
        { 0.25, 0.25f, true },
        { 0.25, 0.25f, false }, // no change, no notice
        { NAN, 0.25f, false },
        { 3, 1.0f, true },
        { -1, 0.0f, true },
        { 0.5, 0.5f, true },
    };
    double before = session->outputVolume();
    for (auto& c : cases) {
        heard.clear();
        session->setOutputVolume(c.set);
        EXPECT_EQ(session->outputVolume(), c.now) << c.set;
        ASSERT_EQ(heard.size(), c.announced ? 1u : 0u) << c.set;
        if (c.announced) {
            EXPECT_EQ(heard[0].changeNew, c.now) << c.set;
            EXPECT_EQ(heard[0].changeOld, before) << c.set;
            EXPECT_EQ(heard[0].read, c.now) << c.set;
        }
        before = session->outputVolume();
    }

    // A fresh session is at full volume again, and says so.
    heard.clear();
    session->reset();
    EXPECT_EQ(session->outputVolume(), 1.0f);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].changeNew, 1.0);

    // An ended observation hears nothing more.
    observation->invalidate();
    heard.clear();
    session->setOutputVolume(0.1);
    EXPECT_TRUE(heard.empty());
}

TEST(AVAudioSessionActivation, OptionsOfTheLastActivationChangeAreKeptUntilReset)
{
    auto session = AVAudioSession::sharedInstance();
    session->reset();
    EXPECT_EQ(session->lastSetActiveOptions(), 0u);
    EXPECT_TRUE(session->setActiveWithOptions(true, 0));
    EXPECT_TRUE(session->isActive());
    EXPECT_TRUE(
        session->setActiveWithOptions(false, AVAudioSessionSetActiveOptionNotifyOthersOnDeactivation));
    EXPECT_FALSE(session->isActive());
    EXPECT_EQ(session->lastSetActiveOptions(),
        static_cast<unsigned long>(AVAudioSessionSetActiveOptionNotifyOthersOnDeactivation));
    // A fresh session forgets them, so one test's deactivation is not read by the next.
    session->reset();
    EXPECT_EQ(session->lastSetActiveOptions(), 0u);
}
