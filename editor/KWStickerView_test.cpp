// The item layer: start scales and limits of new items, the display scale, the remove area while an
// item is dragged, saving and restoring the items, and the editing protocol's item operations with
// the delegate's three item callbacks.
#include "editor/KWStickerItem.h"
#include "editor/KWStickerItem_test.h"
#include "editor/KWStickerView.h"
#include "editor/KWText.h"
#include "editor/UIViewKWEditingProtocol.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSAttributedString.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSKeyedArchiver.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSValue.h"
#include "platform/coregraphics/NSStringDrawing.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/UIKitDriverTouches.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

CGPoint stickerViewTestMiddleOnScreen(UIView& view)
{
    CGRect bounds = view.bounds();
    return view.convertPointToView({ CGRectGetMidX(bounds), CGRectGetMidY(bounds) }, nullptr);
}

// A controller that hears the item callbacks.
class StickerViewTestDelegate final : public rt::Object {
    RT_CLASS(StickerViewTestDelegate, rt::Object)
public:
    void selected(bool active) { heard.push_back(active ? "tap active" : "tap"); }
    void began() { heard.push_back("began"); }
    void ended() { heard.push_back("ended"); }
    std::vector<std::string> heard;
};

} // namespace

RT_IMPLEMENT(StickerViewTestDelegate)
{
    cls.method<&StickerViewTestDelegate::selected>("kw_photoEditStickerDidSelectViewIsActive:");
    cls.method<&StickerViewTestDelegate::began>("kw_photoEditStickerMovingBegan");
    cls.method<&StickerViewTestDelegate::ended>("kw_photoEditStickerMovingEnded");
}

namespace {

// A layer filling the key window, registered with a leaf that forwards nothing, under a view that
// forwards to it (as the canvas does).
class StickerViewTest : public KeyWindowTest {
protected:
    StickerViewTest()
    {
        leaf = rt::make<UIView>(window->bounds());
        layer = rt::make<KWStickerView>(window->bounds());
        leaf->addSubview(layer);
        window->addSubview(leaf);
        UIViewKWEditingProtocol::setKw_stickerView(leaf.get(), layer);
        top = rt::make<UIView>();
        UIViewKWEditingProtocol::setKw_protocolxecutor(top.get(), leaf);
    }
    ~StickerViewTest() override
    {
        KWStickerView::KWStickerViewDeactivated();
        UIViewKWEditingProtocol::clearProtocolxecutor(top.get());
        UIViewKWEditingProtocol::clearProtocolxecutor(leaf.get());
        leaf->removeFromSuperview();
    }

    rt::Ref<UIView> leaf;
    rt::Ref<KWStickerView> layer;
    rt::Ref<UIView> top;
};

struct StickerStartCase {
    const char* name;
    double screenScale;
    double start;
};

void PrintTo(const StickerStartCase& c, std::ostream* os)
{
    *os << c.name;
}

class StickerViewStartTest : public StickerViewTest,
                             public ::testing::WithParamInterface<StickerStartCase> { };

} // namespace

TEST_P(StickerViewStartTest, ANewTextItemStartsAtItsRenderedSizeOnScreenWithinTheLimits)
{
    const auto& c = GetParam();
    UIViewKWEditingProtocol::setScreenScale(top.get(), c.screenScale);
    UIViewKWEditingProtocol::createSticker(top.get(), editor_test::whiteTextStickerItem("Hi"));
    ASSERT_EQ(layer->count(), 1u);
    auto view = layer->movingViews().front();
    EXPECT_NEAR(view->scale(), c.start, 1e-9);
    EXPECT_DOUBLE_EQ(view->minScale(), 0.3);
    EXPECT_DOUBLE_EQ(view->maxScale(), 3.0);
    EXPECT_DOUBLE_EQ(view->screenScale(), c.screenScale);
    EXPECT_TRUE(view->isActive());
    EXPECT_EQ(layer->selectMovingView(), view);
    // At the middle of the key window.
    CGRect screen = window->bounds();
    EXPECT_EQ(view->center(), CGPointMake(CGRectGetMidX(screen), CGRectGetMidY(screen)));
    // Pinching never leaves the limits.
    view->setScale(10);
    EXPECT_DOUBLE_EQ(view->scale(), 3.0);
    view->setScale(0.01);
    EXPECT_DOUBLE_EQ(view->scale(), 0.3);
}

