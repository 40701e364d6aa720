// A library folder, a phone screen and the picker bundle for the preview's views and pages: the
// manager asks for pictures at min(390, 600) × 2 × 1.5 = 1170 pixels wide, which no test picture
// reaches, so every picture arrives at its own size. Pictures are compared with testdata/.
#pragma once

#include "picker/JZQPImageManager.h"
#include "platform/base/NSBundle.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/WorkerPool.h"
#include "platform/photos/PHImageManager.h"
#include "platform/photos/PhotosFixture_test.h"
#include "platform/uikit/UIMainThreadCheck.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewRendering.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

// Virtual time: it moves on only when the workers are idle, so a slow machine still answers well
// inside it, and an answered wait ends at once.
inline constexpr std::chrono::seconds kJZQPPagesDeadline { 480 };

class JZQPPreviewPagesTest : public ::testing::Test {
protected:
    JZQPPreviewPagesTest()
    {
        NSBundle::setMainBundlePath(ZYL_RESOURCES_DIR);
        photos::resetImageRequestsForTests();
        UIScreen::setMainScreen({ 390, 844 }, 2, {});
        manager->setColumnNumber(4);
        manager->setPhotoPreviewMaxWidth(600);
        photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
        UIResetMainThreadViolations();
    }
    ~JZQPPreviewPagesTest() override
    {
        settle();
        EXPECT_TRUE(UIMainThreadViolations().empty()) << "views were touched off the main thread";
        UIScreen::resetForTests();
        manager->configQPScreenWidth();
        photos::resetImageRequestsForTests();
        NSBundle::setMainBundlePath("");
    }

    void load(std::string_view manifest)
    {
        m_photos.writeManifest(manifest);
        ASSERT_EQ(m_photos.load(), "");
    }
    static rt::Ref<PHAsset> asset(const std::string& id)
    {
        auto result = PHAsset::fetchAssetsWithLocalIdentifiers({ id }, nullptr);
        return result && result->count() ? result->at<PHAsset>(0) : nullptr;
    }
    // Every request answered, the workers idle and what they posted to main has run.
    static void settle()
    {
        EXPECT_TRUE(photos::waitForImageRequests(120));
        dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
        dsp::runUntilIdle();
    }
    // Runs the main loop (moving the virtual clock) until `done`.
    static bool runUntil(const std::function<bool()>& done)
    {
        return dsp::runUntil(dsp::Clock::now() + kJZQPPagesDeadline, done);
    }
    static void expectPicture(UIView& view, double scale, const char* name, cg::ImageTolerance tolerance = {})
    {
        view.layoutIfNeeded();
        auto image = UIViewRenderImage(view, scale);
        ASSERT_TRUE(image);
        auto expected = (std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / name).string();
        auto result = cg::compareWithExpectedPNG(*image->CGImage(), expected, tolerance);
        EXPECT_TRUE(result.matched) << name << ": " << result.message;
    }

    dsp::VirtualClockScope m_clock;
    phototest::PhotosFixture m_photos;
    rt::Ref<JZQPImageManager> manager = JZQPImageManager::manager();
};
