// The crop hand-over through the picker's manager, checked against the real editors opened as the
// picker's grid and preview open them: who writes each field of the channel, who calls each block
// on which thread, and what is emptied afterwards.
#include "editor/CropChannel_test.h"
#include "editor/EditorScreens_test.h"
#include "editor/JZPhotoEditingController.h"
#include "editor/JZPhotoSizeEditController.h"
#include "editor/KWClipToolbar.h"
#include "editor/KWEditingView.h"
#include "editor/KWPhotoEdit.h"
#include "editor/KWPhotoEditingController.h"
#include "picker/JZQPAssetModel.h"
#include "picker/JZQPImageManager.h"
#include "platform/base/NSNumber.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/UINavigationController.h"
#include "plugins/capture/options/PGGalleryOption.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Who opens the crop-only editor: the grid writes the image that reset restores, the preview does not.
enum class JZQPCropOpener { Grid, Preview };

// What the channel holds, to show that the editor changed nothing but the blocks it called.
struct JZQPChannelFields {
    rt::Ref<PGBaseOption> option;
    rt::Ref<rt::Block> success;
    rt::Ref<rt::Block> failure;
    rt::Ref<rt::Block> cancel;
    rt::Ref<UIImage> original;

    static JZQPChannelFields read()
    {
        auto manager = JZQPImageManager::manager();
        return { manager->option(), manager->cropSuccessCallback(), manager->cropFailCallback(),
            manager->cropCancelCallback(), manager->originalEditImage() };
    }
};

class JZQPCropChannelTest : public KeyWindowTest {
protected:
    ~JZQPCropChannelTest() override { CropChannel::clear(); }

    // As the gallery plug-in arms a crop pick: the options, then the three blocks.
    void armGalleryCrop(int32_t width = 1200, int32_t height = 800)
    {
        auto option = rt::make<PGGalleryOption>();
        option->setCrop(NSDictionary::dictionary({ { nsstr("width"), NSNumber::numberWithInt(width) },
            { nsstr("height"), NSNumber::numberWithInt(height) } }));
        option->setCropWidth(width);
        option->setCropHeight(height);
        JZQPImageManager::manager()->setOption(option);
        channel.install();
    }

    // As the grid's tap or the preview's done button opens the crop-only editor for `model`;
    // `attrs` are tool presets the host application may have given the editor.
    rt::Ref<JZPhotoSizeEditController> openCropOnly(JZQPCropOpener opener,
        const rt::Ref<JZQPAssetModel>& model, const rt::Ref<NSDictionary>& attrs = nullptr)
    {
        auto manager = JZQPImageManager::manager();
        auto image = model->editedImage() ? model->editedImage() : editor_test::quartersPhoto(600, 400);
        if (opener == JZQPCropOpener::Grid)
            manager->setOriginalEditImage(image);
        auto editor = rt::make<JZPhotoSizeEditController>();
        editor->init();
        editor->setEditImage(image);
        editor->setOperationType(32);
        editor->setOption(manager->option());
        editor->setDelegate(delegate);
        if (attrs)
            editor->setOperationAttrs(attrs);
        navigation = editor_test::pushFullScreen(*root, editor);
        return editor;
    }

    // As the preview opens the full editor on a picked photo.
    rt::Ref<JZPhotoEditingController> openFullEditor()
    {
        auto editor = rt::make<JZPhotoEditingController>();
        editor->init();
        editor->setNaviHeight(44);
        editor->setDelegate(delegate);
        editor->setOperationType(45);
        editor->setEditImage(editor_test::quartersPhoto(600, 400));
        navigation = editor_test::pushFullScreen(*root, editor);
        return editor;
    }

    bool waitForAnswers(int count)
    {
        return dsp::runUntil(
            dsp::Clock::now() + kCropRenderDeadline, [&] { return channel.answers() >= count; });
    }

    CropChannel channel;
    rt::Ref<editor_test::EditorDelegateProbe> delegate = rt::make<editor_test::EditorDelegateProbe>();
    rt::Ref<UINavigationController> navigation;
};

} // namespace

