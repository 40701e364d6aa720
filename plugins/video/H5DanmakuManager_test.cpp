#include "plugins/video/H5DanmakuManager.h"

#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/TextLayout.h"
#include "platform/dispatch/MainLoop.h"
#include "plugins/video/DemoDanmakuCell.h"
#include "plugins/video/PGVideoFixture_test.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <set>

using namespace std::chrono_literals;

namespace {

class H5DanmakuManagerTest : public ::testing::Test {
protected:
    H5DanmakuManagerTest()
    {
        m_host->setFrame({ {}, { 320, 180 } });
        m_host->addSubview(m_video);
    }
    ~H5DanmakuManagerTest() override
    {
        if (m_manager)
            m_manager->destroy();
    }
    // Made, prepared and playing, as the player makes its layer.
    rt::Ref<H5DanmakuManager> started()
    {
        m_manager = H5DanmakuManager::initWithView(m_host.get());
        m_manager->prepareDanmakus();
        m_manager->play();
        return m_manager;
    }
    // Sends and waits until the overlay has the comment.
    void send(std::string_view text, double seconds, rt::Ref<UIColor> color = UIColor::whiteColor())
    {
        m_manager->sendDanmaku(text, color, seconds);
        m_manager->danmakuView()->waitUntilMeasured();
        dsp::runUntilIdle();
    }
    // The waiting comment not seen before.
    const DemoDanmakuModel* newWaiting()
    {
        for (auto& waiting : m_manager->danmakuView()->waiting()) {
            if (m_seen.insert(waiting.comment.get()).second)
                return dynamic_cast<const DemoDanmakuModel*>(waiting.comment.get());
        }
        return nullptr;
    }

