#include "editor/KWDrawView.h"

#include "editor/KWBrush.h"
#include "editor/KWBrushCache.h"
#include "editor/KWBrush_test.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include "platform/uikit/UITouch.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

// A brush that draws a plain layer but never gives a track: a stroke it makes cannot be recorded.
class KWDrawViewTrackless final : public KWBrush {
    RT_CLASS(KWDrawViewTrackless, KWBrush)
public:
    rt::Ref<CALayer> createDrawLayerWithPoint(CGPoint point) override
    {
        beginStroke(point);
        auto layer = rt::make<CALayer>();
        CALayerKWBrush::setKw_level(*layer, level());
        return layer;
    }
    rt::Ref<NSMutableDictionary> allTracks() const override { return nullptr; }
};
RT_IMPLEMENT(KWDrawViewTrackless) { }

namespace {

// A 300 × 300 draw view filling the root of its own tree, with a red pen, fed by a touch driver.
class KWDrawViewTest : public ::testing::Test {
protected:
    KWDrawViewTest()
    {
        root->addSubview(draw);
        draw->setBrush(pen(0));
        draw->setDrawBegan(rt::Block::make([this] { heard.push_back("began"); }));
        draw->setDrawEnded(rt::Block::make([this] { heard.push_back("ended"); }));
    }
    ~KWDrawViewTest() override { KWBrushCache::free(); }

    static rt::Ref<KWPaintBrush> pen(long level, rt::Ref<UIColor> color = UIColor::redColor())
    {
        auto brush = rt::make<KWPaintBrush>();
        brush->setLevel(level);
        brush->setLineColor(std::move(color));
        return brush;
    }

    // One finger through the points, lifted at the last.
    void stroke(const std::vector<CGPoint>& points)
    {
        ui::TouchDriver touches(*root);
        size_t finger = touches.down(points.front());
        for (size_t i = 1; i < points.size(); ++i)
            touches.move(finger, points[i]);
        touches.up(finger);
    }
    void strokeAt(double y) { stroke({ { 20, y }, { 80, y + 5 }, { 140, y }, { 200, y + 5 } }); }

    std::vector<rt::Ref<CALayer>> strokeLayers() const { return draw->layer()->sublayers(); }
    // The levels of the stroke layers, bottom to top.
    std::vector<long> levelsBottomUp() const
    {
        std::vector<long> levels;
        for (const auto& layer : strokeLayers())
            levels.push_back(CALayerKWBrush::kw_level(*layer));
        return levels;
    }
    // Layers and tracks are one pair per stroke.
    void expectPaired() const
    {
        EXPECT_EQ(draw->layerArray()->count(), draw->brushData()->count());
        EXPECT_EQ(static_cast<long>(draw->brushData()->count()), draw->count());
        EXPECT_EQ(strokeLayers().size(), draw->layerArray()->count());
    }

    dsp::VirtualClockScope clock;
    rt::Ref<UIView> root = rt::make<UIView>(CGRect { { 0, 0 }, { 300, 300 } });
    rt::Ref<KWDrawView> draw = rt::make<KWDrawView>(CGRect { { 0, 0 }, { 300, 300 } });
    std::vector<std::string> heard;
};

} // namespace

TEST_F(KWDrawViewTest, StartsEmptyClearAndExclusive)
{
    EXPECT_TRUE(draw->isExclusiveTouch());
    EXPECT_TRUE(draw->clipsToBounds());
    EXPECT_EQ(draw->count(), 0);
    EXPECT_FALSE(draw->canUndo());
    EXPECT_FALSE(draw->data());
    draw->undo();
    EXPECT_TRUE(strokeLayers().empty());
}

TEST_F(KWDrawViewTest, AStrokeIsRecordedAndToldAsItBeginsAndEnds)
{
    ui::TouchDriver touches(*root);
    size_t finger = touches.down({ 20, 20 });
    EXPECT_FALSE(draw->isDrawing());
    EXPECT_TRUE(heard.empty());
    touches.move(finger, { 60, 40 });
    EXPECT_TRUE(draw->isDrawing());
    EXPECT_EQ(heard, (std::vector<std::string> { "began" }));
    // Back to the brush's current point: no point added.
    size_t points = draw->brush()->allPoints()->count();
    touches.move(finger, { 60, 40 });
    EXPECT_EQ(draw->brush()->allPoints()->count(), points);
    touches.move(finger, { 100, 30 });
    touches.up(finger);
    EXPECT_FALSE(draw->isDrawing());
    EXPECT_EQ(heard, (std::vector<std::string> { "began", "ended" }));
    EXPECT_EQ(draw->count(), 1);
    EXPECT_TRUE(draw->canUndo());
    expectPaired();
    auto track = rt::dynamicCast<NSDictionary>(draw->brushData()->objectAtIndex(0));
    ASSERT_TRUE(track);
    auto name = rt::dynamicCast<NSString>(track->objectForKey(kKWBrushClassNameKey));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->utf8(), "KWPaintBrush");
}