TEST_F(JZQPCropChannelTest, DoneAnswersTheSuccessBlockOnceOnAGlobalQueueAndEmptiesOnlyThatBlock)
{
    for (auto opener : { JZQPCropOpener::Grid, JZQPCropOpener::Preview }) {
        armGalleryCrop();
        // What an earlier tap or capture left; only the grid replaces it.
        auto leftOver = editor_test::quartersPhoto(300, 300);
        JZQPImageManager::manager()->setOriginalEditImage(leftOver);
        auto model = rt::make<JZQPAssetModel>();
        auto editor = openCropOnly(opener, model);
        // While the crop-only editor shows, its navigation bar is hidden.
        EXPECT_TRUE(navigation->isNavigationBarHidden());
        auto before = JZQPChannelFields::read();
        if (opener == JZQPCropOpener::Preview)
            EXPECT_EQ(before.original.get(), leftOver.get());
        else
            EXPECT_NE(before.original.get(), leftOver.get());

        auto clipping = editor->EditingView()->clippingView();
        clipping->setZoomScale(clipping->zoomScale() * 1.5);
        dsp::advance(2s);
        editor->kw_clipToolbarDidFinish(editor->clippingToolBarIfMade());
        editor->kw_clipToolbarDidFinish(editor->clippingToolBarIfMade());
        ASSERT_TRUE(waitForAnswers(1));
        dsp::runUntil(dsp::Clock::now() + 1s, [&] { return channel.answers() > 1; });
        {
            std::lock_guard guard(channel.record->lock);
            EXPECT_EQ(channel.record->successes, 1);
            EXPECT_EQ(channel.record->failures, 0);
            EXPECT_TRUE(channel.record->successOnGlobal);
            ASSERT_TRUE(channel.record->image);
            // The crop keeps the options' ratio.
            auto size = channel.record->image->size();
            EXPECT_NEAR(size.width / size.height, 1.5, 0.02);
        }
        auto after = JZQPChannelFields::read();
        EXPECT_FALSE(after.success);
        EXPECT_EQ(after.failure.get(), before.failure.get());
        EXPECT_EQ(after.cancel.get(), before.cancel.get());
        EXPECT_EQ(after.option.get(), before.option.get());
        EXPECT_EQ(after.option->cropWidth(), 1200);
        EXPECT_EQ(after.option->cropHeight(), 800);
        EXPECT_EQ(after.original.get(), before.original.get());
        // In crop-only mode the delegate hears nothing, and the editor stays for its owner to pop.
        EXPECT_EQ(delegate->finishes.size(), 0u);
        EXPECT_EQ(delegate->cancels, 0);
        EXPECT_EQ(navigation->topViewController().get(), editor.get());

        root->dismissViewController(false);
        dsp::runUntilIdle();
        CropChannel::clear();
        channel = CropChannel();
    }
}

TEST_F(JZQPCropChannelTest, AFailedRenderAnswersTheFailureBlockOnAGlobalQueueAndEmptiesOnlyThatBlock)
{
    armGalleryCrop();
    auto editor = openCropOnly(JZQPCropOpener::Grid, rt::make<JZQPAssetModel>());
    auto before = JZQPChannelFields::read();
    // A crop wholly outside the picture cannot be cut.
    editor->EditingView()->clippingView()->setContentOffset({ 1e7, 1e7 });
    editor->kw_clipToolbarDidFinish(editor->clippingToolBarIfMade());
    ASSERT_TRUE(waitForAnswers(1));
    {
        std::lock_guard guard(channel.record->lock);
        EXPECT_EQ(channel.record->failures, 1);
        EXPECT_TRUE(channel.record->failureOnGlobal);
        ASSERT_TRUE(channel.record->error);
        EXPECT_EQ(channel.record->error->domain()->utf8(), "kiv.crop.error");
        EXPECT_EQ(channel.record->error->code(), -1);
    }
    auto after = JZQPChannelFields::read();
    EXPECT_FALSE(after.failure);
    EXPECT_EQ(after.success.get(), before.success.get());
    EXPECT_EQ(after.cancel.get(), before.cancel.get());
}

TEST_F(JZQPCropChannelTest, DoneWithoutEditDataAnswersTheFailureBlockOnMainAndEmptiesOnlyThatBlock)
{
    armGalleryCrop();
    // Presets that forbid choosing a ratio leave an untouched crop without any edit data.
    auto attrs = NSDictionary::dictionary({ { NSString::string(KWPhotoEditCropCanAspectRatioAttributeName),
        NSNumber::numberWithBool(false) } });
    auto editor = openCropOnly(JZQPCropOpener::Grid, rt::make<JZQPAssetModel>(), attrs);
    ASSERT_FALSE(editor->EditingView()->photoEditData());
    auto before = JZQPChannelFields::read();
    editor->kw_clipToolbarDidFinish(editor->clippingToolBarIfMade());
    {
        // Answered before any turn of the loop, on the thread that confirmed.
        std::lock_guard guard(channel.record->lock);
        EXPECT_EQ(channel.record->failures, 1);
        EXPECT_EQ(channel.record->successes, 0);
        EXPECT_TRUE(channel.record->failureOnMain);
        EXPECT_FALSE(channel.record->failureOnGlobal);
        ASSERT_TRUE(channel.record->error);
        EXPECT_EQ(channel.record->error->domain()->utf8(), "kiv.crop.error");
        EXPECT_EQ(channel.record->error->code(), -1);
        EXPECT_EQ(channel.record->error->userInfo()->count(), 0u);
    }
    auto after = JZQPChannelFields::read();
    EXPECT_FALSE(after.failure);
    EXPECT_EQ(after.success.get(), before.success.get());
    EXPECT_EQ(after.cancel.get(), before.cancel.get());
    EXPECT_EQ(after.option.get(), before.option.get());
    EXPECT_EQ(after.original.get(), before.original.get());
    // A second confirmation finds the block emptied and is dropped; nothing else answers.
    editor->kw_clipToolbarDidFinish(editor->clippingToolBarIfMade());
    dsp::runUntil(dsp::Clock::now() + 1s, [&] { return channel.answers() > 1; });
    EXPECT_EQ(channel.answers(), 1);
    EXPECT_EQ(delegate->finishes.size(), 0u);
    EXPECT_EQ(navigation->topViewController().get(), editor.get());
}