    dsp::VirtualClockScope m_clock;
    rt::Ref<UIView> m_host { rt::make<UIView>() };
    rt::Ref<UIView> m_video { rt::make<UIView>() };
    rt::Ref<H5DanmakuManager> m_manager;
    std::set<const ScrollingComment*> m_seen;
};

TEST_F(H5DanmakuManagerTest, TheOverlayLiesOverEverythingInTheHostAndFollowsItsSize)
{
    auto manager = started();
    auto overlay = manager->danmakuView();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(m_host->subviews().back().get(), overlay.get());
    EXPECT_EQ(manager->hostedView().get(), m_host.get());
    EXPECT_TRUE(CGRectEqualToRect(overlay->frame(), m_host->bounds()));
    EXPECT_FALSE(overlay->isUserInteractionEnabled());
    EXPECT_TRUE(overlay->isPrepared());
    EXPECT_TRUE(overlay->isPlaying());
    EXPECT_EQ(overlay->configuration().duration, 5);
    EXPECT_EQ(overlay->configuration().lineHeight, 30);
    m_host->setFrame({ {}, { 640, 360 } });
    EXPECT_TRUE(CGRectEqualToRect(overlay->frame(), m_host->bounds()));
    EXPECT_EQ(overlay->lineCount(), 12);
}

TEST_F(H5DanmakuManagerTest, TheClockStartsAtTheFirstPlayAndTicksATenthOfASecond)
{
    m_manager = H5DanmakuManager::initWithView(m_host.get());
    // Not prepared: nothing starts.
    m_manager->play();
    EXPECT_FALSE(m_manager->timer());
    dsp::advance(1s);
    EXPECT_EQ(m_manager->progressValue(), 0);

    m_manager->prepareDanmakus();
    m_manager->play();
    ASSERT_TRUE(m_manager->timer());
    auto timer = m_manager->timer();
    dsp::advance(100ms);
    EXPECT_DOUBLE_EQ(m_manager->progressValue(), 0.0008333333333333334);
    dsp::advance(9900ms);
    EXPECT_FLOAT_EQ(m_manager->playTime(), 10);
    // Paused, the clock runs on; playing again keeps the timer it has.
    m_manager->pause();
    dsp::advance(5s);
    EXPECT_FLOAT_EQ(m_manager->playTime(), 15);
    m_manager->play();
    EXPECT_EQ(m_manager->timer().get(), timer.get());
    m_manager->destroy();
    EXPECT_FALSE(timer->isValid());
    dsp::advance(1s);
    EXPECT_FLOAT_EQ(m_manager->playTime(), 15);
}

TEST_F(H5DanmakuManagerTest, TheClockStartsOverAfterFourHours)
{
    auto manager = H5DanmakuManager::initWithView(m_host.get());
    long ticks = 0;
    double before = 0;
    while (manager->progressValue() >= before && ticks < 200000) {
        before = manager->progressValue();
        manager->onTimeCount();
        ++ticks;
    }
    EXPECT_EQ(manager->progressValue(), 0);
    EXPECT_NEAR(double(ticks), 144001, 2);
    EXPECT_GT(before * 120, 14399.9);
}

TEST_F(H5DanmakuManagerTest, ACommentShowsHalfASecondAfterItsTimeFromNow)
{
    struct Case {
        double seconds;
        double expected;
    };
    // With the clock at 10 s. Times that are no finite float count as 0.
    const Case cases[] = { { 3, 13.5 }, { 0, 10.5 }, { -2, 8.5 }, { 0.25, 10.75 },
        { std::numeric_limits<double>::quiet_NaN(), 10.5 }, { INFINITY, 10.5 }, { -INFINITY, 10.5 },
        { 1e300, 10.5 }, { -1e300, 10.5 } };
    started();
    dsp::advance(10s);
    ASSERT_FLOAT_EQ(m_manager->playTime(), 10);
    // Stopped, the overlay keeps every comment waiting, also those whose time has come.
    m_manager->pause();
    for (const Case& c : cases) {
        send("x", c.seconds);
        auto* model = newWaiting();
        ASSERT_TRUE(model) << c.seconds;
        EXPECT_DOUBLE_EQ(model->time, c.expected) << c.seconds;
        EXPECT_TRUE(model->selfFlag);
        EXPECT_EQ(model->type, ScrollingCommentType::FromRight);
    }
}

TEST_F(H5DanmakuManagerTest, ACommentIsItsTextsWidthInTheTwentyPointSystemFontPlusOne)
{
    started();
    struct Case {
        std::string text;
    };
    const Case cases[]
        = { { "Hello" }, { "弹幕 comments" }, { std::string(20000, 'w') }, { "a\nlonger second line" } };
    for (const Case& c : cases) {
        send(c.text, 100);
        auto& waiting = m_manager->danmakuView()->waiting();
        ASSERT_FALSE(waiting.empty());
        cg::TextStyle style;
        style.font = UIFont::systemFontOfSize(20);
        EXPECT_EQ(waiting.back().width, cg::measureText(c.text, style).width + 1) << c.text.substr(0, 20);
    }
    // "Hello" is 43.091 points wide at 17 points, so about 50.7 at 20.
    EXPECT_NEAR(m_manager->danmakuView()->waiting().front().width, 43.091 * 20 / 17 + 1, 0.05);
    // An empty text shows nothing: it is not sent at all.
    size_t before = m_manager->danmakuView()->waiting().size();
    send("", 100);
    EXPECT_EQ(m_manager->danmakuView()->waiting().size(), before);
}

TEST_F(H5DanmakuManagerTest, EveryCellIsOwnAboveOthersWithARedBorderColourAndNoBorderOnceReused)
{
    started();
    send("first", 0, UIColor::colorWithRed(0, 0.5, 1, 1));
    dsp::advance(1s);
    auto overlay = m_manager->danmakuView();
    ASSERT_EQ(overlay->shown().size(), 1u);
    auto cell = rt::dynamicCast<DemoDanmakuCell>(overlay->shown()[0].cell);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->zIndex(), 30);
    EXPECT_EQ(cell->layer()->borderColor(), UIColor::redColor()->CGColor());
    EXPECT_EQ(cell->textLabel()->text(), "first");
    EXPECT_EQ(cell->textLabel()->font()->pointSize(), 20);
    EXPECT_EQ(cell->textLabel()->textColor()->CGColor(), UIColor::colorWithRed(0, 0.5, 1, 1)->CGColor());
    cell->layer()->setBorderWidth(2);
    // Gone after five seconds; the next comment gets the same cell back without the border.
    dsp::advance(5s);
    EXPECT_TRUE(overlay->shown().empty());
    send("second", 0);
    dsp::advance(1s);
    ASSERT_EQ(overlay->shown().size(), 1u);
    EXPECT_EQ(overlay->shown()[0].cell.get(), cell.get());
    EXPECT_EQ(cell->layer()->borderWidth(), 0);
    EXPECT_EQ(cell->zIndex(), 30);
    EXPECT_EQ(cell->textLabel()->text(), "second");
}

