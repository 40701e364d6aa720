#include "plugins/video/ScrollingCommentView.h"

#include "platform/coregraphics/CGGeometry.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/Thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>

using namespace std::chrono_literals;

namespace {

// A comment that carries the width it is to be measured at.
class SizedTestComment final : public ScrollingComment {
    RT_CLASS(SizedTestComment, ScrollingComment)
public:
    SizedTestComment() = default;
    double width { 0 };
    std::string name;
};

// Answers the play time a test sets, each comment's own width, and plain cells; remembers the
// threads widths were asked on.
class FixedClockCommentSource final : public rt::Object,
                                      public ScrollingCommentViewDataSource,
                                      public ScrollingCommentViewDelegate {
    RT_CLASS(FixedClockCommentSource, rt::Object)
public:
    FixedClockCommentSource() = default;
    double widthForComment(ScrollingCommentView&, ScrollingComment& comment) override
    {
        std::lock_guard guard(lock);
        threads.push_back(dsp::currentThreadName());
        auto* sized = dynamic_cast<SizedTestComment*>(&comment);
        return sized ? sized->width : 0;
    }
    rt::Ref<ScrollingCommentCell> cellForComment(
        ScrollingCommentView& view, ScrollingComment& comment) override
    {
        auto cell = view.dequeueReusableCell("plain");
        if (auto* sized = dynamic_cast<SizedTestComment*>(&comment); sized && cell)
            cell->textLabel()->setText(sized->name);
        return cell;
    }
    double playTimeForView(ScrollingCommentView&) override { return now; }
    void scrollingCommentViewPrepared(ScrollingCommentView&) override { ++prepared; }

    double now { 0 };
    int prepared { 0 };
    std::mutex lock;
    std::vector<std::string> threads;
};

} // namespace

RT_IMPLEMENT(SizedTestComment) { }
RT_IMPLEMENT(FixedClockCommentSource) { }

namespace {

constexpr double kOverlayWidth = 300;

class ScrollingCommentViewTest : public ::testing::Test {
protected:
    // A prepared view 300 points wide with `lines` lines of 30 points.
    rt::Ref<ScrollingCommentView> makeView(long lines = 3)
    {
        auto view = ScrollingCommentView::initWithFrame(
            { {}, { kOverlayWidth, 30.0 * double(lines) } }, ScrollingCommentConfiguration {});
        view->setDataSource(m_source.get());
        view->setDelegate(m_source.get());
        view->registerClass(ScrollingCommentCell::staticClass(), "plain");
        view->prepareComments({});
        return view;
    }
    static rt::Ref<SizedTestComment> comment(double time, double width, std::string name = "")
    {
        auto made = rt::make<SizedTestComment>();
        made->time = time;
        made->width = width;
        made->name = std::move(name);
        return made;
    }
    // Sends and waits until the view has taken the comments.
    static void send(ScrollingCommentView& view, std::initializer_list<rt::Ref<SizedTestComment>> comments)
    {
        for (auto& c : comments)
            view.sendComment(c, false);
        view.waitUntilMeasured();
        dsp::runUntilIdle();
    }
    void refreshAt(ScrollingCommentView& view, double now)
    {
        m_source->now = now;
        view.refresh();
    }
    static const ScrollingCommentView::Shown* shownOf(
        const ScrollingCommentView& view, const ScrollingComment* c)
    {
        for (auto& shown : view.shown()) {
            if (shown.comment.get() == c)
                return &shown;
        }
        return nullptr;
    }