TEST_F(KWDrawViewTest, ATapTwoFingersOrNoBrushLeaveNothing)
{
    ui::touchTap(*root, { 50, 50 });
    EXPECT_EQ(draw->count(), 0);
    EXPECT_TRUE(strokeLayers().empty());

    // Two fingers down together: nothing starts, and their moves draw nothing.
    {
        ui::TouchDriver touches(*root);
        auto fingers = touches.down({ { 50, 50 }, { 120, 50 } });
        touches.move({ { fingers[0], { 80, 90 } }, { fingers[1], { 150, 90 } } });
        touches.upAll();
    }
    EXPECT_EQ(draw->count(), 0);
    EXPECT_TRUE(strokeLayers().empty());

    // A pen without a colour, or no brush at all, draws nothing.
    draw->setBrush(pen(0, nullptr));
    strokeAt(60);
    draw->setBrush(nullptr);
    strokeAt(90);
    EXPECT_EQ(draw->count(), 0);
    EXPECT_TRUE(strokeLayers().empty());
    EXPECT_TRUE(heard.empty());
}

TEST_F(KWDrawViewTest, ASecondFingerLeavesTheStrokeInProgressGoing)
{
    ui::TouchDriver touches(*root);
    size_t first = touches.down({ 20, 20 });
    touches.move(first, { 60, 40 });
    size_t second = touches.down({ 200, 200 });
    touches.move({ { first, { 100, 60 } }, { second, { 220, 220 } } });
    touches.upAll();
    EXPECT_EQ(draw->count(), 1);
    expectPaired();
    EXPECT_EQ(heard, (std::vector<std::string> { "began", "ended" }));
}

struct KWDrawViewLevelCase {
    const char* name;
    std::vector<long> drawn; // levels, in drawing order
    std::vector<long> bottomUp; // the layers' levels, bottom to top
    std::vector<size_t> bottomUpStroke; // which stroke (drawing order) each layer is
};

class KWDrawViewLevelTest : public KWDrawViewTest,
                            public ::testing::WithParamInterface<KWDrawViewLevelCase> { };

TEST_P(KWDrawViewLevelTest, HigherLevelsLieLowerAndEqualOnesInDrawingOrder)
{
    const auto& c = GetParam();
    std::vector<rt::Ref<CALayer>> made;
    for (size_t i = 0; i < c.drawn.size(); ++i) {
        draw->setBrush(pen(c.drawn[i]));
        strokeAt(20 + 30 * static_cast<double>(i));
        made.push_back(rt::dynamicCast<CALayer>(draw->layerArray()->objectAtIndex(i)));
    }
    EXPECT_EQ(levelsBottomUp(), c.bottomUp);
    auto layers = strokeLayers();
    ASSERT_EQ(layers.size(), c.bottomUpStroke.size());
    for (size_t i = 0; i < layers.size(); ++i)
        EXPECT_EQ(layers[i], made[c.bottomUpStroke[i]]) << "layer " << i;

    // The edit data brings back the same stack in an empty view.
    auto copy = rt::make<KWDrawView>(CGRect { { 0, 0 }, { 300, 300 } });
    copy->setData(draw->data());
    std::vector<long> restored;
    for (const auto& layer : copy->layer()->sublayers())
        restored.push_back(CALayerKWBrush::kw_level(*layer));
    EXPECT_EQ(restored, c.bottomUp);
    EXPECT_EQ(copy->count(), static_cast<long>(c.drawn.size()));
}

INSTANTIATE_TEST_SUITE_P(Stacks, KWDrawViewLevelTest,
    ::testing::Values(KWDrawViewLevelCase { "PenThenStamp", { 0, 3 }, { 3, 0 }, { 1, 0 } },
        KWDrawViewLevelCase { "StampThenPen", { 3, 0 }, { 3, 0 }, { 0, 1 } },
        KWDrawViewLevelCase { "EqualLevelsInOrder", { 0, 0, 0 }, { 0, 0, 0 }, { 0, 1, 2 } },
        KWDrawViewLevelCase { "Mixed", { 0, 3, 0, 5, 3 }, { 5, 3, 3, 0, 0 }, { 3, 1, 4, 0, 2 } }),
    [](const ::testing::TestParamInfo<KWDrawViewLevelCase>& info) { return std::string(info.param.name); });