INSTANTIATE_TEST_SUITE_P(DisplayScales, StickerViewStartTest,
    ::testing::Values(StickerStartCase { "One", 1, 1 }, StickerStartCase { "Half", 0.5, 2 },
        StickerStartCase { "AFifthIsClampedToThree", 0.2, 3 }, StickerStartCase { "Four", 4, 0.3 }),
    [](const ::testing::TestParamInfo<StickerStartCase>& info) { return std::string(info.param.name); });

TEST_F(StickerViewTest, OnlyAPositiveDisplayScaleReachesTheItems)
{
    UIViewKWEditingProtocol::createSticker(top.get(), editor_test::whiteTextStickerItem("Hi"));
    auto view = layer->movingViews().front();
    for (double refused : { 0.0, -1.0, std::nan(""), double(INFINITY) }) {
        layer->setScreenScale(refused);
        EXPECT_DOUBLE_EQ(layer->screenScale(), 1) << refused;
    }
    layer->setScreenScale(2);
    EXPECT_DOUBLE_EQ(view->screenScale(), 2);
    EXPECT_DOUBLE_EQ(UIViewKWEditingProtocol::screenScale(top.get()), 2);
}

namespace {

// The saved items as the layer hands them over, or after a trip through the keyed archive.
class StickerViewDataTest : public StickerViewTest, public ::testing::WithParamInterface<bool> { };

} // namespace

TEST_P(StickerViewDataTest, ItemsComeBackFromTheirDataInactiveWhereTheyWere)
{
    bool archived = GetParam();
    EXPECT_FALSE(layer->data());
    UIViewKWEditingProtocol::createSticker(top.get(), editor_test::whiteTextStickerItem("one"));
    UIViewKWEditingProtocol::createSticker(top.get(), editor_test::whiteTextStickerItem("two"));
    auto views = layer->movingViews();
    ASSERT_EQ(views.size(), 2u);
    views[0]->setScale(1.5, 0.7);
    views[0]->setCenter({ 80, 120 });
    views[1]->setMinScale(0.5);
    views[1]->setScale(0.6, -1.2);
    auto data = layer->data();
    ASSERT_TRUE(data);
    if (archived) {
        auto bytes = NSKeyedArchiver::archivedDataWithRootObject(data.get());
        ASSERT_TRUE(bytes);
        data = rt::dynamicCast<NSDictionary>(NSKeyedUnarchiver::unarchiveObjectWithData(bytes.get()));
        ASSERT_TRUE(data);
    }

    auto other = rt::make<KWStickerView>(window->bounds());
    window->addSubview(other);
    other->setData(data);
    auto restored = other->movingViews();
    ASSERT_EQ(restored.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        if (archived) {
            ASSERT_TRUE(restored[i]->item()->text());
            EXPECT_TRUE(restored[i]->item()->text()->isEqual(views[i]->item()->text().get()));
        } else {
            EXPECT_EQ(restored[i]->item(), views[i]->item());
        }
        EXPECT_DOUBLE_EQ(restored[i]->scale(), views[i]->scale());
        EXPECT_DOUBLE_EQ(restored[i]->rotation(), views[i]->rotation());
        EXPECT_DOUBLE_EQ(restored[i]->minScale(), views[i]->minScale());
        EXPECT_DOUBLE_EQ(restored[i]->maxScale(), views[i]->maxScale());
        EXPECT_EQ(restored[i]->center(), views[i]->center());
        EXPECT_FALSE(restored[i]->isActive());
        EXPECT_DOUBLE_EQ(restored[i]->screenScale(), 1);
    }
    other->removeFromSuperview();
}

INSTANTIATE_TEST_SUITE_P(Trips, StickerViewDataTest, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) {
        return std::string(info.param ? "Archived" : "InMemory");
    });