TEST_F(JZQPCropChannelTest, CancelCallsTheCancelBlockOnMainWithTheEditorAndEmptiesNothing)
{
    armGalleryCrop();
    bool onMain = false;
    rt::Id cancelled;
    JZQPImageManager::manager()->setCropCancelCallback(rt::Block::make([&](rt::Id controller) {
        onMain = dsp::Queue::main().isCurrent();
        cancelled = controller;
    }));
    auto model = rt::make<JZQPAssetModel>();
    model->setEditedImage(editor_test::quartersPhoto(400, 400));
    auto editor = openCropOnly(JZQPCropOpener::Grid, model);
    // The grid restores an edited photo's edit, not the library's picture.
    EXPECT_EQ(JZQPImageManager::manager()->originalEditImage().get(), model->editedImage().get());
    auto before = JZQPChannelFields::read();
    editor->kw_clipToolbarDidCancel(editor->clippingToolBarIfMade());
    EXPECT_TRUE(onMain);
    EXPECT_EQ(cancelled.get(), editor.get());
    auto after = JZQPChannelFields::read();
    EXPECT_EQ(after.success.get(), before.success.get());
    EXPECT_EQ(after.failure.get(), before.failure.get());
    EXPECT_EQ(after.cancel.get(), before.cancel.get());
    EXPECT_EQ(after.original.get(), before.original.get());
    EXPECT_EQ(navigation->topViewController().get(), editor.get());
    EXPECT_EQ(channel.answers(), 0);
    cancelled = nullptr;
}

TEST_F(JZQPCropChannelTest, ResetRestoresWhatTheLastGridTapLeftOrOnlyTheGeometry)
{
    for (bool leftByGrid : { true, false }) {
        armGalleryCrop();
        auto tapped = editor_test::quartersPhoto(600, 400);
        JZQPImageManager::manager()->setOriginalEditImage(leftByGrid ? tapped : nullptr);
        auto editor = openCropOnly(JZQPCropOpener::Preview, rt::make<JZQPAssetModel>());
        auto canvas = editor->EditingView();
        auto bar = editor->clippingToolBarIfMade();
        editor->kw_clipToolbarDidRotate(bar);
        dsp::advance(2s);
        auto turned = canvas->image();
        EXPECT_EQ(turned->size(), (CGSize { 400, 600 }));
        editor->kw_clipToolbarDidReset(bar);
        dsp::advance(2s);
        EXPECT_EQ(canvas->image().get(), leftByGrid ? tapped.get() : turned.get());
        EXPECT_TRUE(canvas->isClipping());
        // Reset reads the image and writes nothing.
        EXPECT_EQ(
            JZQPImageManager::manager()->originalEditImage().get(), leftByGrid ? tapped.get() : nullptr);
        root->dismissViewController(false);
        dsp::runUntilIdle();
        CropChannel::clear();
    }
}

TEST_F(JZQPCropChannelTest, TheFullEditorAnswersItsDelegateAndLeavesAnArmedChannelAlone)
{
    armGalleryCrop();
    auto before = JZQPChannelFields::read();
    auto editor = openFullEditor();
    editor->finishButtonClick();
    ASSERT_TRUE(
        dsp::runUntil(dsp::Clock::now() + kCropRenderDeadline, [&] { return !delegate->finishes.empty(); }));
    EXPECT_TRUE(delegate->onMain[0]);
    editor->cancelButtonClick();
    EXPECT_EQ(delegate->cancels, 1);
    dsp::runUntilIdle();
    EXPECT_EQ(channel.answers(), 0);
    EXPECT_EQ(channel.record->cancels, 0);
    auto after = JZQPChannelFields::read();
    EXPECT_EQ(after.success.get(), before.success.get());
    EXPECT_EQ(after.failure.get(), before.failure.get());
    EXPECT_EQ(after.cancel.get(), before.cancel.get());
    EXPECT_EQ(after.option.get(), before.option.get());
}
