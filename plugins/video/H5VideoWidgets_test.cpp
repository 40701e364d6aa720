// The player's small widgets on their own: the switch buttons, the comment switch's caption, the
// seek preview and replay overlay, the pan recogniser's direction lock and the poster messages of
// image views.
#include "platform/base/NSBundle.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/H5CoreImageLoader.h"
#include "platform/kivbase/JZLocalizable.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/LocalServer_test.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include "platform/uikit/UIWindow.h"
#include "plugins/video/H5DanmuSwitchView.h"
#include "plugins/video/H5SwitchButton.h"
#include "plugins/video/H5UIDirectionGestureRecognizer.h"
#include "plugins/video/H5VideoBrightnessView.h"
#include "plugins/video/H5VideoPlayOverlayView.h"
#include "plugins/video/H5VideoVolumeView.h"
#include "plugins/video/UIImageViewH5Video.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

// What the recogniser's owner saw at each call.
class WidgetPanListener final : public rt::Object {
    RT_CLASS(WidgetPanListener, rt::Object)
public:
    struct Seen {
        UIGestureRecognizerState state;
        unsigned long direction;
        CGPoint delta;
        CGPoint begin;
    };
    void panned(UIGestureRecognizer* recogniser)
    {
        auto* pan = dynamic_cast<H5UIDirectionGestureRecognizer*>(recogniser);
        ASSERT_TRUE(pan);
        seen.push_back({ pan->state(), pan->direction, pan->delta, pan->beginPressPoint });
    }
    std::vector<Seen> seen;
};
RT_IMPLEMENT(WidgetPanListener)
{
    cls.method<&WidgetPanListener::panned>("panned:");
}

// The owner of a switch: what the switch said when the owner's own target ran.
class WidgetSwitchOwner final : public rt::Object {
    RT_CLASS(WidgetSwitchOwner, rt::Object)
public:
    void touched(UIControl* sender)
    {
        if (auto* button = dynamic_cast<H5SwitchButton*>(sender))
            touches.push_back(button->isNeedPlay());
        else
            touches.push_back(sender->isSelected());
    }
    void changed(UIControl*) { ++changes; }
    void onClickRepeatPlay() { ++replays; }
    std::vector<bool> touches;
    int changes { 0 };
    int replays { 0 };
};
RT_IMPLEMENT(WidgetSwitchOwner)
{
    cls.method<&WidgetSwitchOwner::touched>("touched:");
    cls.method<&WidgetSwitchOwner::changed>("changed:");
    cls.method<&WidgetSwitchOwner::onClickRepeatPlay>("onClickRepeatPlay");
}

namespace {

namespace fs = std::filesystem;

bool sameColour(const rt::Ref<UIColor>& colour, double r, double g, double b, double a)
{
    double cr = -1, cg = -1, cb = -1, ca = -1;
    if (!colour || !colour->getRed(&cr, &cg, &cb, &ca))
        return false;
    auto near = [](double x, double y) { return std::abs(x - y) < 1e-6; };
    return near(cr, r) && near(cg, g) && near(cb, b) && near(ca, a);
}

// A picture of one size, so that which of several files was taken shows in the image's size.
void writePicture(const fs::path& path, int side)
{
    fs::create_directories(path.parent_path());
    std::vector<uint8_t> pixels(size_t(side * side * 4), 255);
    auto image = CGImage::create(size_t(side), size_t(side), std::move(pixels), ImageOpacity::Opaque, true);
    ASSERT_TRUE(cg::writePNG(*image, path.string()).ok()) << path;
}

class H5VideoWidgetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NSBundle::setMainBundlePath(std::string(ZYL_SOURCE_DIR) + "/resources");
        JZLocalizable::setTables(nullptr, nullptr);
    }
    void TearDown() override
    {
        NSBundle::setMainBundlePath("");
        JZLocalizable::useBundleTables();
    }
};

} // namespace

// ---- Direction lock

