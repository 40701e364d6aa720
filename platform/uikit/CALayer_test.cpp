#include "platform/uikit/CALayer.h"
#include "platform/uikit/TestData_test.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSNumber.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Exception.h"
#include "platform/uikit/CAShapeLayer.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewAnimationRecorder.h"
#include "platform/uikit/UIViewRendering.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <numbers>

using namespace std::chrono_literals;

namespace {

CGColor rgb(double r, double g, double b, double a = 1)
{
    return CGColorCreateGenericRGB(r, g, b, a);
}

rt::Ref<CALayer> named(const char* name)
{
    auto layer = CALayer::layer();
    layer->setName(name);
    return layer;
}

std::string names(const std::vector<rt::Ref<CALayer>>& layers)
{
    std::string out;
    for (auto& layer : layers) {
        if (!out.empty())
            out += ' ';
        out += layer->isViewLayer() ? "view" + std::to_string(layer->view()->tag()) : layer->name();
    }
    return out;
}

TEST(CALayerTree, SublayersInsertAboveBelowAndLeave)
{
    auto root = named("root");
    auto a = named("a"), b = named("b"), c = named("c"), d = named("d");
    root->addSublayer(a);
    root->addSublayer(b);
    root->insertSublayerAtIndex(c, 0);
    root->insertSublayerAbove(d, a);
    EXPECT_EQ(names(root->sublayers()), "c a d b");
    root->insertSublayerBelow(c, b); // moves within the same superlayer
    EXPECT_EQ(names(root->sublayers()), "a d c b");
    root->insertSublayerAtIndex(a, 99);
    EXPECT_EQ(names(root->sublayers()), "d c b a");
    EXPECT_EQ(a->superlayer(), root);

    auto other = named("other");
    other->addSublayer(b); // taken from its old superlayer
    EXPECT_EQ(names(root->sublayers()), "d c a");
    b->removeFromSuperlayer();
    EXPECT_FALSE(b->superlayer());
    EXPECT_TRUE(other->sublayers().empty());

    root->replaceSublayer(c, b);
    EXPECT_EQ(names(root->sublayers()), "d b a");
    EXPECT_FALSE(c->superlayer());

    // zPosition decides the drawing order before the list does.
    d->setZPosition(1);
    EXPECT_EQ(names(root->sublayersInDrawingOrder()), "b a d");

    EXPECT_THROW(a->addSublayer(root), rt::Exception); // an ancestor
    EXPECT_THROW(a->addSublayer(a), rt::Exception);
    auto view = rt::make<UIView>(CGRectMake(0, 0, 10, 10));
    EXPECT_THROW(root->addSublayer(view->layer()), rt::Exception); // moves with its view
}

TEST(CALayerTree, AViewsLayerMergesSubviewsAndFreeSublayers)
{
    auto view = rt::make<UIView>(CGRectMake(0, 0, 100, 100));
    auto one = rt::make<UIView>(CGRectMake(0, 0, 10, 10));
    one->setTag(1);
    view->addSubview(one);
    auto bottom = named("bottom");
    auto top = named("top");
    view->layer()->insertSublayerAtIndex(bottom, 0);
    view->layer()->addSublayer(top);
    auto two = rt::make<UIView>(CGRectMake(0, 0, 10, 10));
    two->setTag(2);
    view->addSubview(two);
    EXPECT_EQ(names(view->layer()->sublayers()), "bottom view1 top view2");
    EXPECT_EQ(view->layer()->lastSublayer(), two->layer());
    EXPECT_EQ(one->layer()->superlayer(), view->layer());
    EXPECT_EQ(top->superlayer(), view->layer());

    view->bringSubviewToFront(one);
    EXPECT_EQ(names(view->layer()->sublayers()), "bottom view2 view1 top");
    EXPECT_EQ(view->layer()->lastSublayer(), top);
    view->layer()->insertSublayerBelow(named("mid"), one->layer());
    EXPECT_EQ(names(view->layer()->sublayers()), "bottom view2 mid view1 top");
    one->removeFromSuperview(); // what lay above it falls to the bottom
    EXPECT_EQ(names(view->layer()->sublayers()), "bottom top view2 mid");
    EXPECT_EQ(names({ view->layer()->lastSublayer() }), "mid");
    // Put on top, a free layer lies above the last subview; at an index, where the index says.
    view->layer()->addSublayer(named("last"));
    view->layer()->insertSublayerAtIndex(named("second"), 1);
    view->layer()->insertSublayerAtIndex(named("fourth"), 3);
    EXPECT_EQ(names(view->layer()->sublayers()), "bottom second top fourth view2 mid last");
}

// Adding a layer costs what it adds, not what is already there: a hundred thousand layers put on
// top, one at a time by each road, are there in order. Listing the sublayers on each insert made
// this run for minutes; a view's layer with a subview merged them with nested loops as well.
TEST(CALayerTree, ManyLayersGoOnTopInOrderByEveryRoad)
{
    constexpr size_t kLayers = 100'000;
    struct Case {
        const char* name;
        bool ofView; // the parent is a view's layer with one subview below the free layers
        void (*add)(CALayer& parent, const rt::Ref<CALayer>& layer);
    };
    const Case cases[] = {
        { "add", false, [](CALayer& parent, const rt::Ref<CALayer>& layer) { parent.addSublayer(layer); } },
        { "above the top", false,
            [](CALayer& parent, const rt::Ref<CALayer>& layer) {
                parent.insertSublayerAbove(layer, parent.lastSublayer());
            } },
        { "at an index past the end", false,
            [](CALayer& parent, const rt::Ref<CALayer>& layer) {
                parent.insertSublayerAtIndex(layer, 1L << 40);
            } },
        { "add to a view's layer", true,
            [](CALayer& parent, const rt::Ref<CALayer>& layer) { parent.addSublayer(layer); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = rt::make<UIView>(CGRectMake(0, 0, 10, 10));
        auto below = rt::make<UIView>(CGRectMake(0, 0, 10, 10));
        view->addSubview(below);
        auto parent = c.ofView ? view->layer() : CALayer::layer();
        std::vector<rt::Ref<CALayer>> added;
        added.reserve(kLayers);
        for (size_t i = 0; i < kLayers; ++i) {
            added.push_back(CALayer::layer());
            c.add(*parent, added.back());
        }
        auto list = parent->sublayers();
        size_t first = c.ofView ? 1 : 0;
        ASSERT_EQ(list.size(), kLayers + first);
        if (c.ofView) {
            EXPECT_EQ(list.front(), below->layer());
        }
        EXPECT_TRUE(std::equal(added.begin(), added.end(), list.begin() + long(first)));
        EXPECT_EQ(parent->lastSublayer(), added.back());
        EXPECT_EQ(added.back()->superlayer(), parent);
    }
}

TEST(CALayerTree, GeometryFollowsPositionAnchorAndTransform)
{
    auto layer = CALayer::layer();
    layer->setFrame(CGRectMake(10, 20, 40, 30));
    EXPECT_EQ(layer->position(), CGPointMake(30, 35));
    EXPECT_EQ(layer->bounds(), CGRectMake(0, 0, 40, 30));
    layer->setAnchorPoint(CGPointMake(0, 0));
    EXPECT_EQ(layer->frame(), CGRectMake(30, 35, 40, 30)); // the position stays; the frame moves
    layer->setTransform(CATransform3DMakeRotation(std::numbers::pi / 2, 0, 0, 1));
    CGRect turned = layer->frame();
    EXPECT_NEAR(turned.origin.x, 0, 1e-9); // turned about its top-left corner
    EXPECT_NEAR(turned.origin.y, 35, 1e-9);
    EXPECT_NEAR(turned.size.width, 30, 1e-9);
    EXPECT_NEAR(turned.size.height, 40, 1e-9);
    layer->setZPosition(NAN);
    EXPECT_EQ(layer->zPosition(), 0);

    // A frame set under a transform that keeps the axes is what the layer then shows.
    struct Case {
        CGAffineTransform transform;
        CGPoint anchor;
        CGSize bounds;
    };
    const Case cases[] = {
        { CGAffineTransformMakeScale(5, 5), { 0.5, 0.5 }, { 20, 12 } },
        { CGAffineTransformMakeScale(-2, 4), { 0.25, 0.75 }, { 50, 15 } },
        { CGAffineTransformTranslate(CGAffineTransformMakeScale(1, -1), 7, 9), { 0, 1 }, { 100, 60 } },
    };
    for (const auto& c : cases) {
        auto scaled = CALayer::layer();
        scaled->setAnchorPoint(c.anchor);
        scaled->setAffineTransform(c.transform);
        scaled->setFrame(CGRectMake(10, 20, 100, 60));
        CGRect shown = scaled->frame();
        EXPECT_NEAR(shown.origin.x, 10, 1e-9);
        EXPECT_NEAR(shown.origin.y, 20, 1e-9);
        EXPECT_NEAR(shown.size.width, 100, 1e-9);
        EXPECT_NEAR(shown.size.height, 60, 1e-9);
        EXPECT_EQ(scaled->bounds().size, c.bounds);
    }

    // A view's layer answers and moves the view.
    auto view = rt::make<UIView>(CGRectMake(0, 0, 20, 20));
    view->layer()->setPosition(CGPointMake(50, 50));
    EXPECT_EQ(view->frame(), CGRectMake(40, 40, 20, 20));
    view->layer()->setHidden(true);
    EXPECT_TRUE(view->isHidden());
    view->layer()->setBackgroundColor(rgb(1, 0, 0));
    ASSERT_TRUE(view->backgroundColor());
    EXPECT_EQ(view->backgroundColor()->CGColor(), rgb(1, 0, 0));
}

// A card with a soft shadow, a gradient strip, a stroked and filled star with a partial ring, a
// picture cut by a circular mask, and a bar turned about its left end.
rt::Ref<UIView> layerScene()
{
    auto root = rt::make<UIView>(CGRectMake(0, 0, 200, 120));
    root->setBackgroundColor(UIColor::whiteColor());

    auto card = CALayer::layer();
    card->setFrame(CGRectMake(15, 15, 60, 40));
    card->setBackgroundColor(rgb(0.3, 0.6, 1));
    card->setCornerRadius(8);
    card->setShadowOpacity(0.8f);
    card->setShadowRadius(4);
    card->setShadowOffset(CGSizeMake(4, 6));
    root->layer()->addSublayer(card);

    auto gradient = CAGradientLayer::layer();
    gradient->setFrame(CGRectMake(0, 100, 200, 20));
    gradient->setColors({ rgb(1, 0, 0), rgb(1, 1, 0), rgb(0, 0.8, 0) });
    gradient->setLocations({ 0, 0.3, 1 });
    gradient->setStartPoint(CGPointMake(0, 0.5));
    gradient->setEndPoint(CGPointMake(1, 0.5));
    root->layer()->addSublayer(gradient);

    auto star = CAShapeLayer::layer();
    star->setPosition(CGPointMake(125, 35)); // zero bounds: the path draws about the position
    CGPath path;
    for (int i = 0; i < 10; ++i) {
        double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        double r = i % 2 ? 10 : 25;
        CGPoint p { r * std::cos(angle), r * std::sin(angle) };
        i == 0 ? path.moveToPoint(p) : path.addLineToPoint(p);
    }
    path.closeSubpath();
    star->setPath(path);
    star->setFillColor(rgb(1, 0.8, 0));
    star->setStrokeColor(rgb(0.5, 0, 0.5));
    star->setLineWidth(2);
    star->setLineJoin(kCALineJoinRound);
    root->layer()->addSublayer(star);

    auto ring = CAShapeLayer::layer();
    ring->setFrame(CGRectMake(160, 10, 30, 30));
    CGPath circle;
    circle.addArc(CGPointMake(15, 15), 12, -std::numbers::pi / 2, 3 * std::numbers::pi / 2,
        ArcDirection::IncreasingAngle);
    ring->setPath(circle);
    ring->setFillColor(std::nullopt);
    ring->setStrokeColor(rgb(0, 0.6, 0));
    ring->setLineWidth(4);
    ring->setLineCap(kCALineCapRound);
    ring->setStrokeEnd(0.75);
    root->layer()->addSublayer(ring);

    auto picture = CALayer::layer();
    picture->setFrame(CGRectMake(15, 62, 36, 36));
    std::vector<uint8_t> pixels { 255, 0, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 255, 0, 255, 255 };
    picture->setContents(CGImage::create(2, 2, std::move(pixels), ImageOpacity::Opaque));
    auto mask = CAShapeLayer::layer();
    mask->setFrame(picture->bounds());
    CGPath disc;
    disc.addEllipseInRect(CGRectMake(0, 0, 36, 36));
    mask->setPath(disc);
    picture->setMask(mask);
    root->layer()->addSublayer(picture);

    auto bar = CALayer::layer();
    bar->setBounds(CGRectMake(0, 0, 50, 8));
    bar->setAnchorPoint(CGPointMake(0, 0.5));
    bar->setPosition(CGPointMake(100, 80));
    bar->setAffineTransform(CGAffineTransformMakeRotation(-std::numbers::pi / 6));
    bar->setBackgroundColor(rgb(0.2, 0.2, 0.2));
    root->layer()->addSublayer(bar);
    return root;
}

TEST(CALayerRendering, ShadowGradientShapeAndMaskMatchTheExpectedPicture)
{
    auto root = layerScene();
    auto image = UIViewRenderImage(*root, 2);
    ASSERT_TRUE(image);
    auto result = cg::compareWithExpectedPNG(*image->CGImage(), testdata("layers.png"));
    EXPECT_TRUE(result.matched) << result.message;

    const CGImage& pixels = *image->CGImage();
    auto at = [&](double x, double y) { return pixels.pixelAt(size_t(x * 2), size_t(y * 2)); };
    auto near = [](cg::PixelRGBA actual, cg::PixelRGBA expected) {
        return std::abs(actual.r - expected.r) <= 6 && std::abs(actual.g - expected.g) <= 6
            && std::abs(actual.b - expected.b) <= 6 && std::abs(actual.a - expected.a) <= 6;
    };
    EXPECT_TRUE(near(at(45, 35), { 77, 153, 255, 255 })); // the card
    auto shadow = at(77, 60); // below and right of the card, in its shadow
    EXPECT_LT(shadow.r, 230);
    EXPECT_EQ(shadow.r, shadow.b); // grey
    EXPECT_EQ(at(2, 2), (cg::PixelRGBA { 255, 255, 255, 255 })); // far from any shadow
    EXPECT_TRUE(near(at(0.5, 110), { 255, 0, 0, 255 })); // gradient start
    EXPECT_EQ(at(199.5, 110).r, 0);
    EXPECT_EQ(at(125, 35), (cg::PixelRGBA { 255, 204, 0, 255 })); // star middle
    EXPECT_EQ(at(17, 64), (cg::PixelRGBA { 255, 255, 255, 255 })); // cut by the mask
    EXPECT_TRUE(near(at(24, 71), { 255, 0, 255, 255 })); // the picture inside the disc
    EXPECT_EQ(at(160 + 27, 10 + 15), (cg::PixelRGBA { 0, 153, 0, 255 })); // the ring, right side
    EXPECT_EQ(at(160 + 6.5, 10 + 6.5), (cg::PixelRGBA { 255, 255, 255, 255 })); // top left: beyond the end
}

TEST(CALayerRendering, OpacityHiddenShadowPathAndZPosition)
{
    auto root = rt::make<UIView>(CGRectMake(0, 0, 40, 20));
    auto under = CALayer::layer();
    under->setFrame(CGRectMake(0, 0, 40, 20));
    under->setBackgroundColor(rgb(0, 0, 1));
    under->setZPosition(-1);
    auto over = CALayer::layer();
    over->setFrame(CGRectMake(0, 0, 20, 20));
    over->setBackgroundColor(rgb(1, 0, 0));
    over->setOpacity(0.5f);
    auto gone = CALayer::layer();
    gone->setFrame(CGRectMake(20, 0, 20, 20));
    gone->setBackgroundColor(rgb(0, 1, 0));
    gone->setHidden(true);
    root->layer()->addSublayer(over);
    root->layer()->addSublayer(gone);
    root->layer()->addSublayer(under); // added last, drawn first
    auto image = UIViewRenderImage(*root, 1);
    auto half = image->CGImage()->pixelAt(10, 10);
    EXPECT_NEAR(half.r, 128, 2);
    EXPECT_NEAR(half.b, 127, 2);
    EXPECT_EQ(image->CGImage()->pixelAt(30, 10), (cg::PixelRGBA { 0, 0, 255, 255 }));

    // A shadow path casts a shadow even for a layer that draws nothing.
    auto empty = rt::make<UIView>(CGRectMake(0, 0, 40, 20));
    auto caster = CALayer::layer();
    caster->setFrame(CGRectMake(0, 0, 10, 10));
    caster->setShadowPath(CGPathCreateWithRect(CGRectMake(0, 0, 10, 10), nullptr));
    caster->setShadowOpacity(1);
    caster->setShadowRadius(0);
    caster->setShadowOffset(CGSizeMake(20, 5));
    caster->setShadowColor(rgb(0, 0, 0));
    empty->layer()->addSublayer(caster);
    auto shadowed = UIViewRenderImage(*empty, 1);
    EXPECT_EQ(shadowed->CGImage()->pixelAt(25, 10), (cg::PixelRGBA { 0, 0, 0, 255 }));
    EXPECT_EQ(shadowed->CGImage()->pixelAt(5, 5).a, 0);
}

// Notes its delegate messages with the clock's milliseconds.
class AnimationListener final : public rt::Object {
    RT_CLASS(AnimationListener, rt::Object)
public:
    void started(CAAnimation*) { log.push_back("start " + std::to_string(now())); }
    void stopped(CAAnimation*, bool finished)
    {
        log.push_back(std::string(finished ? "finished " : "stopped ") + std::to_string(now()));
    }
    long now() const
    {
        return long(
            std::chrono::duration_cast<std::chrono::milliseconds>(dsp::Clock::now() - dsp::kVirtualStart)
                .count());
    }
    std::vector<std::string> log;
};

RT_IMPLEMENT(AnimationListener)
{
    cls.method<&AnimationListener::started>("animationDidStart:");
    cls.method<&AnimationListener::stopped>("animationDidStop:finished:");
}

TEST(CAAnimations, KeyedAnimationsTellTheirDelegatesOnTheClock)
{
    dsp::VirtualClockScope clock;
    auto layer = CAShapeLayer::layer();
    auto listener = rt::make<AnimationListener>();
    auto fade = CABasicAnimation::animationWithKeyPath("opacity");
    fade->setFromValue(NSNumber::numberWithInt(0));
    fade->setToValue(NSNumber::numberWithInt(1));
    fade->setDuration(0.25);
    fade->setDelegate(listener);
    layer->addAnimation(fade, nsstr("fade"));
    EXPECT_FALSE(fade->isRunning()); // a copy runs
    auto running = layer->animationForKey(nsstr("fade"));
    ASSERT_TRUE(running);
    EXPECT_NE(running, fade);
    EXPECT_EQ(layer->opacity(), 1); // the model stays
    dsp::advance(250ms);
    EXPECT_EQ(listener->log, (std::vector<std::string> { "start 0", "finished 250" }));
    EXPECT_FALSE(layer->animationForKey(nsstr("fade")));

    // Kept after the end when asked; replaced under the same key; an endless one ends when removed.
    listener->log.clear();
    auto path = CABasicAnimation::animationWithKeyPath("path");
    path->setDuration(0.5);
    path->setRemovedOnCompletion(false);
    path->setDelegate(listener);
    layer->addAnimation(path, nsstr("path"));
    dsp::advance(600ms);
    EXPECT_TRUE(layer->animationForKey(nsstr("path")));
    auto spin = CABasicAnimation::animationWithKeyPath("transform.rotation.z");
    spin->setRepeatCount(HUGE_VALF);
    spin->setDuration(1);
    spin->setDelegate(listener);
    layer->addAnimation(spin, nsstr("path"));
    dsp::advance(5s);
    layer->removeAnimationForKey(nsstr("path"));
    dsp::runUntilIdle();
    EXPECT_EQ(listener->log,
        (std::vector<std::string> { "start 250", "finished 750", "start 850", "stopped 5850" }));

    auto repeated = CABasicAnimation::animationWithKeyPath("position");
    repeated->setDuration(0.1);
    repeated->setRepeatCount(3);
    repeated->setAutoreverses(true);
    EXPECT_DOUBLE_EQ(*repeated->activeDuration(), 0.6);
    bool heard = false;
    auto transition = CATransition::transition();
    transition->setType(kCATransitionPush);
    transition->setSubtype(kCATransitionFromRight);
    transition->setCompletion([&](bool finished) { heard = finished; });
    layer->addAnimation(transition, nullptr);
    EXPECT_EQ(layer->animationKeys()->count(), 1u);
    EXPECT_TRUE(layer->animationForKey(nsstr("transition"))); // a transition's own key
    dsp::advance(250ms); // the default duration
    EXPECT_TRUE(heard);
}

TEST(CAAnimations, RemoveAllEndsKeyedAndViewAnimations)
{
    dsp::VirtualClockScope clock;
    UIViewAnimationRecorder::clear();
    auto view = rt::make<UIView>(CGRectMake(0, 0, 10, 10));
    std::vector<std::string> heard;
    auto move = CABasicAnimation::animationWithKeyPath("position");
    move->setDuration(1);
    move->setCompletion(
        [&](bool finished) { heard.push_back(finished ? "keyed finished" : "keyed stopped"); });
    view->layer()->addAnimation(move, nsstr("move"));
    UIView::animateWithDuration(
        1, [&] { view->setAlpha(0.5); },
        [&](bool finished) { heard.push_back(finished ? "view finished" : "view stopped"); });
    dsp::advance(100ms);
    view->layer()->removeAllAnimations();
    dsp::advance(2s);
    EXPECT_EQ(heard, (std::vector<std::string> { "keyed stopped", "view stopped" }));
    EXPECT_FALSE(view->layer()->animationKeys());
    UIViewAnimationRecorder::clear();
}

// Answers itself as the action of a layer entering or leaving a superlayer, NSNull for any other
// key, and notes each action run.
class OrderActionDelegate final : public rt::Object {
    RT_CLASS(OrderActionDelegate, rt::Object)
public:
    rt::Id actionFor(CALayer*, NSString* key)
    {
        asked.push_back(key->utf8());
        if (answersNull)
            return rt::make<NSNull>();
        if (key->utf8() == kCAOnOrderIn || key->utf8() == kCAOnOrderOut)
            return rt::Id(this);
        return rt::make<NSNull>();
    }
    void run(NSString* key, rt::Object* object, rt::Object*)
    {
        auto* layer = dynamic_cast<CALayer*>(object);
        auto superlayer = layer ? layer->superlayer() : nullptr;
        log.push_back(key->utf8() + " " + (layer ? layer->name() : "?") + " under "
            + (superlayer ? superlayer->name() : "none"));
    }
    std::vector<std::string> asked;
    std::vector<std::string> log;
    bool answersNull { false };
};

RT_IMPLEMENT(OrderActionDelegate)
{
    cls.method<&OrderActionDelegate::actionFor>("actionForLayer:forKey:");
    cls.method<&OrderActionDelegate::run>("runActionForKey:object:arguments:");
}

TEST(CALayerActions, AFreeLayersDelegateRunsItsOrderInAndOutActions)
{
    struct Case {
        const char* name;
        std::function<void(CALayer& root, CALayer& other, const rt::Ref<CALayer>& layer)> change;
        std::vector<std::string> log;
    } cases[] = {
        { "added", [](CALayer& root, CALayer&, const rt::Ref<CALayer>& layer) { root.addSublayer(layer); },
            { "onOrderIn layer under root" } },
        { "inserted at an index",
            [](CALayer& root, CALayer&, const rt::Ref<CALayer>& layer) {
                root.insertSublayerAtIndex(layer, 0);
            },
            { "onOrderIn layer under root" } },
        { "removed",
            [](CALayer& root, CALayer&, const rt::Ref<CALayer>& layer) {
                root.addSublayer(layer);
                layer->removeFromSuperlayer();
            },
            { "onOrderIn layer under root", "onOrderOut layer under none" } },
        { "moved to another superlayer",
            [](CALayer& root, CALayer& other, const rt::Ref<CALayer>& layer) {
                root.addSublayer(layer);
                other.addSublayer(layer);
            },
            { "onOrderIn layer under root", "onOrderOut layer under none", "onOrderIn layer under other" } },
        { "replaced",
            [](CALayer& root, CALayer&, const rt::Ref<CALayer>& layer) {
                root.addSublayer(layer);
                root.replaceSublayer(layer, named("replacement"));
            },
            { "onOrderIn layer under root", "onOrderOut layer under none" } },
        { "removed without a superlayer",
            [](CALayer&, CALayer&, const rt::Ref<CALayer>& layer) { layer->removeFromSuperlayer(); }, {} },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = named("root"), other = named("other"), layer = named("layer");
        auto delegate = rt::make<OrderActionDelegate>();
        layer->setDelegate(delegate);
        c.change(*root, *other, layer);
        EXPECT_EQ(delegate->log, c.log);
    }
}

TEST(CALayerActions, NoActionRunsForNullAnswersOtherKeysOrAViewsLayer)
{
    auto root = named("root");
    auto layer = named("layer");
    auto delegate = rt::make<OrderActionDelegate>();
    delegate->answersNull = true;
    layer->setDelegate(delegate);
    root->addSublayer(layer);
    layer->removeFromSuperlayer();
    EXPECT_EQ(delegate->asked, (std::vector<std::string> { "onOrderIn", "onOrderOut" }));
    EXPECT_TRUE(delegate->log.empty());

    delegate->answersNull = false;
    EXPECT_FALSE(layer->actionForKey("bounds"));
    EXPECT_TRUE(layer->actionForKey(kCAOnOrderIn));
    // A delegate that answers no actions at all.
    auto plain = named("plain");
    plain->setDelegate(rt::make<NSArray>());
    root->addSublayer(plain);
    EXPECT_FALSE(plain->actionForKey(kCAOnOrderIn));

    // A view's layer keeps to its view, which has no actions, even with another delegate.
    auto parent = rt::make<UIView>();
    auto child = rt::make<UIView>();
    child->layer()->setDelegate(delegate);
    delegate->asked.clear();
    parent->addSubview(child);
    child->removeFromSuperview();
    EXPECT_TRUE(delegate->asked.empty());
    EXPECT_TRUE(delegate->log.empty());
}

} // namespace
