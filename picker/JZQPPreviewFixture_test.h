// What the preview's and the video page's tests share: a key window on the virtual clock, the main
// bundle on resources/, a library folder written by the test, a picker presented as the gallery
// presents it, and waits that let the library's queue, the worker pool and the main loop settle.
#pragma once

#include "picker/JZQPAlbumModel.h"
#include "picker/JZQPImageManager.h"
#include "picker/JZQPImagePickerController.h"
#include "picker/JZQPPhotoPickerController.h"
#include "platform/base/NSBundle.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/WorkerPool.h"
#include "platform/kivbase/JZLocalizable.h"
#include "platform/photos/PHImageManager.h"
#include "platform/photos/PhotosFixture_test.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIMainThreadCheck.h"
#include "platform/uikit/UIViewRendering.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class JZQPPreviewFixture : public KeyWindowTest {
protected:
    JZQPPreviewFixture()
    {
        NSBundle::setMainBundlePath(ZYL_RESOURCES_DIR);
        JZLocalizable::useBundleTables();
        photos::resetImageRequestsForTests();
        UIResetMainThreadViolations();
        // The gallery's application drives the status bar itself, as the pages do.
        UIApplication::sharedApplication()->setViewControllerBasedStatusBarAppearance(false);
    }
    ~JZQPPreviewFixture() override
    {
        photos::waitForImageRequests(120);
        dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
        phototest::drainLibraryQueue();
        dsp::runUntilIdle();
        if (root->presentedViewController())
            root->dismissViewController(false);
        dsp::runUntilIdle();
        dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
        dsp::runUntilIdle();
        auto manager = JZQPImageManager::manager();
        manager->setPickerDelegate(nullptr);
        manager->setOption(nullptr);
        manager->setOriginImageOnly(false);
        manager->setShouldFixOrientation(false);
        UIBarButtonItem::resetAppearanceForTests();
        NSBundle::setMainBundlePath("");
        photos::resetImageRequestsForTests();
    }

    // Loads the folder written so far; false (with a failure) when the library refused it.
    bool loadLibrary()
    {
        auto error = photos.load();
        EXPECT_EQ(error, "");
        photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
        return error.empty();
    }

    rt::Ref<JZQPImagePickerController> presentPicker(rt::Id delegate = nullptr)
    {
        auto picker = JZQPImagePickerController::initWithMaxImagesCount(9, 4, std::move(delegate));
        picker->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
        root->presentViewController(picker, false);
        dsp::runUntilIdle();
        return picker;
    }

    // Presents `picker` as the gallery presents it (`configure`d first) and answers the grid it
    // pushes once the grid's items show (and `ready` holds), laid out, their pictures answered.
    rt::Ref<JZQPPhotoPickerController> presentGrid(const rt::Ref<JZQPImagePickerController>& picker,
        const std::function<void(JZQPImagePickerController&)>& configure = {},
        const std::function<bool(JZQPPhotoPickerController&)>& ready = {})
    {
        picker->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
        if (configure)
            configure(*picker);
        root->presentViewController(picker, false);
        dsp::runUntilIdle();
        auto grid = picker->photoPickerVc();
        EXPECT_TRUE(grid);
        if (!grid)
            return grid;
        EXPECT_TRUE(settle([&] {
            return grid->collectionView() && !grid->collectionView()->isHidden() && (!ready || ready(*grid));
        }));
        grid->view()->layoutIfNeeded();
        settleRequests();
        return grid;
    }

    // The camera roll's items as the grid makes them, in the library's order.
    std::vector<rt::Ref<JZQPAssetModel>> rollModels()
    {
        std::vector<rt::Ref<JZQPAssetModel>> models;
        JZQPImageManager::manager()->getCameraRollAlbum(true, true, true, [&](JZQPAlbumModel* album) {
            if (album)
                models = album->models();
        });
        return models;
    }

    // Pumps the main loop (moving virtual time) until `done`, giving the library and the pool
    // real time between steps; false when a long virtual deadline passed first.
    bool settle(const std::function<bool()>& done)
    {
        return dsp::runUntil(dsp::Clock::now() + std::chrono::minutes(5), [&] {
            phototest::drainLibraryQueue();
            return done();
        });
    }
    // Everything asked of the library so far has answered and what it posted to main has run.
    void settleRequests()
    {
        photos::waitForImageRequests(120);
        dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
        phototest::drainLibraryQueue();
        dsp::runUntilIdle();
    }

    // The view drawn by the toolkit renderer against testdata/NAME (ZYL_UPDATE_EXPECTED_IMAGES=1
    // writes it).
    static void expectPreviewPicture(UIView& view, const char* name, cg::ImageTolerance tolerance = {})
    {
        view.layoutIfNeeded();
        auto image = UIViewRenderImage(view, 1);
        ASSERT_TRUE(image);
        auto expected = (std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / name).string();
        auto result = cg::compareWithExpectedPNG(*image->CGImage(), expected, tolerance);
        EXPECT_TRUE(result.matched) << name << ": " << result.message;
    }

    phototest::PhotosFixture photos;
};
