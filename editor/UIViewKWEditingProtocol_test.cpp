#include "editor/UIViewKWEditingProtocol.h"

#include "editor/KWDataFilterImageView.h"
#include "editor/KWDrawView.h"
#include "editor/KWStickerView.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Message.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using P = UIViewKWEditingProtocol;

// A controller that answers only the drawing and sticker-tap messages.
class PartialEditDelegate final : public rt::Object {
    RT_CLASS(PartialEditDelegate, rt::Object)
public:
    void drawBegan() { heard.push_back("drawBegan"); }
    void stickerTapped(bool wasActive) { heard.push_back(wasActive ? "tap active" : "tap"); }
    std::vector<std::string> heard;
};
RT_IMPLEMENT(PartialEditDelegate)
{
    cls.method<&PartialEditDelegate::drawBegan>("kw_photoEditDrawBegan");
    cls.method<&PartialEditDelegate::stickerTapped>("kw_photoEditStickerDidSelectViewIsActive:");
}

namespace {

// A leaf with its four layers registered, as the zooming view builds it.
struct Leaf {
    Leaf()
    {
        view->addSubview(display);
        view->addSubview(splash);
        view->addSubview(draw);
        view->addSubview(sticker);
        splash->setUserInteractionEnabled(false);
        draw->setUserInteractionEnabled(false);
        P::setKw_displayView(view.get(), display);
        P::setKw_drawView(view.get(), draw);
        P::setKw_stickerView(view.get(), sticker);
        P::setKw_splashView(view.get(), splash);
    }
    rt::Ref<UIView> view = rt::make<UIView>();
    rt::Ref<KWDataFilterImageView> display = rt::make<KWDataFilterImageView>();
    rt::Ref<KWDrawView> splash = rt::make<KWDrawView>();
    rt::Ref<KWDrawView> draw = rt::make<KWDrawView>();
    rt::Ref<KWStickerView> sticker = rt::make<KWStickerView>();
};

} // namespace

TEST(EditingProtocolTest, EveryOperationIsAnsweredByEveryView)
{
    auto view = rt::make<UIView>();
    for (const char* selector :
        { "setEditDelegate:", "editDelegate", "photoEditEnable:", "changeFilterType:", "getFilterType",
            "getFilterImage", "setDrawEnable:", "drawEnable", "isDrawing", "drawCanUndo", "drawUndo",
            "setDrawBrush:", "setDrawColor:", "setDrawLineWidth:", "stickerEnable", "stickerDeactivated",
            "activeSelectStickerView", "removeSelectStickerView", "setScreenScale:", "screenScale",
            "setStickerMinScale:", "stickerMinScale", "setStickerMaxScale:", "stickerMaxScale",
            "createSticker:", "getSelectSticker", "changeSelectSticker:", "setSplashEnable:", "splashEnable",
            "isSplashing", "splashCanUndo", "splashUndo", "splashStateType", "setSplashStateType:",
            "setSplashLineWidth:", "kw_protocolxecutor", "setKw_protocolxecutor:", "clearProtocolxecutor" })
        EXPECT_TRUE(rt::respondsTo(view, rt::sel(selector))) << selector;
}