TEST_F(KWDrawViewTest, UndoTakesTheNewestStrokeWhereverItLies)
{
    strokeAt(20);
    auto penLayer = rt::dynamicCast<CALayer>(draw->layerArray()->objectAtIndex(0));
    draw->setBrush(pen(3, UIColor::blueColor()));
    strokeAt(60);
    ASSERT_EQ(strokeLayers().size(), 2u);
    EXPECT_EQ(strokeLayers()[1], penLayer);

    draw->undo();
    EXPECT_EQ(draw->count(), 1);
    expectPaired();
    ASSERT_EQ(strokeLayers().size(), 1u);
    EXPECT_EQ(strokeLayers()[0], penLayer);
    auto track = rt::dynamicCast<NSDictionary>(draw->brushData()->objectAtIndex(0));
    auto level = rt::dynamicCast<NSNumber>(track->objectForKey(kKWBrushLevelKey));
    ASSERT_TRUE(level);
    EXPECT_EQ(level->longValue(), 0);
}

TEST_F(KWDrawViewTest, AStrokeWithoutATrackLeavesNoLayerSoUndoStaysPaired)
{
    strokeAt(20);
    auto first = rt::dynamicCast<CALayer>(draw->layerArray()->objectAtIndex(0));
    draw->setBrush(rt::make<KWDrawViewTrackless>());
    strokeAt(60);
    // The stroke moved, so its end is told, but nothing of it stays.
    EXPECT_EQ(heard, (std::vector<std::string> { "began", "ended", "began", "ended" }));
    EXPECT_EQ(draw->count(), 1);
    expectPaired();

    draw->setBrush(pen(0, UIColor::greenColor()));
    strokeAt(100);
    draw->undo();
    ASSERT_EQ(strokeLayers().size(), 1u);
    EXPECT_EQ(strokeLayers()[0], first);
    expectPaired();
}

TEST_F(KWDrawViewTest, ABrushSetMidStrokeDrawsTheNextOne)
{
    ui::TouchDriver touches(*root);
    size_t finger = touches.down({ 20, 20 });
    touches.move(finger, { 60, 40 });
    auto later = pen(3, UIColor::blueColor());
    draw->setBrush(later);
    touches.move(finger, { 100, 30 });
    touches.up(finger);
    EXPECT_EQ(draw->count(), 1);
    EXPECT_TRUE(!later->allPoints() || later->allPoints()->count() == 0);
    auto track = rt::dynamicCast<NSDictionary>(draw->brushData()->objectAtIndex(0));
    auto points = rt::dynamicCast<NSArray>(track->objectForKey(kKWBrushAllPointsKey));
    ASSERT_TRUE(points);
    EXPECT_EQ(points->count(), 3u);
}