TEST_F(H5VideoWidgetsTest, TheDirectionLocksBeyondFivePointsWithTiesVertical)
{
    struct Case {
        const char* name;
        std::vector<CGPoint> moves; // translations of the successive updates
        std::vector<unsigned long> directions; // the direction seen at each update
        std::optional<CGPoint> lastDelta; // the delta seen at the last update
    };
    const Case cases[] = {
        { "three right, four down", { { 3, 4 } }, { 0 }, std::nullopt },
        { "six left, six down: a tie is vertical", { { -6, 6 } }, { 4 }, CGPoint { 0, 0 } },
        { "exactly five does not lock", { { 5, 0 }, { 0, -5 } }, { 0, 0 }, std::nullopt },
        { "5.1 right locks", { { 5, 0 }, { 5.1, 0 } }, { 0, 1 }, CGPoint { 0, 0 } },
        { "5.1 left", { { -5.1, 1 } }, { 2 }, CGPoint { 0, 0 } },
        { "5.1 up", { { 1, -5.1 } }, { 3 }, CGPoint { 0, 0 } },
        { "5.1 down", { { -1, 5.1 } }, { 4 }, CGPoint { 0, 0 } },
        { "horizontal stays horizontal", { { 10, 0 }, { 12, 30 }, { 11, 80 } }, { 1, 1, 1 },
            CGPoint { -1, 50 } },
        { "vertical stays vertical", { { 0, -8 }, { -40, -9 } }, { 3, 3 }, CGPoint { -40, -1 } },
    };
    const CGPoint begin { 100, 60 };
    for (const auto& c : cases) {
        auto listener = rt::make<WidgetPanListener>();
        auto pan = rt::make<H5UIDirectionGestureRecognizer>(rt::Id(listener), rt::sel("panned:"));
        auto at = [&](CGPoint move) { return CGPoint { begin.x + move.x, begin.y + move.y }; };
        pan->followPan(UIGestureRecognizerStateBegan, begin, { 0, 0 });
        for (const auto& move : c.moves)
            pan->followPan(UIGestureRecognizerStateChanged, at(move), move);
        CGPoint last = c.moves.back();
        pan->followPan(
            UIGestureRecognizerStateEnded, at({ last.x + 2, last.y + 3 }), { last.x + 2, last.y + 3 });

        ASSERT_EQ(listener->seen.size(), c.moves.size() + 2) << c.name;
        EXPECT_EQ(listener->seen.front().begin, begin) << c.name;
        EXPECT_EQ(listener->seen.front().direction, 0u) << c.name;
        for (size_t i = 0; i < c.moves.size(); ++i)
            EXPECT_EQ(listener->seen[i + 1].direction, c.directions[i]) << c.name << " update " << i;
        if (c.lastDelta) {
            EXPECT_EQ(listener->seen[c.moves.size()].delta, *c.lastDelta) << c.name;
        }
        // The end still reports the locked direction and the last move, then clears it.
        const auto& end = listener->seen.back();
        EXPECT_EQ(end.direction, c.directions.back()) << c.name;
        if (c.directions.back() != 0) {
            EXPECT_EQ(end.delta, (CGPoint { 2, 3 })) << c.name;
        }
        EXPECT_EQ(pan->direction, 0u) << c.name;
        EXPECT_EQ(pan->isHorizontal(), false) << c.name;
    }
}