TEST_F(H5DanmakuManagerTest, PauseClearsTheScreenAndPlayShowsWhatIsStillAhead)
{
    started();
    send("soon", 0);
    send("later", 4);
    dsp::advance(1s);
    auto overlay = m_manager->danmakuView();
    ASSERT_EQ(overlay->shown().size(), 1u);
    m_manager->pause();
    EXPECT_TRUE(overlay->shown().empty());
    EXPECT_TRUE(overlay->subviews().empty());
    dsp::advance(2s);
    m_manager->play();
    dsp::advance(2s);
    ASSERT_EQ(overlay->shown().size(), 1u);
    EXPECT_EQ(overlay->shown()[0].cell->textLabel()->text(), "later");
}

TEST_F(H5DanmakuManagerTest, ADestroyedLayerAndOneWithoutAHostTakeCallsQuietly)
{
    started();
    m_manager->destroy();
    m_manager->play();
    m_manager->sendDanmaku("after", UIColor::whiteColor());
    m_manager->danmakuView()->waitUntilMeasured();
    dsp::runUntilIdle();
    EXPECT_TRUE(m_manager->danmakuView()->waiting().empty());
    EXPECT_FALSE(m_manager->danmakuView()->isPlaying());

    rt::Ref<H5DanmakuManager> orphan;
    {
        auto host = rt::make<UIView>();
        orphan = H5DanmakuManager::initWithView(host.get());
    }
    orphan->prepareDanmakus();
    orphan->play();
    orphan->sendDanmaku("nobody sees this", nullptr, 0);
    orphan->danmakuView()->waitUntilMeasured();
    dsp::advance(1s);
    EXPECT_FALSE(orphan->danmakuView()->superview());
    EXPECT_EQ(orphan->danmakuView()->shown().size(), 1u);
    orphan->destroy();
}

// Comments as a page sends them to a playing player: colours a page gets wrong are white, a time
// that is no number is 0, and what has no text shows nothing.
class PageCommentsTest : public VideoPluginTest { };

TEST_F(PageCommentsTest, APagesCommentsDefaultWhatIsWrongAndDropWhatHasNoText)
{
    struct Case {
        const char* comment;
        const char* text; // nothing: dropped
        std::array<double, 4> rgba;
    };
    const Case cases[] = {
        { R"({"text": "red", "color": "#ff0000"})", "red", { 1, 0, 0, 1 } },
        { R"({"text": "unknown colour", "color": "no such colour"})", "unknown colour", { 1, 1, 1, 1 } },
        { R"({"text": "number colour", "color": 42})", "number colour", { 1, 1, 1, 1 } },
        { R"({"text": "word time", "time": "soon"})", "word time", { 1, 1, 1, 1 } },
        { R"({"text": "null time", "time": null})", "null time", { 1, 1, 1, 1 } },
        { R"({"color": "red"})", nullptr, {} },
        { R"({"text": ""})", nullptr, {} },
        { R"({"text": 7})", nullptr, {} },
        { R"("plain text")", nullptr, {} },
        { R"(null)", nullptr, {} },
    };
    auto page = frame("page");
    makePlayer(*page, R"({"src": "_www/clip.mp4", "enable-danmu": true})", "p", "[0, 0, 320, 300]");
    call(*page, "VideoPlayer_play", R"(["p"])");
    dsp::runUntilIdle();
    auto view = viewOf(*page);
    ASSERT_TRUE(view && view->videoPlayer() && view->videoPlayer()->isPlaying());
    for (const Case& c : cases)
        call(*page, "VideoPlayer_sendDanmu", std::string(R"(["p", )") + c.comment + "]");
    dsp::runUntilIdle();
    ASSERT_TRUE(view->danmakuManager());
    auto overlay = view->danmakuManager()->danmakuView();
    overlay->waitUntilMeasured();
    dsp::advance(1s);
    std::map<std::string, std::array<double, 4>> shown;
    for (auto& entry : overlay->shown())
        shown[entry.cell->textLabel()->text()] = entry.cell->textLabel()->textColor()->CGColor().rgba();
    size_t wanted = 0;
    for (const Case& c : cases) {
        if (!c.text)
            continue;
        ++wanted;
        ASSERT_TRUE(shown.count(c.text)) << c.comment;
        EXPECT_EQ(shown[c.text], c.rgba) << c.comment;
    }
    EXPECT_EQ(shown.size(), wanted);
}

} // namespace