TEST(EditingProtocolTest, CallsPassDownAChainOfThreeViewsToTheLeaf)
{
    Leaf leaf;
    auto top = rt::make<UIView>();
    auto middle = rt::make<UIView>();
    P::setKw_protocolxecutor(top.get(), middle);
    P::setKw_protocolxecutor(middle.get(), leaf.view);
    auto delegate = rt::make<PartialEditDelegate>();

    // Each command is sent by selector to the top view; the check reads the leaf.
    struct Case {
        const char* name;
        std::function<void()> command;
        std::function<bool()> reachedLeaf;
    };
    std::vector<Case> cases {
        { "setDrawEnable:", [&] { rt::send<void>(top, rt::sel("setDrawEnable:"), true); },
            [&] { return leaf.draw->isUserInteractionEnabled(); } },
        { "setSplashEnable:", [&] { rt::send<void>(top, rt::sel("setSplashEnable:"), true); },
            [&] { return leaf.splash->isUserInteractionEnabled(); } },
        { "setScreenScale:", [&] { rt::send<void>(top, rt::sel("setScreenScale:"), 2.5); },
            [&] { return leaf.sticker->screenScale() == 2.5; } },
        { "setStickerMinScale:", [&] { rt::send<void>(top, rt::sel("setStickerMinScale:"), 0.5); },
            [&] { return leaf.sticker->minScale() == 0.5; } },
        { "setStickerMaxScale:", [&] { rt::send<void>(top, rt::sel("setStickerMaxScale:"), 4.0); },
            [&] { return leaf.sticker->maxScale() == 4.0; } },
        { "setDrawLineWidth:", [&] { rt::send<void>(top, rt::sel("setDrawLineWidth:"), 5.0); },
            [&] { return P::kw_drawLineWidth(leaf.view.get()) == 5.0; } },
        { "setSplashLineWidth:", [&] { rt::send<void>(top, rt::sel("setSplashLineWidth:"), 25.0); },
            [&] { return P::kw_splashLineWidth(leaf.view.get()) == 25.0; } },
        { "setDrawColor:",
            [&] { rt::send<void>(top, rt::sel("setDrawColor:"), rt::Ref<UIColor>(UIColor::whiteColor())); },
            [&] {
                auto colour = P::kw_drawLineColor(leaf.view.get());
                return colour && colour->isEqual(UIColor::whiteColor().get());
            } },
        { "changeFilterType:", [&] { rt::send<void>(top, rt::sel("changeFilterType:"), 3L); },
            [&] { return leaf.display->type() == 3; } },
        { "setEditDelegate:", [&] { rt::send<void>(top, rt::sel("setEditDelegate:"), rt::Id(delegate)); },
            [&] { return P::editDelegate(leaf.view.get()) == rt::Id(delegate); } },
        { "photoEditEnable:", [&] { rt::send<void>(top, rt::sel("photoEditEnable:"), false); },
            [&] { return !P::kw_editEnable(leaf.view.get()); } },
    };
    for (const auto& c : cases) {
        c.command();
        EXPECT_TRUE(c.reachedLeaf()) << c.name;
    }
    // The queries read the leaf through the chain; the forwarding views store nothing.
    EXPECT_EQ(P::screenScale(top.get()), 2.5);
    EXPECT_EQ(P::stickerMinScale(top.get()), 0.5);
    EXPECT_EQ(P::stickerMaxScale(top.get()), 4.0);
    EXPECT_EQ(P::getFilterType(top.get()), 3);
    EXPECT_EQ(P::editDelegate(top.get()), rt::Id(delegate));
    EXPECT_EQ(P::kw_drawLineWidth(top.get()), 0);
    EXPECT_EQ(P::kw_drawLineWidth(middle.get()), 0);
    EXPECT_TRUE(P::kw_editEnable(top.get()));
    EXPECT_FALSE(P::drawEnable(top.get()));
    EXPECT_FALSE(P::splashEnable(top.get()));
    EXPECT_EQ(P::splashStateType(top.get()), KWSplashStateTypeMosaic);
}

TEST(EditingProtocolTest, APlainViewAnswersNothingAndKeepsOnlyItsOwnValues)
{
    auto view = rt::make<UIView>();
    UIView* v = view.get();
    P::setDrawEnable(v, true);
    P::setSplashEnable(v, true);
    P::setScreenScale(v, 2);
    P::changeFilterType(v, 4);
    P::photoEditEnable(v, false);
    P::drawUndo(v);
    P::splashUndo(v);
    P::setSplashStateType(v, 1);
    P::setDrawBrush(v, nullptr);
    P::createSticker(v, nullptr);
    P::setDrawLineWidth(v, 5);
    EXPECT_FALSE(P::drawEnable(v));
    EXPECT_FALSE(P::splashEnable(v));
    EXPECT_FALSE(P::isDrawing(v));
    EXPECT_FALSE(P::isSplashing(v));
    EXPECT_FALSE(P::drawCanUndo(v));
    EXPECT_FALSE(P::splashCanUndo(v));
    EXPECT_FALSE(P::stickerEnable(v));
    EXPECT_EQ(P::screenScale(v), 0);
    EXPECT_EQ(P::stickerMinScale(v), 0);
    EXPECT_EQ(P::stickerMaxScale(v), 0);
    EXPECT_EQ(P::getFilterType(v), 0);
    EXPECT_EQ(P::splashStateType(v), 0u);
    EXPECT_FALSE(P::getFilterImage(v));
    EXPECT_FALSE(P::getSelectSticker(v));
    EXPECT_FALSE(P::editDelegate(v));
    EXPECT_FALSE(P::kw_drawViewEnable(v));
    // The commands change nothing but the stored values.
    EXPECT_FALSE(P::kw_editEnable(v));
    EXPECT_EQ(P::kw_drawLineWidth(v), 5);

    P::clearProtocolxecutor(v);
    EXPECT_TRUE(P::kw_editEnable(v));
    EXPECT_EQ(P::kw_drawLineWidth(v), 0);
}