TEST_F(H5VideoWidgetsTest, ARealDragLocksOnceAndTheNextGestureStartsOpen)
{
    dsp::VirtualClockScope clock;
    auto window = rt::make<UIWindow>();
    window->setFrame({ {}, { 320, 240 } });
    window->makeKeyAndVisible();
    auto listener = rt::make<WidgetPanListener>();
    auto pan = rt::make<H5UIDirectionGestureRecognizer>();
    pan->initWithTarget(rt::Id(listener), rt::sel("panned:"));
    window->addGestureRecognizer(pan);

    struct Case {
        CGPoint from, to;
        unsigned long direction;
    };
    const Case cases[] = {
        { { 40, 100 }, { 200, 140 }, 1 },
        { { 200, 100 }, { 60, 90 }, 2 },
        { { 150, 200 }, { 160, 40 }, 3 },
        { { 150, 40 }, { 140, 200 }, 4 },
    };
    for (const auto& c : cases) {
        listener->seen.clear();
        ui::touchDrag(*window, c.from, c.to, 0.3, 12);
        ASSERT_GE(listener->seen.size(), 3u);
        EXPECT_EQ(listener->seen.front().state, UIGestureRecognizerStateBegan);
        EXPECT_EQ(listener->seen.front().direction, 0u);
        EXPECT_EQ(listener->seen.back().direction, c.direction);
        // Once locked it stays.
        bool locked = false;
        for (const auto& seen : listener->seen) {
            if (locked) {
                EXPECT_EQ(seen.direction, c.direction);
            }
            locked = locked || seen.direction != 0;
        }
        EXPECT_TRUE(locked);
        EXPECT_EQ(pan->direction, 0u);
    }
    window->removeGestureRecognizer(pan);
}

TEST_F(H5VideoWidgetsTest, AnOwnerThatWentAwayOrDoesNotAnswerIsNotCalled)
{
    auto pan = rt::make<H5UIDirectionGestureRecognizer>();
    {
        auto listener = rt::make<WidgetPanListener>();
        pan->initWithTarget(rt::Id(listener), rt::sel("panned:"));
    }
    pan->followPan(UIGestureRecognizerStateBegan, { 1, 1 }, { 0, 0 });
    auto other = rt::make<WidgetSwitchOwner>();
    pan->initWithTarget(rt::Id(other), rt::sel("panned:"));
    pan->followPan(UIGestureRecognizerStateChanged, { 20, 1 }, { 19, 0 });
    EXPECT_EQ(pan->direction, 1u);
    pan->initWithTarget(rt::Id(other), nullptr);
    pan->followPan(UIGestureRecognizerStateEnded, { 20, 1 }, { 19, 0 });
    EXPECT_EQ(pan->direction, 0u);
}

// ---- Switches

TEST_F(H5VideoWidgetsTest, ASwitchTogglesBeforeItsOwnerHearsTheTouch)
{
    dsp::VirtualClockScope clock;
    auto window = rt::make<UIWindow>();
    window->setFrame({ {}, { 200, 200 } });
    window->makeKeyAndVisible();
    auto owner = rt::make<WidgetSwitchOwner>();
    auto button = rt::make<H5SwitchButton>(CGRect { { 10, 10 }, { 40, 40 } });
    auto comments = rt::make<H5DanmuSwitchView>(CGRect { { 100, 10 }, { 60, 40 } });
    for (UIControl* control :
        { static_cast<UIControl*>(button.get()), static_cast<UIControl*>(comments.get()) }) {
        control->addTarget(rt::Id(owner), rt::sel("touched:"), UIControlEventTouchUpInside);
        control->addTarget(rt::Id(owner), rt::sel("changed:"), UIControlEventValueChanged);
        window->addSubview(rt::Ref<UIView>(control));
    }
    ui::touchTap(*window, { 30, 30 });
    ui::touchTap(*window, { 30, 30 });
    ui::touchTap(*window, { 130, 30 });
    EXPECT_EQ(owner->touches, (std::vector<bool> { true, false, true }));
    EXPECT_EQ(owner->changes, 3);
    EXPECT_FALSE(button->isOn());
    EXPECT_TRUE(comments->isSelected());

    // Set from outside: no events.
    button->setOn(true);
    comments->setSelected(false);
    EXPECT_EQ(owner->changes, 3);
    EXPECT_TRUE(rt::send<bool>(button, rt::sel("isNeedPlay")));
}