TEST_F(StickerViewTest, DataThatHoldsNoItemsAddsNone)
{
    auto key = [](std::string_view k) { return NSString::string(k); };
    auto entry = [&](rt::Id item, rt::Id scale, rt::Id centre) {
        auto made = NSMutableDictionary::dictionary();
        for (auto [k, value] :
            { std::pair { kKWStickerViewDataContent, item }, std::pair { kKWStickerViewDataScale, scale },
                std::pair { kKWStickerViewDataCenter, centre } })
            if (value)
                made->setObject(value, k);
        return made;
    };
    auto list = NSMutableArray::array();
    list->addObject(NSString::string("no entry"));
    list->addObject(entry(NSString::string("no item"), NSNumber::numberWithDouble(2), nullptr));
    list->addObject(entry(rt::make<KWStickerItem>(), NSNumber::numberWithDouble(2), nullptr));
    layer->setData(nullptr);
    layer->setData(NSDictionary::dictionary({}));
    layer->setData(
        NSDictionary::dictionary({ { key(kKWStickerViewDataMovingView), NSString::string("x") } }));
    layer->setData(NSDictionary::dictionary({ { key(kKWStickerViewDataMovingView), list } }));
    EXPECT_EQ(layer->count(), 0u);
    EXPECT_FALSE(layer->data());

    // Numbers that are no scales or no place keep the item's own.
    auto odd = NSMutableArray::array();
    odd->addObject(entry(editor_test::whiteTextStickerItem("Hi"), NSNumber::numberWithDouble(std::nan("")),
        NSValue::valueWithCGPoint({ INFINITY, 3 })));
    auto huge = entry(editor_test::whiteTextStickerItem("Hi"), NSNumber::numberWithDouble(1e300), nullptr);
    huge->setObject(NSNumber::numberWithDouble(1e300), kKWStickerViewDataMaxScale);
    odd->addObject(huge);
    layer->setData(NSDictionary::dictionary({ { key(kKWStickerViewDataMovingView), odd } }));
    ASSERT_EQ(layer->count(), 2u);
    for (const auto& view : layer->movingViews()) {
        EXPECT_DOUBLE_EQ(view->maxScale(), 3);
        EXPECT_LE(view->scale(), 3);
        EXPECT_TRUE(std::isfinite(view->center().x));
        EXPECT_TRUE(std::isfinite(view->frame().size.width));
    }
}

TEST_F(StickerViewTest, TheRemoveAreaFollowsTheDragAndTakesTheItemDroppedOnIt)
{
    auto delegate = rt::make<StickerViewTestDelegate>();
    UIViewKWEditingProtocol::setEditDelegate(top.get(), delegate);
    UIViewKWEditingProtocol::createSticker(top.get(), editor_test::whiteTextStickerItem("Hi"));
    auto view = layer->movingViews().front();
    view->setCenter({ 180, 250 });
    CGRect own = layer->bounds();

    // Dragged in the upper half: the area shows at the bottom; in it, it turns red; out again, it
    // goes for the rest of the drag.
    ui::TouchDriver touches(*window);
    CGPoint start = stickerViewTestMiddleOnScreen(*view->contentView());
    size_t finger = touches.down(start);
    touches.wait(0.05);
    touches.move(finger, { start.x, start.y + 20 });
    touches.wait(0.05);
    auto area = layer->movingRemoveView();
    ASSERT_TRUE(area);
    EXPECT_DOUBLE_EQ(area->frame().origin.y, CGRectGetMaxY(own) - 130);
    EXPECT_DOUBLE_EQ(CGRectGetMidX(area->frame()), CGRectGetMidX(own));
    EXPECT_FALSE(area->isSelected());
    dsp::advance(300ms);
    EXPECT_DOUBLE_EQ(area->alpha(), 1);
    CGPoint inside
        = layer->convertPointToView({ CGRectGetMidX(area->frame()), CGRectGetMidY(area->frame()) }, nullptr);
    touches.move(finger, inside);
    touches.wait(0.05);
    EXPECT_TRUE(area->isSelected());
    EXPECT_EQ(area->backgroundColor()->CGColor(), area->selectedColor()->CGColor());
    touches.move(finger, { start.x, start.y + 40 });
    touches.wait(0.05);
    EXPECT_FALSE(layer->movingRemoveView());
    touches.move(finger, inside);
    touches.upAll();
    dsp::advance(300ms);
    EXPECT_FALSE(area->superview());
    EXPECT_EQ(layer->count(), 1u);
    EXPECT_EQ(delegate->heard, (std::vector<std::string> { "began", "ended" }));

    // Dragged in the lower half: the area shows at the top, and an item released on it goes.
    view->setCenter({ 180, CGRectGetMaxY(own) - 250 });
    start = stickerViewTestMiddleOnScreen(*view->contentView());
    finger = touches.down(start);
    touches.wait(0.05);
    touches.move(finger, { start.x, start.y - 20 });
    touches.wait(0.05);
    area = layer->movingRemoveView();
    ASSERT_TRUE(area);
    EXPECT_DOUBLE_EQ(area->frame().origin.y, 30);
    EXPECT_FALSE(area->isSelected());
    inside
        = layer->convertPointToView({ CGRectGetMidX(area->frame()), CGRectGetMidY(area->frame()) }, nullptr);
    touches.move(finger, inside);
    touches.wait(0.05);
    EXPECT_TRUE(area->isSelected());
    touches.upAll();
    EXPECT_EQ(layer->count(), 0u);
    EXPECT_FALSE(KWMovingView::activeEmoticonView());
    EXPECT_FALSE(UIViewKWEditingProtocol::getSelectSticker(top.get()));
}