    dsp::VirtualClockScope m_clock;
    rt::Ref<FixedClockCommentSource> m_source { rt::make<FixedClockCommentSource>() };
};

TEST_F(ScrollingCommentViewTest, ACommentCrossesFromTheRightEdgeToPastTheLeftInFiveSeconds)
{
    struct Case {
        double now;
        std::optional<double> x; // nothing: not on screen
    };
    // Time 2, 50 points wide: x = 300 − (T − 2) ÷ 5 × 350.
    const Case cases[] = { { 1.9, std::nullopt }, { 2, 300 }, { 3.25, 212.5 }, { 4.5, 125 }, { 6.9, -43 },
        { 7, std::nullopt } };
    for (const Case& c : cases) {
        auto view = makeView();
        auto moving = comment(2, 50, "moving");
        send(*view, { moving });
        refreshAt(*view, c.now);
        auto* shown = shownOf(*view, moving.get());
        ASSERT_EQ(bool(shown), bool(c.x)) << c.now;
        if (!shown)
            continue;
        CGRect frame = shown->cell->frame();
        EXPECT_NEAR(frame.origin.x, *c.x, 1e-9) << c.now;
        EXPECT_EQ(frame.size.width, 50) << c.now;
        EXPECT_EQ(frame.size.height, 30) << c.now;
        EXPECT_EQ(shown->cell->superview().get(), view.get()) << c.now;
    }
}

TEST_F(ScrollingCommentViewTest, ANewSizeMovesTheCommentsAtOnceAndKeepsTheirLines)
{
    auto view = makeView();
    auto first = comment(2, 50);
    auto second = comment(2, 50);
    send(*view, { first, second });
    refreshAt(*view, 4.5);
    ASSERT_EQ(shownOf(*view, second.get())->line, 1);
    EXPECT_EQ(shownOf(*view, first.get())->cell->frame().origin.x, 125);
    // Wider (full screen, say): the same play time puts it at 600 − 0.5 × 650, before any refresh.
    view->setFrame({ {}, { 600, 30 } });
    EXPECT_EQ(shownOf(*view, first.get())->cell->frame().origin.x, 275);
    // Shorter: the second line lies below the edge, clipped, until its comment leaves.
    EXPECT_EQ(shownOf(*view, second.get())->cell->frame().origin.y, 30);
    view->setFrame({ {}, { 0, 0 } });
    EXPECT_EQ(shownOf(*view, first.get())->cell->frame().origin.x, -25);
}

TEST_F(ScrollingCommentViewTest, NothingShowsWhileThePlayTimeIsZeroOrBelow)
{
    auto view = makeView();
    auto early = comment(-1, 40);
    send(*view, { early });
    for (double now : { -0.5, 0.0 }) {
        refreshAt(*view, now);
        EXPECT_TRUE(view->shown().empty()) << now;
        EXPECT_TRUE(view->subviews().empty()) << now;
    }
    auto later = comment(1, 40);
    send(*view, { later });
    refreshAt(*view, 2);
    ASSERT_EQ(view->shown().size(), 2u);
    // A clock that starts over takes everything off the screen.
    refreshAt(*view, 0);
    EXPECT_TRUE(view->shown().empty());
    EXPECT_TRUE(view->subviews().empty());
}

TEST_F(ScrollingCommentViewTest, ACommentTakesTheFirstLineWhereItNeverOverlapsAnother)
{
    struct Case {
        const char* what;
        double firstTime, firstWidth, secondTime, secondWidth;
        long lines;
        long secondLine;
    };
    const Case cases[] = {
        { "at the same time", 1, 50, 1, 50, 3, 1 },
        // The first one's tail is in after 50 ÷ 70 s; the same speed keeps the gap.
        { "after the first one's tail came in", 1, 50, 2, 50, 3, 0 },
        { "before the first one's tail came in", 1, 50, 1.5, 50, 3, 1 },
        // A longer comment is faster: 600 ÷ 5 against 310 ÷ 5 points a second.
        { "faster, catching up before the first one leaves", 1, 10, 2, 300, 3, 1 },
        { "after the first one left", 1, 300, 6, 300, 3, 0 },
        { "with every line taken, on the line that filled first", 1, 50, 1, 50, 1, 0 },
    };
    for (const Case& c : cases) {
        auto view = makeView(c.lines);
        auto first = comment(c.firstTime, c.firstWidth);
        auto second = comment(c.secondTime, c.secondWidth);
        send(*view, { first, second });
        refreshAt(*view, c.secondTime);
        auto* shownFirst = shownOf(*view, first.get());
        auto* shownSecond = shownOf(*view, second.get());
        ASSERT_TRUE(shownSecond) << c.what;
        EXPECT_EQ(shownSecond->line, c.secondLine) << c.what;
        EXPECT_EQ(shownSecond->cell->frame().origin.y, 30.0 * double(c.secondLine)) << c.what;
        if (shownFirst) {
            EXPECT_EQ(shownFirst->line, 0) << c.what;
        }
    }
}

TEST_F(ScrollingCommentViewTest, LinesChosenWhenCommentsEnterNeverOverlapOnTheWay)
{
    // Comments of many widths entering in bursts: whatever line each gets, two on one line never
    // overlap at any refresh while there are enough lines.
    auto view = makeView(12);
    view->play();
    std::vector<rt::Ref<SizedTestComment>> all;
    for (int i = 0; i < 40; ++i)
        all.push_back(comment(1 + (i / 2) * 0.5, 20 + (i * 37) % 260));
    for (auto& c : all)
        view->sendComment(c, false);
    view->waitUntilMeasured();
    dsp::runUntilIdle();
    for (double now = 1; now < 12; now += 0.05) {
        refreshAt(*view, now);
        auto& shown = view->shown();
        for (size_t i = 0; i < shown.size(); ++i) {
            for (size_t j = i + 1; j < shown.size(); ++j) {
                if (shown[i].line != shown[j].line)
                    continue;
                CGRect a = shown[i].cell->frame(), b = shown[j].cell->frame();
                bool apart = CGRectGetMaxX(a) <= CGRectGetMinX(b) + 1e-6
                    || CGRectGetMaxX(b) <= CGRectGetMinX(a) + 1e-6;
                EXPECT_TRUE(apart) << "at " << now << ": line " << shown[i].line;
            }
        }
    }
    view->stop();
}

TEST_F(ScrollingCommentViewTest, StopClearsTheScreenAndPlayResumesWithTheCommentsStillAhead)
{
    auto view = makeView();
    auto shownBefore = comment(1, 40, "one");
    auto dueWhileStopped = comment(3, 40, "three");
    auto ahead = comment(10, 40, "ten");
    send(*view, { shownBefore, dueWhileStopped, ahead });
    m_source->now = 2;
    view->play();
    EXPECT_TRUE(view->isPlaying());
    ASSERT_TRUE(shownOf(*view, shownBefore.get()));

    view->stop();
    EXPECT_FALSE(view->isPlaying());
    EXPECT_TRUE(view->shown().empty());
    EXPECT_TRUE(view->subviews().empty());
    EXPECT_TRUE(view->isPrepared());
    // Stopped: the frame grid moves nothing.
    m_source->now = 5;
    dsp::advance(100ms);
    EXPECT_TRUE(view->shown().empty());

    view->play();
    ASSERT_EQ(view->waiting().size(), 1u);
    EXPECT_EQ(view->waiting()[0].comment.get(), ahead.get());
    // Playing, the frame grid refreshes by itself.
    m_source->now = 11;
    dsp::advance(50ms);
    ASSERT_EQ(view->shown().size(), 1u);
    EXPECT_EQ(view->shown()[0].comment.get(), ahead.get());
    view->stop();
}

TEST_F(ScrollingCommentViewTest, CellsThatLeftAreHandedOutAgainReadyForReuse)
{
    auto view = makeView();
    auto first = comment(1, 40, "first");
    auto second = comment(8, 40, "second");
    send(*view, { first, second });
    refreshAt(*view, 2);
    auto cell = shownOf(*view, first.get())->cell;
    cell->setZIndex(12);
    refreshAt(*view, 7);
    EXPECT_TRUE(view->shown().empty());
    EXPECT_FALSE(cell->superview());
    EXPECT_EQ(cell->textLabel()->text(), "first");
    refreshAt(*view, 9);
    auto* again = shownOf(*view, second.get());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->cell.get(), cell.get());
    EXPECT_EQ(cell->reuseIdentifier(), "plain");
    EXPECT_EQ(cell->zIndex(), 0);
    EXPECT_EQ(cell->textLabel()->text(), "second");
    EXPECT_FALSE(view->dequeueReusableCell("never registered"));
}