TEST_F(KWDrawViewTest, AStrokeWhoseEndWasLostEndsWhenTheNextBegins)
{
    // Touches handed to the view itself, so the first stroke's lift never arrives.
    auto fingerAt = [this](CGPoint point) {
        auto touch = rt::make<UITouch>();
        touch->beginAt(root, point, 0, 1);
        auto event = rt::make<UIEvent>();
        event->addTouch(touch);
        return std::pair { touch, event };
    };
    auto [lost, lostEvent] = fingerAt({ 20, 20 });
    draw->touchesBegan({ lost }, lostEvent.get());
    lost->moveTo({ 80, 40 }, 0);
    draw->touchesMoved({ lost }, lostEvent.get());
    lost->moveTo({ 140, 30 }, 0);
    draw->touchesMoved({ lost }, lostEvent.get());
    EXPECT_TRUE(draw->isDrawing());
    EXPECT_EQ(heard, (std::vector<std::string> { "began" }));

    // The next finger first ends the open stroke: its track is kept and drawEnded pairs the
    // drawBegan already told.
    auto [next, nextEvent] = fingerAt({ 30, 200 });
    draw->touchesBegan({ next }, nextEvent.get());
    EXPECT_EQ(heard, (std::vector<std::string> { "began", "ended" }));
    EXPECT_EQ(draw->count(), 1);
    EXPECT_FALSE(draw->isDrawing());
    auto kept = rt::dynamicCast<NSDictionary>(draw->brushData()->objectAtIndex(0));
    ASSERT_TRUE(kept);
    auto keptPoints = rt::dynamicCast<NSArray>(kept->objectForKey(kKWBrushAllPointsKey));
    ASSERT_TRUE(keptPoints);
    EXPECT_EQ(keptPoints->count(), 3u);

    // The new stroke goes on as usual and is the second pair.
    next->moveTo({ 90, 220 }, 0);
    draw->touchesMoved({ next }, nextEvent.get());
    next->end(0);
    draw->touchesEnded({ next }, nextEvent.get());
    EXPECT_EQ(heard, (std::vector<std::string> { "began", "ended", "began", "ended" }));
    EXPECT_EQ(draw->count(), 2);
    expectPaired();
    EXPECT_EQ(strokeLayers().size(), 2u);

    // An open stroke that never moved leaves nothing behind, as a tap does.
    auto [still, stillEvent] = fingerAt({ 150, 150 });
    draw->touchesBegan({ still }, stillEvent.get());
    EXPECT_EQ(strokeLayers().size(), 3u);
    auto [after, afterEvent] = fingerAt({ 160, 160 });
    draw->touchesBegan({ after }, afterEvent.get());
    after->end(0);
    draw->touchesEnded({ after }, afterEvent.get());
    EXPECT_EQ(draw->count(), 2);
    EXPECT_EQ(strokeLayers().size(), 2u);
    expectPaired();
    EXPECT_EQ(heard.size(), 4u);
}