TEST_F(H5VideoWidgetsTest, ASwitchShowsTheImageOfItsState)
{
    auto on = UIImage::imageNamed("JZPGVideo.bundle/player_stop");
    auto off = UIImage::imageNamed("JZPGVideo.bundle/player_play");
    ASSERT_TRUE(on && off);
    auto button = rt::make<H5SwitchButton>();
    EXPECT_FALSE(button->isOn());
    EXPECT_FALSE(button->imageview()->image());
    button->setOnImage(on);
    EXPECT_FALSE(button->imageview()->image()) << "an on image is not shown while off";
    button->setOffImage(off);
    EXPECT_EQ(button->imageview()->image().get(), off.get());
    button->clickSwitch();
    EXPECT_EQ(button->imageview()->image().get(), on.get());
    button->setOn(false);
    EXPECT_EQ(button->imageview()->image().get(), off.get());
}

TEST_F(H5VideoWidgetsTest, TheCommentSwitchCaptionIsACapsuleAroundItsText)
{
    struct Case {
        const char* caption; // nothing: the key is its own text
    };
    const Case cases[] = { { nullptr }, { "Scrolling comments of everybody" } };
    double plainWidth = 0;
    for (const auto& c : cases) {
        if (c.caption)
            JZLocalizable::setTables(
                NSDictionary::dictionary({ { nsstr("Barrage"), nsstr(c.caption) } }), nullptr);
        auto comments = rt::make<H5DanmuSwitchView>(CGRect { { 0, 0 }, { 300, 44 } });
        comments->layoutIfNeeded();
        auto label = comments->textLabel();
        EXPECT_EQ(label->text(), c.caption ? c.caption : "Barrage");
        CGSize fitted = comments->fittedTextSize();
        EXPECT_GT(fitted.width, 0);
        EXPECT_DOUBLE_EQ(label->frame().size.width, fitted.width + 20);
        EXPECT_DOUBLE_EQ(label->frame().size.height, fitted.height + 6);
        EXPECT_DOUBLE_EQ(label->center().x, 150);
        EXPECT_DOUBLE_EQ(label->center().y, 22);
        EXPECT_DOUBLE_EQ(label->layer()->cornerRadius(), fitted.height / 2 + 3);
        EXPECT_DOUBLE_EQ(label->layer()->borderWidth(), 1);
        if (!c.caption)
            plainWidth = label->frame().size.width;
        else
            EXPECT_GT(label->frame().size.width, plainWidth);

        comments->setSelected(true);
        EXPECT_TRUE(sameColour(label->textColor(), 0.095, 0.65, 0.043, 1));
        EXPECT_TRUE(label->layer()->borderColor() == label->textColor()->CGColor());
        comments->clickSwitch();
        EXPECT_FALSE(comments->isSelected());
        EXPECT_TRUE(sameColour(label->textColor(), 1, 1, 1, 1));
        EXPECT_TRUE(label->layer()->borderColor() == UIColor::whiteColor()->CGColor());
    }
}

// ---- Overlay