TEST_F(ScrollingCommentViewTest, PreparingMeasuresOffTheMainThreadAndPlayWaitsForIt)
{
    auto view = ScrollingCommentView::initWithFrame(
        { {}, { kOverlayWidth, 90 } }, ScrollingCommentConfiguration {});
    view->setDataSource(m_source.get());
    view->setDelegate(m_source.get());
    view->play();
    EXPECT_FALSE(view->isPlaying());

    view->prepareComments({ comment(3, 10), comment(1, 20) });
    view->waitUntilMeasured();
    EXPECT_FALSE(view->isPrepared());
    dsp::runUntilIdle();
    EXPECT_TRUE(view->isPrepared());
    EXPECT_EQ(m_source->prepared, 1);
    ASSERT_EQ(view->waiting().size(), 2u);
    EXPECT_EQ(view->waiting()[0].comment->time, 1);
    EXPECT_EQ(view->waiting()[0].width, 20);
    ASSERT_EQ(m_source->threads.size(), 2u);
    for (auto& thread : m_source->threads)
        EXPECT_NE(thread, "main");

    // With nothing to measure it is prepared at once.
    auto empty = makeView();
    EXPECT_TRUE(empty->isPrepared());
    EXPECT_EQ(m_source->prepared, 2);
}

TEST_F(ScrollingCommentViewTest, CommentsWithoutAFiniteTimeOrWidthAreDroppedOrZeroWide)
{
    auto view = makeView();
    view->sendComment(nullptr, true);
    for (double time : { NAN, INFINITY, -INFINITY })
        view->sendComment(comment(time, 10), true);
    auto badWidths = { comment(1, NAN), comment(1, -5), comment(1, INFINITY) };
    for (auto& c : badWidths)
        view->sendComment(c, false);
    view->waitUntilMeasured();
    dsp::runUntilIdle();
    ASSERT_EQ(view->waiting().size(), 3u);
    for (auto& waiting : view->waiting())
        EXPECT_EQ(waiting.width, 0);
    refreshAt(*view, 1.5);
    EXPECT_EQ(view->shown().size(), 3u);
}

TEST_F(ScrollingCommentViewTest, AnImmediateCommentShowsWithoutWaitingForTheNextFrame)
{
    auto view = makeView();
    m_source->now = 2;
    view->play();
    view->sendComment(comment(1.5, 40), true);
    view->waitUntilMeasured();
    dsp::runOnce();
    EXPECT_EQ(view->shown().size(), 1u);
    view->stop();
}

} // namespace