TEST_F(KWDrawViewTest, EditDataRoundTripsAndAddsAboveWhatIsThere)
{
    strokeAt(20);
    auto fluorescent = rt::make<KWFluorescentBrush>();
    fluorescent->setLineColor(UIColor::greenColor());
    draw->setBrush(fluorescent);
    strokeAt(60);
    draw->setBrush(pen(3, UIColor::blueColor()));
    strokeAt(100);
    auto data = draw->data();
    ASSERT_TRUE(data);
    auto records = rt::dynamicCast<NSArray>(data->objectForKey(kKWDrawViewDataKey));
    ASSERT_TRUE(records);
    ASSERT_EQ(records->count(), 3u);
    EXPECT_FALSE(records->isMutable());
    // The data is a copy: later strokes do not reach it.
    strokeAt(140);
    EXPECT_EQ(records->count(), 3u);

    auto copy = rt::make<KWDrawView>(CGRect { { 0, 0 }, { 300, 300 } });
    copy->setData(data);
    EXPECT_TRUE(copy->canUndo());
    EXPECT_EQ(copy->count(), 3);
    ASSERT_EQ(copy->layerArray()->count(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(copy->brushData()->objectAtIndex(i), records->objectAtIndex(i)) << i;
    auto replayed = rt::dynamicCast<CAShapeLayer>(copy->layerArray()->objectAtIndex(1));
    ASSERT_TRUE(replayed);
    EXPECT_EQ(replayed->lineCap(), kCALineCapSquare);

    // Given again, the strokes go on top of those present.
    copy->setData(data);
    EXPECT_EQ(copy->count(), 6);
    EXPECT_EQ(copy->brushData()->objectAtIndex(3), records->objectAtIndex(0));
    auto levels = std::vector<long> {};
    for (const auto& layer : copy->layer()->sublayers())
        levels.push_back(CALayerKWBrush::kw_level(*layer));
    EXPECT_EQ(levels, (std::vector<long> { 3, 3, 0, 0, 0, 0 }));
}

TEST_F(KWDrawViewTest, EditDataThatDrawsNothingAddsNothing)
{
    strokeAt(20);
    auto good = rt::dynamicCast<NSDictionary>(draw->brushData()->objectAtIndex(0));
    auto unknown = NSMutableDictionary::dictionary();
    unknown->setObject(NSString::string("KWNoSuchBrush"), kKWBrushClassNameKey);
    unknown->setObject(good->objectForKey(kKWBrushAllPointsKey), kKWBrushAllPointsKey);
    auto bare = NSMutableDictionary::dictionary();
    bare->setObject(NSString::string("KWBrush"), kKWBrushClassNameKey);
    // Tracks of real brushes that hold no points: nothing of them is drawn.
    auto pointless = [](const char* brush) {
        auto track = NSMutableDictionary::dictionary();
        track->setObject(NSString::string(brush), kKWBrushClassNameKey);
        return track;
    };

    struct Case {
        const char* name;
        rt::Ref<NSDictionary> data;
        long count;
    };
    auto list = [](std::initializer_list<rt::Id> items) {
        return NSDictionary::dictionary({ { NSString::string(kKWDrawViewDataKey), NSArray::array(items) } });
    };
    std::vector<Case> cases {
        { "nothing", nullptr, 0 },
        { "no key", NSDictionary::dictionary({ { NSString::string("other"), NSArray::array({ good }) } }),
            0 },
        { "not a list", NSDictionary::dictionary({ { NSString::string(kKWDrawViewDataKey), good } }), 0 },
        { "empty list", list({}), 0 },
        { "unknown, bare and odd records", list({ unknown, bare, NSString::string("x") }), 0 },
        { "one good among them", list({ unknown, good, bare }), 1 },
        { "tracks without points",
            list({ pointless("KWPaintBrush"), pointless("KWStampBrush"), pointless("KWHighlightBrush"),
                pointless("KWFluorescentBrush"), pointless("KWSmearBrush"), pointless("KWEraserBrush") }),
            0 },
    };
    for (const auto& c : cases) {
        auto view = rt::make<KWDrawView>(CGRect { { 0, 0 }, { 300, 300 } });
        view->setData(c.data);
        EXPECT_EQ(view->count(), c.count) << c.name;
        EXPECT_EQ(static_cast<long>(view->layerArray()->count()), c.count) << c.name;
        EXPECT_EQ(static_cast<long>(view->layer()->sublayers().size()), c.count) << c.name;
        view->undo();
        EXPECT_EQ(view->count(), 0) << c.name;
        EXPECT_TRUE(view->layer()->sublayers().empty()) << c.name;
    }
}

// Replaying edit data costs what it adds: a stamp track of a hundred thousand points, and a
// hundred thousand one-stamp tracks, each come back whole and in order. Each stamp and each track
// used to list every layer placed before it, which took many minutes.
TEST_F(KWDrawViewTest, ReplayingManyStampsOrTracksCostsWhatTheyAdd)
{
    constexpr size_t kMany = 100'000;
    auto stamp = rt::make<KWStampBrush>();
    stamp->setBundle(kwBrushShippedBundle());
    stamp->setPatterns(NSArray::array(
        { NSString::string("brush/fruit/1@2x.png"), NSString::string("brush/fruit/2@2x.png") }));
    ASSERT_TRUE(stamp->createDrawLayerWithPoint({ 10, 10 }));
    stamp->addPoint({ 10, 10 });
    auto one = stamp->allTracks();
    ASSERT_TRUE(one);
    auto point = rt::dynamicCast<NSArray>(one->objectForKey(kKWBrushAllPointsKey));
    ASSERT_TRUE(point && point->count() == 1);

    std::vector<rt::Id> points(kMany, point->objectAtIndex(0));
    auto longTrack = one->mutableCopy();
    longTrack->setObject(rt::make<NSArray>(std::move(points)), kKWBrushAllPointsKey);
    std::vector<rt::Id> tracks(kMany, rt::Id(one));
    struct Case {
        const char* name;
        rt::Ref<NSArray> records;
        size_t tracks;
        size_t stampsEach;
    };
    const Case cases[] = {
        { "one long track", NSArray::array({ longTrack }), 1, kMany },
        { "many short tracks", rt::make<NSArray>(std::move(tracks)), kMany, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = rt::make<KWDrawView>(CGRect { { 0, 0 }, { 300, 300 } });
        view->setData(NSDictionary::dictionary({ { NSString::string(kKWDrawViewDataKey), c.records } }));
        ASSERT_EQ(view->count(), long(c.tracks));
        auto layers = view->layer()->sublayers();
        auto tracks = view->layerArray();
        ASSERT_EQ(layers.size(), c.tracks);
        // Track k lies k-th from the bottom; its stamps take the patterns' turns in order.
        for (size_t k = 0; k < c.tracks; ++k)
            ASSERT_EQ(rt::Id(layers[k]), tracks->objectAtIndex(k)) << k;
        auto stamps = layers.back()->sublayers();
        ASSERT_EQ(stamps.size(), c.stampsEach);
        for (size_t i = 0; i < stamps.size(); ++i)
            ASSERT_EQ(stamps[i]->contents(), stamps[i % 2]->contents()) << i;
        if (stamps.size() > 1) {
            EXPECT_NE(stamps[0]->contents(), stamps[1]->contents());
        }
    }
}
