#include "platform/avfoundation/AVPlayer.h"

#include "platform/base/KeyValueCoding.h"
#include "platform/base/KeyValueObserving.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSValue.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Message.h"

#include "platform/avfoundation/ToneWav_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

using namespace std::chrono_literals;

using avtest::toneWav;

// Key-value observers of players and items, writing each notice as "name.key old->new".
class PlayerObservation : public ::testing::Test {
protected:
    rt::Ref<AVPlayerItem> item(const std::string& name, const std::string& contents)
    {
        if (!contents.empty())
            m_folder.write(name + ".wav", contents);
        auto made = AVPlayerItem::playerItemWithURL(NSURL::fileURLWithPath(m_folder / (name + ".wav")));
        m_names[made.get()] = name;
        return made;
    }
    bool load(const rt::Ref<AVPlayerItem>& item)
    {
        return dsp::runUntil(
            dsp::Clock::now() + 10s, [&] { return item->status() != AVPlayerItemStatus::Unknown; });
    }
    void watch(rt::Object* object, const std::string& name, const char* key,
        unsigned long options = NSKeyValueObservingOptionNew | NSKeyValueObservingOptionOld)
    {
        m_names[object] = name;
        m_observations.push_back(NSKeyValueObservation::observe(
            object, key, options, [this, label = name + "." + key](rt::Object*, NSDictionary* change) {
                heard.push_back(label + " " + text(change->objectForKey(NSKeyValueChangeOldKey).get()) + "->"
                    + text(change->objectForKey(NSKeyValueChangeNewKey).get()));
            }));
    }
    std::string text(rt::Object* value) const
    {
        if (!value)
            return "";
        if (rt::classNameOf(value) == "NSNull")
            return "nil";
        if (auto named = m_names.find(value); named != m_names.end())
            return named->second;
        if (auto* ranges = dynamic_cast<NSArray*>(value))
            return std::to_string(ranges->count()) + " ranges";
        return value->describe();
    }

    dsp::VirtualClockScope m_clock;
    TemporaryFolder m_folder;
    std::map<const rt::Object*, std::string> m_names;
    std::vector<rt::Ref<NSKeyValueObservation>> m_observations;
    std::vector<std::string> heard;
};

TEST_F(PlayerObservation, ThePlayersRateStatusAndItemAreHeardWhateverChangesThem)
{
    auto a = item("a", toneWav(0.5));
    auto player = rt::make<AVPlayer>();
    for (const char* key : { "rate", "currentItem", "status" })
        watch(player.get(), "player", key);
    player->replaceCurrentItemWithPlayerItem(a);
    ASSERT_TRUE(load(a)); // the status follows the item's as it loads
    player->play();
    rt::send<void>(player, rt::sel("setRate:"), 2.0f); // through the runtime: heard once
    setValueForKey(player.get(), NSNumber::numberWithFloat(1), "rate"); // and by key
    dsp::advance(1s); // the end: the player stops by itself
    player->replaceCurrentItemWithPlayerItem(nullptr);
    EXPECT_EQ(heard,
        (std::vector<std::string> {
            "player.currentItem nil->a",
            "player.status 0->0",
            "player.status 0->1",
            "player.rate 0->1",
            "player.rate 1->2",
            "player.rate 2->1",
            "player.rate 1->0",
            "player.currentItem a->nil",
            "player.status 1->0",
        }));
}

TEST_F(PlayerObservation, AnItemsStatusAndBufferAreHeardByAnyObserver)
{
    auto a = item("a", toneWav(0.5));
    watch(a.get(), "a", "status", NSKeyValueObservingOptionInitial | NSKeyValueObservingOptionNew);
    watch(a.get(), "a", "loadedTimeRanges", NSKeyValueObservingOptionNew);
    watch(a.get(), "a", "playbackBufferEmpty");
    watch(a.get(), "a", "playbackLikelyToKeepUp");
    ASSERT_TRUE(load(a));
    auto missing = item("missing", "");
    watch(missing.get(), "missing", "status");
    ASSERT_TRUE(load(missing));
    a->simulateStall(500ms);
    dsp::advance(1s);
    EXPECT_EQ(heard,
        (std::vector<std::string> {
            "a.status ->0",
            "a.status ->1",
            "a.loadedTimeRanges ->1 ranges",
            "a.playbackBufferEmpty 1->0",
            "a.playbackLikelyToKeepUp 0->1",
            "missing.status 0->2",
            "a.playbackBufferEmpty 0->1",
            "a.playbackLikelyToKeepUp 1->0",
            "a.playbackBufferEmpty 1->0",
            "a.playbackLikelyToKeepUp 0->1",
        }));
    auto ranges = rt::dynamicCast<NSArray>(valueForKey(a.get(), "loadedTimeRanges"));
    ASSERT_TRUE(ranges);
    ASSERT_EQ(ranges->count(), 1u);
    auto range = rt::dynamicCast<NSValue>(ranges->objectAtIndex(0))->valueAs<CMTimeRange>();
    ASSERT_TRUE(range);
    EXPECT_DOUBLE_EQ(CMTimeGetSeconds(range->duration), 0.5);
}

} // namespace
