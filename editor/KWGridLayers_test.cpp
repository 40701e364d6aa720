#include "editor/KWGridLayer.h"
#include "editor/KWGridMaskLayer.h"
#include "editor/KWSafeAreaMaskView.h"

#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

using namespace std::chrono_literals;

rt::Ref<NSString> pathKey()
{
    return NSString::string("kw_gridLayer_contentsRectAnimate");
}

rt::Ref<NSString> opacityKey()
{
    return NSString::string("kw_maskLayer_opacityAnimate");
}

bool filled(const KWGridMaskLayer& layer, CGPoint point)
{
    return layer.path() && layer.path()->containsPoint(point, kCGPathFillRuleEvenOdd);
}

class KWGridLayersTest : public ::testing::Test {
protected:
    dsp::VirtualClockScope clock;
};

} // namespace

TEST_F(KWGridLayersTest, TheGridIsThreeByThreeWithBracketsOnePointOutside)
{
    auto layer = KWGridLayer::layer();
    layer->setGridColor(UIColor::whiteColor());
    layer->setGridRect({ { 100, 100 }, { 300, 210 } });
    ASSERT_TRUE(layer->path());
    const CGPath& path = *layer->path();
    EXPECT_EQ(path.pathBoundingBox(), (CGRect { { 99, 99 }, { 302, 212 } }));
    // Lines at thirds, then the four brackets.
    auto elements = path.elements();
    ASSERT_EQ(elements.size(), 16u + 12u);
    EXPECT_EQ(elements[2].points[0], (CGPoint { 200, 100 }));
    EXPECT_EQ(elements[3].points[0], (CGPoint { 200, 310 }));
    EXPECT_EQ(elements[10].points[0], (CGPoint { 100, 170 }));
    EXPECT_EQ(elements[16].points[0], (CGPoint { 99, 114 }));
    EXPECT_EQ(elements[17].points[0], (CGPoint { 99, 99 }));
    EXPECT_EQ(elements[18].points[0], (CGPoint { 114, 99 }));
    EXPECT_EQ(elements[25].points[0], (CGPoint { 114, 311 }));
    EXPECT_EQ(elements[27].points[0], (CGPoint { 99, 296 }));
    EXPECT_EQ(layer->strokeColor(), UIColor::whiteColor()->CGColor());
    EXPECT_EQ(layer->fillColor(), UIColor::clearColor()->CGColor());
    EXPECT_EQ(layer->shadowOpacity(), 0.5f);
}

TEST_F(KWGridLayersTest, AnAnimatedRectangleCompletesWhenItsAnimationStops)
{
    auto layer = KWGridLayer::layer();
    layer->setGridRect({ { 0, 0 }, { 90, 90 } });
    auto before = layer->path();
    std::vector<bool> heard;
    layer->setGridRect({ { 10, 10 }, { 300, 300 } }, true, [&](bool finished) { heard.push_back(finished); });

    auto animation = rt::dynamicCast<CABasicAnimation>(layer->animationForKey(pathKey()));
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->keyPath(), "path");
    EXPECT_EQ(animation->duration(), 0.25);
    EXPECT_FALSE(animation->isRemovedOnCompletion());
    EXPECT_TRUE(rt::respondsTo(animation->delegate(), rt::sel("animationDidStop:finished:")));
    auto from = rt::dynamicCast<KWGridLayer::PathValue>(animation->fromValue());
    auto to = rt::dynamicCast<KWGridLayer::PathValue>(animation->toValue());
    ASSERT_TRUE(from && to);
    EXPECT_EQ(from->path(), before);
    EXPECT_EQ(to->path(), layer->path());
    EXPECT_EQ(layer->gridRect(), (CGRect { { 10, 10 }, { 300, 300 } }));

    dsp::runUntilIdle();
    dsp::advance(200ms);
    EXPECT_TRUE(heard.empty());
    dsp::advance(100ms);
    EXPECT_EQ(heard, std::vector<bool> { true });
    EXPECT_FALSE(layer->animationForKey(pathKey()));
    dsp::advance(1s);
    EXPECT_EQ(heard, std::vector<bool> { true });
}

TEST_F(KWGridLayersTest, TheLatestCompletionIsTheOneCalled)
{
    auto layer = KWGridLayer::layer();
    std::vector<int> heard;
    layer->setGridRect({ { 0, 0 }, { 100, 100 } }, true, [&](bool) { heard.push_back(1); });
    dsp::advance(100ms);
    layer->setGridRect({ { 0, 0 }, { 200, 200 } }, true, [&](bool) { heard.push_back(2); });
    dsp::advance(1s);
    EXPECT_EQ(heard, std::vector<int> { 2 });

    // A change without animation completes the pending one at once, and only once.
    heard.clear();
    layer->setGridRect({ { 0, 0 }, { 100, 100 } }, true, [&](bool) { heard.push_back(3); });
    layer->setGridRect({ { 0, 0 }, { 120, 120 } });
    EXPECT_EQ(heard, std::vector<int> { 3 });
    dsp::advance(1s);
    EXPECT_EQ(heard, std::vector<int> { 3 });

    // Another animation's stop is none of the layer's business.
    heard.clear();
    layer->setGridRect({ { 0, 0 }, { 100, 100 } }, true, [&](bool) { heard.push_back(4); });
    auto stranger = CABasicAnimation::animationWithKeyPath("path");
    layer->animationDidStop(stranger.get(), true);
    EXPECT_TRUE(heard.empty());
    dsp::advance(1s);
    EXPECT_EQ(heard, std::vector<int> { 4 });
}

