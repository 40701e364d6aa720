// What a player shows, through the toolkit's renderer, with the libmpv engine on the real clock:
// after a seek into a test-pattern clip made by the ffmpeg CLI, in each picture fit, against the
// CLI's own decoding of that frame placed as the fit says; before play with its poster; and with
// the buffering ring. The pictures are stored (as the driver's snapshots) in the test's folder.
// Every wait has a deadline far beyond what the work needs.
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/ProgressHUD.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UIViewRendering.h"
#include "platform/uikit/UIWindow.h"
#include "plugins/video/H5VideoPlayView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>

using namespace std::chrono_literals;

namespace {

constexpr int kClipWidth = 160, kClipHeight = 90;
constexpr int kSide = 200;

class PlayerPictures : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = std::make_unique<TemporaryFolder>();
        // Red, with a band on the left: green in the first second, blue after it.
        std::string clip = *s_folder / "pattern.mp4";
        std::string make = "ffmpeg -v error -y -f lavfi -i \"color=c=red:s=160x90:d=2:r=25,"
                           "drawbox=x=0:y=0:w=40:h=90:color=green:t=fill:enable='lt(t,1)',"
                           "drawbox=x=0:y=0:w=40:h=90:color=blue:t=fill:enable='gte(t,1)'\" "
                           "-c:v libx264 -pix_fmt yuv420p '"
            + clip + "' && ffmpeg -v error -y -ss 1.5 -i '" + clip
            + "' -frames:v 1 -f rawvideo -pix_fmt bgra '" + (*s_folder / "frame.bgra") + "'";
        if (std::system(make.c_str()) != 0)
            s_folder.reset();
    }
    static void TearDownTestSuite() { s_folder.reset(); }
    void SetUp() override
    {
        if (!s_folder)
            GTEST_SKIP() << "the ffmpeg command line is needed to make the clip";
        m_window = rt::make<UIWindow>();
        m_window->setFrame({ {}, { 375, 812 } });
        m_window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        for (auto& view : m_views)
            view->destroy();
        m_window = nullptr;
        dsp::resetForTests();
    }

    rt::Ref<H5VideoPlayView> player(const char* fit, const char* identifier, std::string poster = {})
    {
        auto setting = rt::make<H5VideoPlaySetting>();
        setting->url = nsstr(*s_folder / "pattern.mp4");
        setting->objectFit = H5VideoPlaySetting::initWithOptions(
            NSDictionary::dictionary({ { nsstr("object-fit"), nsstr(fit) } }).get())
                                 ->objectFit;
        if (!poster.empty())
            setting->poster = nsstr(poster);
        auto view = H5VideoPlayView::initWithFrame({ { 0, 0 }, { kSide, kSide } }, setting, nullptr);
        view->setAccessibilityIdentifier(identifier);
        m_window->addSubview(view);
        m_views.push_back(view);
        return view;
    }
    static bool waitFor(const std::function<bool()>& done, dsp::Clock::duration limit = 30s)
    {
        return dsp::runUntil(dsp::Clock::now() + limit, done);
    }
    // The view as the driver finds and stores it, read back.
    rt::Ref<CGImage> picture(const char* identifier)
    {
        UIKitDriverTarget target;
        target.identifier = identifier;
        auto found = UIKitDriver::find(target);
        EXPECT_TRUE(found) << identifier;
        if (!found)
            return nullptr;
        // In the fixture's folder, not wherever the program was started.
        std::string path = *s_folder / (std::string(identifier) + ".png");
        EXPECT_TRUE(UIKitDriver::snapshot(path, found.get(), 1).ok());
        auto image = UIImage::imageWithContentsOfFile(path);
        return image ? image->CGImage() : nullptr;
    }
    // The CLI's frame placed in the player's square as `fit` places it, on black.
    static rt::Ref<CGImage> expected(const char* fit)
    {
        std::ifstream in(*s_folder / "frame.bgra", std::ios::binary);
        std::vector<uint8_t> frame((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (frame.size() != size_t(kClipWidth * kClipHeight * 4))
            return nullptr;
        double sx = double(kSide) / kClipWidth, sy = double(kSide) / kClipHeight;
        std::string mode = fit;
        if (mode == "contain")
            sx = sy = std::min(sx, sy);
        else if (mode == "cover")
            sx = sy = std::max(sx, sy);
        double x0 = (kSide - kClipWidth * sx) / 2, y0 = (kSide - kClipHeight * sy) / 2;
        std::vector<uint8_t> pixels(size_t(kSide * kSide * 4));
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                uint8_t* out = &pixels[size_t((y * kSide + x) * 4)];
                out[3] = 255;
                double u = (x + 0.5 - x0) / sx, v = (y + 0.5 - y0) / sy;
                if (u < 0 || v < 0 || u >= kClipWidth || v >= kClipHeight)
                    continue;
                const uint8_t* in = &frame[size_t((int(v) * kClipWidth + int(u)) * 4)];
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
        }
        return CGImage::create(kSide, kSide, std::move(pixels), ImageOpacity::Opaque, true);
    }

    static std::unique_ptr<TemporaryFolder> s_folder;
    rt::Ref<UIWindow> m_window;
    std::vector<rt::Ref<H5VideoPlayView>> m_views;
};
std::unique_ptr<TemporaryFolder> PlayerPictures::s_folder;