TEST_F(H5VideoWidgetsTest, ThePreviewAndTheReplayViewShareTheOverlay)
{
    auto owner = rt::make<WidgetSwitchOwner>();
    auto host = rt::make<UIView>(CGRect { { 0, 0 }, { 320, 180 } });
    auto overlay = rt::make<H5VideoPlayOverlayView>();
    overlay->delegate = rt::Ref<rt::Object>(owner);
    host->addSubview(overlay);
    overlay->setFrame(host->bounds());
    EXPECT_DOUBLE_EQ(overlay->cornerRadius, 4);

    overlay->initProgressViewWithText("00:12/01:40");
    overlay->layoutIfNeeded();
    auto info = overlay->infoLabel();
    ASSERT_TRUE(info);
    EXPECT_FALSE(overlay->isHidden());
    EXPECT_EQ(info->text(), "00:12/01:40");
    EXPECT_TRUE(sameColour(overlay->backgroundColor(), 0, 0, 0, 0));
    EXPECT_TRUE(sameColour(info->backgroundColor(), 0, 0, 0, 0.8));
    EXPECT_DOUBLE_EQ(info->layer()->cornerRadius(), 4);
    CGRect first = info->frame();
    EXPECT_DOUBLE_EQ(first.origin.x + first.size.width / 2, 160);
    EXPECT_DOUBLE_EQ(first.origin.y + first.size.height / 2, 90);
    // A later preview keeps its text until updated, and its size.
    overlay->initProgressViewWithText("01:00:00/02:00:00");
    EXPECT_EQ(info->text(), "00:12/01:40");
    overlay->updateProgress("00:13/01:40");
    EXPECT_EQ(info->text(), "00:13/01:40");
    overlay->layoutIfNeeded();
    EXPECT_EQ(info->frame(), first);

    overlay->initRepeatViewWithText("01:40");
    overlay->layoutIfNeeded();
    ASSERT_TRUE(overlay->playButton() && overlay->playDuration());
    EXPECT_TRUE(overlay->isRepeatViewShown());
    EXPECT_TRUE(sameColour(overlay->backgroundColor(), 0, 0, 0, 0.5));
    EXPECT_TRUE(overlay->playButton()->currentImage());
    CGRect button = overlay->playButton()->frame();
    EXPECT_EQ(button.size, (CGSize { 45, 45 }));
    EXPECT_DOUBLE_EQ(button.origin.x + 22.5, 160);
    CGRect duration = overlay->playDuration()->frame();
    EXPECT_DOUBLE_EQ(duration.origin.x + duration.size.width / 2, 160);
    EXPECT_DOUBLE_EQ(duration.origin.y, button.origin.y + 45 - 5);
    EXPECT_EQ(overlay->playDuration()->text(), "01:40");

    // Each hide hides the whole overlay, whichever of the two was showing.
    overlay->hideProgressView();
    EXPECT_TRUE(overlay->isHidden());
    EXPECT_FALSE(overlay->isRepeatViewShown());
    overlay->initRepeatViewWithText("01:40");
    overlay->hideRepeatView();
    EXPECT_TRUE(overlay->isHidden());
    EXPECT_TRUE(overlay->playButton()->isHidden());
    EXPECT_TRUE(overlay->playDuration()->isHidden());
    EXPECT_FALSE(overlay->bgView());

    overlay->playButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(owner->replays, 1);
    owner = nullptr;
    overlay->clickPlayButton();
    overlay->delegate = rt::Ref<rt::Object>(rt::make<WidgetPanListener>());
    overlay->clickPlayButton();
}

TEST_F(H5VideoWidgetsTest, EachWidgetsPictureFallsBackToTheApplicationsOwn)
{
    fs::path root = fs::temp_directory_path() / ("widget-images-" + std::to_string(::getpid()));
    struct Widget {
        const char* bundled; // in JZPGVideo.bundle
        const char* plain; // the application's own
        std::function<rt::Ref<UIImage>()> shown;
    };
    const Widget widgets[] = {
        { "play", "player_play",
            [] {
                auto overlay = rt::make<H5VideoPlayOverlayView>();
                overlay->initRepeatViewWithText("00:05");
                return overlay->playButton()->currentImage();
            } },
        { "video_volume", "video_volume",
            [] { return rt::make<H5VideoVolumeView>()->backImage()->image(); } },
        { "control_brightness", "control_brightness",
            [] { return rt::make<H5VideoBrightnessView>()->backImage()->image(); } },
    };
    struct Case {
        bool bundled, plain;
        double width; // of the picture the widget shows; 0: none
    };
    const Case cases[] = { { true, true, 30 }, { false, true, 20 }, { false, false, 0 } };
    int serial = 0;
    for (const auto& widget : widgets) {
        for (const auto& c : cases) {
            // A folder of its own each time: named images are kept per main bundle folder.
            fs::path folder = root / std::to_string(serial++);
            fs::create_directories(folder);
            if (c.bundled)
                writePicture(folder / "JZPGVideo.bundle" / (std::string(widget.bundled) + ".png"), 30);
            if (c.plain)
                writePicture(folder / (std::string(widget.plain) + ".png"), 20);
            NSBundle::setMainBundlePath(folder.string());
            auto image = widget.shown();
            EXPECT_EQ(image ? image->size().width : 0, c.width) << widget.bundled << c.bundled << c.plain;
        }
    }
    fs::remove_all(root);
}