// A grid that leaves the editor while its path still moves goes with it: its animation doesn't
// keep it alive.
TEST_F(KWGridLayersTest, ALayerDroppedWhileItsPathMovesGoes)
{
    rt::Weak<KWGridLayer> weak;
    bool heard = false;
    {
        auto layer = KWGridLayer::layer();
        weak = rt::Weak<KWGridLayer>(layer);
        layer->setGridRect({ { 0, 0 }, { 100, 100 } }, true, [&](bool) { heard = true; });
    }
    EXPECT_FALSE(weak.lock());
    dsp::advance(1s);
    EXPECT_FALSE(heard);
}

TEST_F(KWGridLayersTest, TheMaskFillsEverythingButTheHole)
{
    auto mask = KWGridMaskLayer::layer();
    mask->setFrame({ { 0, 0 }, { 500, 700 } });
    mask->setMaskColor(UIColor::colorWithWhite(0, 0.5)->CGColor());
    EXPECT_EQ(mask->fillRule(), kCAFillRuleEvenOdd);
    EXPECT_EQ(mask->maskColor(), UIColor::colorWithWhite(0, 0.5)->CGColor());

    mask->setMaskRect({ { 100, 100 }, { 300, 200 } }, true);
    EXPECT_TRUE(filled(*mask, { 50, 50 }));
    EXPECT_TRUE(filled(*mask, { 450, 650 }));
    EXPECT_FALSE(filled(*mask, { 200, 200 }));
    auto fade = rt::dynamicCast<CABasicAnimation>(mask->animationForKey(opacityKey()));
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->keyPath(), "opacity");
    EXPECT_EQ(fade->duration(), 0.25);
    EXPECT_EQ(rt::dynamicCast<NSNumber>(fade->fromValue())->doubleValue(), 0);
    EXPECT_EQ(rt::dynamicCast<NSNumber>(fade->toValue())->doubleValue(), 1);

    // Without animation a running fade is taken off.
    mask->clearMask();
    EXPECT_FALSE(mask->animationForKey(opacityKey()));
    EXPECT_EQ(mask->maskRect(), CGRect {});
    for (CGPoint p : { CGPoint { 50, 50 }, CGPoint { 200, 200 } })
        EXPECT_FALSE(filled(*mask, p));

    // A hole at no finite place is no hole: the mask is cleared.
    mask->setMaskRect({ { 100, 100 }, { 300, 200 } });
    mask->setMaskRect({ { std::nan(""), 0 }, { 10, 10 } }, false);
    EXPECT_EQ(mask->maskRect(), CGRect {});
    EXPECT_FALSE(filled(*mask, { 50, 50 }));
}

TEST_F(KWGridLayersTest, TheSafeAreaMaskShowsItsHoleOnlyWhileShown)
{
    auto view = rt::make<KWSafeAreaMaskView>(CGRect { {}, { 375, 812 } });
    auto mask = view->gridMaskLayer();
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->bounds(), view->bounds());
    EXPECT_FALSE(view->showMaskLayer());

    view->setMaskRect({ { 0, 88 }, { 375, 600 } });
    EXPECT_EQ(mask->maskRect(), CGRect {});
    view->setShowMaskLayer(true);
    EXPECT_EQ(mask->maskRect(), (CGRect { { 0, 88 }, { 375, 600 } }));
    EXPECT_TRUE(mask->animationForKey(opacityKey()));
    EXPECT_TRUE(filled(*mask, { 10, 40 }));
    EXPECT_FALSE(filled(*mask, { 10, 400 }));

    view->setMaskRect({ { 0, 100 }, { 375, 500 } });
    EXPECT_EQ(mask->maskRect(), (CGRect { { 0, 100 }, { 375, 500 } }));

    // Showing again changes nothing (no new fade starts).
    dsp::advance(1s);
    EXPECT_FALSE(mask->animationForKey(opacityKey()));
    view->setShowMaskLayer(true);
    EXPECT_FALSE(mask->animationForKey(opacityKey()));

    view->setShowMaskLayer(false);
    EXPECT_EQ(mask->maskRect(), CGRect {});
    EXPECT_TRUE(mask->animationForKey(opacityKey()));
    EXPECT_EQ(view->maskRect(), (CGRect { { 0, 100 }, { 375, 500 } }));
}