TEST(EditingProtocolTest, SwitchingEditingOffAndOnRestoresEachLayersState)
{
    Leaf leaf;
    UIView* v = leaf.view.get();
    // Draw off (as made), splash on, sticker on.
    leaf.splash->setUserInteractionEnabled(true);
    P::photoEditEnable(v, true);
    EXPECT_FALSE(P::kw_splashViewEnable(v));

    P::photoEditEnable(v, false);
    EXPECT_FALSE(leaf.draw->isUserInteractionEnabled());
    EXPECT_FALSE(leaf.splash->isUserInteractionEnabled());
    EXPECT_FALSE(leaf.sticker->isUserInteractionEnabled());
    // A second switch-off finds everything off and must not save that.
    P::photoEditEnable(v, false);
    P::photoEditEnable(v, true);
    EXPECT_FALSE(leaf.draw->isUserInteractionEnabled());
    EXPECT_TRUE(leaf.splash->isUserInteractionEnabled());
    EXPECT_TRUE(leaf.sticker->isUserInteractionEnabled());
}

TEST(EditingProtocolTest, TheFilterImageComesOnlyFromAFilterDisplayView)
{
    Leaf leaf;
    EXPECT_FALSE(P::getFilterImage(leaf.view.get()));
    auto picture = UIImage::imageWithCGImageScaleOrientation(
        CGImage::filled(4, 2, { 10, 20, 30, 255 }), 2, UIImageOrientationRight);
    leaf.display->setImageByUIImage(picture);
    auto rendered = P::getFilterImage(leaf.view.get());
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered->size(), CGSizeMake(2, 4));

    auto plain = rt::make<UIView>();
    P::setKw_displayView(leaf.view.get(), plain);
    EXPECT_FALSE(P::getFilterImage(leaf.view.get()));
}

TEST(EditingProtocolTest, TheDelegateHearsOnlyWhatItAnswersUntilItIsCleared)
{
    Leaf leaf;
    auto delegate = rt::make<PartialEditDelegate>();
    P::setEditDelegate(leaf.view.get(), delegate);
    ASSERT_TRUE(leaf.draw->drawBegan());
    leaf.draw->drawBegan()->call<void>();
    leaf.draw->drawEnded()->call<void>();
    leaf.splash->drawBegan()->call<void>();
    leaf.sticker->tapEnded()->call<void>(rt::Id(), true);
    leaf.sticker->movingBegan()->call<void>(rt::Id());
    EXPECT_EQ(delegate->heard, (std::vector<std::string> { "drawBegan", "tap active" }));

    P::setEditDelegate(leaf.view.get(), nullptr);
    EXPECT_FALSE(leaf.draw->drawBegan());
    EXPECT_FALSE(leaf.draw->drawEnded());
    EXPECT_FALSE(leaf.splash->drawBegan());
    EXPECT_FALSE(leaf.sticker->tapEnded());
    // The moving callbacks stay and find nobody.
    ASSERT_TRUE(leaf.sticker->movingBegan());
    leaf.sticker->movingBegan()->call<void>(rt::Id());
    EXPECT_EQ(delegate->heard.size(), 2u);
}

TEST(EditingProtocolTest, AViewCannotForwardToItself)
{
    auto view = rt::make<UIView>();
    P::setKw_protocolxecutor(view.get(), view);
    EXPECT_FALSE(P::kw_protocolxecutor(view.get()));
    EXPECT_FALSE(P::drawEnable(view.get()));
}