TEST_F(StickerViewTest, TheProtocolSelectsActivatesChangesAndRemovesTheSelectedItem)
{
    auto delegate = rt::make<StickerViewTestDelegate>();
    UIViewKWEditingProtocol::setEditDelegate(top.get(), delegate);
    auto first = editor_test::whiteTextStickerItem("one");
    UIViewKWEditingProtocol::createSticker(top.get(), first);
    EXPECT_EQ(UIViewKWEditingProtocol::getSelectSticker(top.get()), rt::Id(first));

    // A tap on the active item: the delegate hears that it was active, and the layer is enabled.
    auto view = layer->selectMovingView();
    ASSERT_TRUE(view);
    ui::touchTap(*window, stickerViewTestMiddleOnScreen(*view->contentView()));
    EXPECT_EQ(delegate->heard, (std::vector<std::string> { "tap active" }));
    EXPECT_TRUE(UIViewKWEditingProtocol::stickerEnable(top.get()));

    UIViewKWEditingProtocol::stickerDeactivated(top.get());
    EXPECT_FALSE(view->isActive());
    EXPECT_FALSE(UIViewKWEditingProtocol::stickerEnable(top.get()));
    // The selection outlives the deactivation.
    EXPECT_EQ(UIViewKWEditingProtocol::getSelectSticker(top.get()), rt::Id(first));
    UIViewKWEditingProtocol::activeSelectStickerView(top.get());
    EXPECT_TRUE(view->isActive());

    auto second = editor_test::whiteTextStickerItem("a longer text");
    CGSize before = view->view()->bounds().size;
    UIViewKWEditingProtocol::changeSelectSticker(top.get(), second);
    EXPECT_EQ(view->item(), second);
    EXPECT_GT(view->view()->bounds().size.width, before.width);
    EXPECT_EQ(view->view()->superview(), rt::Ref<UIView>(view->contentView()));

    // Something that is no item changes nothing.
    UIViewKWEditingProtocol::changeSelectSticker(top.get(), NSString::string("text"));
    EXPECT_EQ(view->item(), second);

    UIViewKWEditingProtocol::removeSelectStickerView(top.get());
    EXPECT_EQ(layer->count(), 0u);
    EXPECT_FALSE(UIViewKWEditingProtocol::getSelectSticker(top.get()));
    // Something that is no item makes nothing.
    UIViewKWEditingProtocol::createSticker(top.get(), NSString::string("text"));
    EXPECT_EQ(layer->count(), 0u);
}

TEST_F(StickerViewTest, ARemoveAreaShownAgainWhileItFadesOutStays)
{
    layer->showMovingRemoveView();
    auto area = layer->movingRemoveView();
    ASSERT_TRUE(area);
    EXPECT_EQ(layer->count(), 1u);
    layer->dismissMovingRemoveView(true);
    EXPECT_FALSE(layer->movingRemoveView());
    dsp::advance(100ms);
    layer->showMovingRemoveView();
    dsp::advance(1s);
    EXPECT_EQ(layer->movingRemoveView(), area);
    EXPECT_EQ(area->superview(), rt::Ref<UIView>(layer));
    EXPECT_DOUBLE_EQ(area->alpha(), 1);
    layer->dismissMovingRemoveView(false);
    EXPECT_FALSE(area->superview());
    EXPECT_EQ(layer->count(), 0u);
}