TEST_F(PlayerPictures, ASeekShowsTheFrameAsEachFitPlacesIt)
{
    for (const char* fit : { "contain", "fill", "cover" }) {
        std::string identifier = std::string("player-") + fit;
        auto view = player(fit, identifier.c_str());
        auto engine = view->videoPlayer();
        ASSERT_TRUE(engine) << fit;
        view->play();
        ASSERT_TRUE(waitFor([&] { return engine->isPlaying(); })) << fit;
        view->seek(1.5);
        view->pause();
        // The band turns blue once the frame after the seek is drawn.
        ASSERT_TRUE(waitFor([&] {
            auto shown = engine->view()->image();
            if (!shown || engine->isPlaying())
                return false;
            auto band = shown->pixelAt(5, shown->height() / 2);
            return band.b > 160 && band.g < 100;
        })) << fit;
        dsp::runUntil(dsp::Clock::now() + 200ms, [] { return false; });
        auto actual = picture(identifier.c_str());
        auto wanted = expected(fit);
        ASSERT_TRUE(actual && wanted) << fit;
        // Colour edges differ with the scaler's filter and the chroma subsampling: a wide channel
        // tolerance for few pixels; a wrong fit or frame differs in whole regions.
        auto result = cg::compareImages(*actual, *wanted, { 60, 0.06 });
        EXPECT_TRUE(result.matched) << fit << ": " << result.message << " " << result.differingPixels;
        view->destroy();
    }
}

TEST_F(PlayerPictures, APosterCoversThePictureUntilPlayAndTheRingShowsWhileWaiting)
{
    // A poster of one colour, drawn over the still black player.
    std::string poster = *s_folder / "poster.png";
    std::string make = "ffmpeg -v error -y -f lavfi -i color=c=yellow:s=32x32 -frames:v 1 '" + poster + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    auto view = player("fill", "with-poster", poster);
    ASSERT_TRUE(waitFor([&] { return view->thumbImageView() && view->thumbImageView()->image(); }));
    auto shown = picture("with-poster");
    ASSERT_TRUE(shown);
    auto middle = shown->pixelAt(kSide / 4, kSide / 4);
    EXPECT_GT(middle.r, 200);
    EXPECT_GT(middle.g, 200);
    EXPECT_LT(middle.b, 60);

    auto waiting = player("contain", "with-ring");
    waiting->showBuffuingView();
    ASSERT_TRUE(waitFor([&] { return waiting->buffering() && waiting->buffering()->isShowing(); }));
    auto ring = picture("with-ring");
    ASSERT_TRUE(ring);
    // The ring's track (a light grey at progress 0) around the centre; the corners stay black.
    size_t white = 0;
    for (int y = kSide / 2 - 30; y < kSide / 2 + 30; ++y) {
        for (int x = kSide / 2 - 30; x < kSide / 2 + 30; ++x) {
            auto p = ring->pixelAt(size_t(x), size_t(y));
            white += int(p.r) + p.g + p.b > 60;
        }
    }
    EXPECT_GT(white, 20u);
    auto corner = ring->pixelAt(2, 2);
    EXPECT_LT(int(corner.r) + corner.g + corner.b, 60);
}

} // namespace