// ---- Poster

TEST_F(H5VideoWidgetsTest, ThePosterTakesAnImageOrDecodableDataByEitherDelivery)
{
    auto pictureData = [] {
        auto image = UIImage::imageNamed("JZPGVideo.bundle/play");
        return image ? UIImagePNGRepresentation(image.get()) : nullptr;
    }();
    ASSERT_TRUE(pictureData);
    auto earlier = UIImage::imageNamed("JZPGVideo.bundle/player_play");
    struct Case {
        const char* name;
        rt::Id delivered;
        bool replaced;
    };
    const Case cases[] = {
        { "image", rt::Id(UIImage::imageNamed("JZPGVideo.bundle/play")), true },
        { "picture bytes", rt::Id(pictureData), true },
        { "bytes that are no picture", rt::Id(NSData::dataWithText("no picture")), false },
        { "text", rt::Id(nsstr("http://example.com/a.png")), false },
        { "nothing", rt::Id {}, false },
    };
    for (const auto& c : cases) {
        for (bool typed : { false, true }) {
            auto view = rt::make<UIImageView>(earlier);
            if (typed)
                rt::send<void>(view, rt::sel("imageLoaded:type:userInfo:"), c.delivered, rt::Id(nsstr("png")),
                    rt::Id {});
            else
                rt::send<void>(view, rt::sel("imageLoaded:userInfo:"), c.delivered, rt::Id {});
            EXPECT_EQ(view->image().get() != earlier.get(), c.replaced) << c.name << (typed ? " typed" : "");
            EXPECT_TRUE(view->image()) << c.name;
        }
    }
}

TEST_F(H5VideoWidgetsTest, ThePosterLoadsByURLAndTheNewestRequestWins)
{
    std::ifstream in(fs::path(ZYL_SOURCE_DIR) / "tests/e2e/file_media/small.png", std::ios::binary);
    std::string png((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(png.empty());
    LocalServer server;
    Gate slow;
    server.server().Get("/slow.png", [&](const httplib::Request&, httplib::Response& response) {
        slow.wait();
        response.set_content(png, "image/png");
    });
    server.server().Get("/poster.png", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(png, "image/png");
    });
    server.server().Get(
        "/missing.png", [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
    auto loader = H5CoreImageLoader::sharedLoader();
    auto settle = [&] {
        dsp::runUntil(
            dsp::Clock::now() + std::chrono::seconds(10), [&] { return loader->pendingCount() == 0; });
        dsp::runFor(std::chrono::milliseconds(20));
    };

    // The loader is the process's: loads an earlier test left on their way are answered first. One
    // whose answer a reset of the main loop dropped never is, and would hold every wait below.
    settle();
    ASSERT_EQ(loader->pendingCount(), 0u) << "an earlier test left a load the loader still waits for";

    auto view = rt::make<UIImageView>();
    rt::send<void>(view, rt::sel("h5Video_setImageUrl:"), nsstr(server.url("/poster.png")));
    settle();
    auto first = view->image();
    ASSERT_TRUE(first);

    // A failed load keeps the picture.
    H5VideoImage::h5Video_setImageUrl(view.get(), nsstr(server.url("/missing.png")));
    settle();
    EXPECT_EQ(view->image().get(), first.get());

    // A slow first poster answered after the second one does not replace it.
    auto other = rt::make<UIImageView>();
    H5VideoImage::h5Video_setImageUrl(other.get(), nsstr(server.url("/slow.png")));
    H5VideoImage::h5Video_setImageUrl(other.get(), nsstr(server.url("/poster.png")));
    dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(10), [&] { return bool(other->image()); });
    auto newest = other->image();
    ASSERT_TRUE(newest);
    slow.open();
    settle();
    dsp::runFor(std::chrono::milliseconds(200));
    EXPECT_EQ(other->image().get(), newest.get());

    // No address: nothing asked.
    H5VideoImage::h5Video_setImageUrl(other.get(), nullptr);
    EXPECT_EQ(loader->pendingCount(), 0u);
}