namespace {

struct StickerScaleLimitCase {
    const char* name;
    double asked;
    bool taken;
};

void PrintTo(const StickerScaleLimitCase& c, std::ostream* os)
{
    *os << c.name;
}

class StickerViewScaleLimitTest : public StickerViewTest,
                                  public ::testing::WithParamInterface<StickerScaleLimitCase> { };

} // namespace

// Every road to a scale limit (the item's and the layer's setters, their runtime properties and the
// editing protocol) takes only a usable one: an unusable limit would make an item whose geometry
// overflows, or one that can never be shown.
TEST_P(StickerViewScaleLimitTest, OnlyAFinitePositiveBoundedLimitIsTaken)
{
    const auto& c = GetParam();
    layer->createStickerItem(editor_test::whiteTextStickerItem("Hi"));
    auto item = layer->selectMovingView();
    ASSERT_TRUE(item);
    struct Road {
        const char* name;
        std::function<void(double)> set;
        std::function<double()> get;
    };
    auto runtimeSet = [](rt::Id target, const char* selector) {
        return [target, selector](double value) { rt::send<void>(target, rt::sel(selector), value); };
    };
    std::vector<Road> roads {
        { "item min", [&](double v) { item->setMinScale(v); }, [&] { return item->minScale(); } },
        { "item max", [&](double v) { item->setMaxScale(v); }, [&] { return item->maxScale(); } },
        { "item runtime min", runtimeSet(rt::Id(item), "setMinScale:"), [&] { return item->minScale(); } },
        { "item runtime max", runtimeSet(rt::Id(item), "setMaxScale:"), [&] { return item->maxScale(); } },
        { "layer min", [&](double v) { layer->setMinScale(v); }, [&] { return layer->minScale(); } },
        { "layer max", [&](double v) { layer->setMaxScale(v); }, [&] { return layer->maxScale(); } },
        { "layer runtime min", runtimeSet(rt::Id(layer), "setMinScale:"), [&] { return layer->minScale(); } },
        { "layer runtime max", runtimeSet(rt::Id(layer), "setMaxScale:"), [&] { return layer->maxScale(); } },
        { "protocol min", [&](double v) { UIViewKWEditingProtocol::setStickerMinScale(top.get(), v); },
            [&] { return UIViewKWEditingProtocol::stickerMinScale(top.get()); } },
        { "protocol max", [&](double v) { UIViewKWEditingProtocol::setStickerMaxScale(top.get(), v); },
            [&] { return UIViewKWEditingProtocol::stickerMaxScale(top.get()); } },
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        double before = road.get();
        road.set(c.asked);
        if (c.taken)
            EXPECT_DOUBLE_EQ(road.get(), c.asked);
        else
            EXPECT_DOUBLE_EQ(road.get(), before);
    }
    // Whatever the limits now are, a scale asked of the item stays a usable one.
    item->setScale(1e300);
    EXPECT_TRUE(KWMovingView::isUsableScaleLimit(item->scale()));
}

INSTANTIATE_TEST_SUITE_P(Limits, StickerViewScaleLimitTest,
    ::testing::Values(StickerScaleLimitCase { "Small", 0.001, true },
        StickerScaleLimitCase { "Usual", 2.5, true }, StickerScaleLimitCase { "TheLargest", 1000, true },
        StickerScaleLimitCase { "BeyondTheLargest", 1000.5, false },
        StickerScaleLimitCase { "Huge", 1e300, false }, StickerScaleLimitCase { "Zero", 0, false },
        StickerScaleLimitCase { "Negative", -1, false },
        StickerScaleLimitCase { "NotANumber", std::nan(""), false },
        StickerScaleLimitCase { "Infinity", INFINITY, false },
        StickerScaleLimitCase { "NegativeInfinity", -INFINITY, false }),
    [](const ::testing::TestParamInfo<StickerScaleLimitCase>& info) { return std::string(info.param.name); });
