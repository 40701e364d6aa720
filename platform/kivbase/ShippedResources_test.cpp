// resources/, the main bundle shipped beside shellapp, holds every picture, sound and text under
// the names the application's code looks them up by, found the way that code finds them.
#include "platform/base/NSBundle.h"
#include "platform/base/NSData.h"
#include "platform/base/PropertyList.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/kivbase/JZLocalizable.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

class ShippedResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_scale = cg::mainScreenScale();
        NSBundle::setMainBundlePath(ZYL_RESOURCES_DIR);
        JZLocalizable::useBundleTables();
    }
    void TearDown() override
    {
        NSBundle::setMainBundlePath("");
        cg::setMainScreenScale(m_scale);
    }

    static rt::Ref<NSBundle> resourceBundle(const char* name)
    {
        auto path = NSBundle::mainBundle()->pathForResource(name, "bundle");
        return path ? NSBundle::bundleWithPath(*path) : nullptr;
    }

    // A resource bundle's "@2x" picture: "NAME.png" stands for the file "NAME@2x.png".
    static void expectRetinaPicture(
        const NSBundle& bundle, std::string_view directory, const std::string& name)
    {
        auto path = bundle.pathForResource(name + "@2x", "png", directory);
        ASSERT_TRUE(path) << directory << "/" << name;
        auto image = UIImage::imageWithContentsOfFile(*path);
        ASSERT_TRUE(image) << *path;
        EXPECT_EQ(image->scale(), 2) << *path;
    }

    double m_scale { 1 };
};

} // namespace

TEST_F(ShippedResources, ApplicationImagesAtEachPhoneScale)
{
    const char* names[] = {
        "player_play",
        "player_stop",
        "video_ic_muteon",
        "video_ic_muteoff",
        "full-screen",
        "exitfullscreen",
        "slider_thumb",
        "video_volume",
        "control_brightness",
        "navi_back",
        "JZPGVideo.bundle/player_play",
        "JZPGVideo.bundle/player_stop",
        "JZPGVideo.bundle/play",
        "JZPGVideo.bundle/video_ic_muteon",
        "JZPGVideo.bundle/video_ic_muteoff",
        "JZPGVideo.bundle/full_screen",
        "JZPGVideo.bundle/exitfullscreen",
        "JZPGVideo.bundle/slider_thumb",
        "JZPGVideo.bundle/video_volume",
        "JZPGVideo.bundle/control_brightness",
        "QuendraApi.bundle/back_barbutton",
        "QuendraApi.bundle/selected_barbutton",
        "QuendraApi.bundle/limit_warning",
    };
    for (double scale : { 2.0, 3.0 }) {
        cg::setMainScreenScale(scale);
        for (const char* name : names) {
            auto image = UIImage::imageNamed(name);
            ASSERT_TRUE(image) << name;
            EXPECT_EQ(image->scale(), scale) << name;
        }
    }
}

TEST_F(ShippedResources, MediaEditorBundlePicturesByFolder)
{
    auto editor = resourceBundle("JZMediaEditingController");
    ASSERT_TRUE(editor);
    struct Folder {
        std::string_view directory;
        std::vector<std::string> names;
    };
    std::vector<std::string> top = { "EditImageWaterDrop", "AlbumCommentLine", "StickerZoomingViewDelete",
        "StickerZoomingViewCircle", "StickerDisplayPlaceholder", "StickerDisplayFail", "whiteMask2",
        "left_top", "right_top", "left_down", "right_down" };
    for (const char* button : { "EditImageCancelBtn", "EditImageConfirmBtn", "EditImageRevokeBtn",
             "EditImageTextBG", "EditImageStickRemove", "EditImagePenToolBtn", "EditImageEmotionToolBtn",
             "EditImageTextToolBtn", "EditImageMosaicToolBtn", "EditImageFilterToolBtn",
             "EditImageCropToolBtn", "EditImageAudioToolBtn", "EditImageRateToolBtn", "EditVideoCropToolBtn",
             "EditImageTraditionalMosaicBtn", "EditImageBrushBlurryBtn", "EditImageBrushMosaicBtn",
             "EditImageAllSelect", "EditImageUnSelect", "EditImageInverseSelect", "EditImageAddBtn" }) {
        top.push_back(button);
        top.push_back(std::string(button) + "_HL");
    }
    for (const char* tool : { "Paint", "Highlight", "Chalk", "Fluorescent", "Stamp", "Eraser" })
        top.push_back(std::string("EditImagePenTool_") + tool);
    const Folder folders[] = {
        { "", top },
        { "AudioTrack",
            { "EditImageSelectd", "EditImageNoSelect", "EditImageAllSelect", "EditImageAllSelect_HL",
                "EditImageUnSelect", "EditImageUnSelect_HL", "EditImageInverseSelect",
                "EditImageInverseSelect_HL", "EditImageAddBtn", "EditImageAddBtn_HL" } },
        { "brush", { "EditImageStampBrushAnimal", "EditImageStampBrushFruit", "EditImageStampBrushHeart" } },
        { "brush/animal", { "1", "2", "3", "4", "5" } },
        { "brush/fruit", { "1", "2", "3", "4", "5", "6" } },
        { "brush/heart", { "1", "2", "3", "4", "5" } },
    };
    for (const auto& folder : folders) {
        for (const auto& name : folder.names)
            expectRetinaPicture(*editor, folder.directory, name);
    }
    // Named by their whole file names (no type added).
    for (const char* file : { "info@2x.png", "success@2x.png", "warning@2x.png", "error@2x.png",
             "brush/EditImageChalkBrush@2x.png", "brush/EditImageSmearBrush@2x.png" }) {
        auto path = editor->pathForResource(file, "");
        ASSERT_TRUE(path) << file;
        EXPECT_TRUE(UIImage::imageWithContentsOfFile(*path)) << file;
    }
    // The sticker folder holds pictures and nothing else.
    auto stickers = editor->pathForResource("stickers", "");
    ASSERT_TRUE(stickers);
    bool any = false;
    for (const auto& entry : std::filesystem::directory_iterator(*stickers)) {
        EXPECT_TRUE(UIImage::imageWithContentsOfFile(entry.path().string())) << entry.path();
        any = true;
    }
    EXPECT_TRUE(any);
}

TEST_F(ShippedResources, PickerBundlePictures)
{
    auto picker = resourceBundle("JZQPImagePickerController");
    ASSERT_TRUE(picker);
    for (const char* name :
        { "takePicture80", "photo_sel_photoPickerVc", "new_origin_unselected", "new_origin_selected",
            "preview_original_def", "new_preview_unselected", "photo_arrow_down", "photo_arrow_up",
            "VideoSendIcon", "limit_add_icon", "MMVideoPreviewPlay", "MMVideoPreviewPlayHL" })
        expectRetinaPicture(*picker, "", name);
}

TEST_F(ShippedResources, SoundAndShareServices)
{
    auto main = NSBundle::mainBundle();
    auto sound = main->pathForResource("beep-beep", "caf", "QuendraApi.bundle");
    ASSERT_TRUE(sound);
    auto data = NSData::dataWithContentsOfFile(*sound);
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->view().starts_with("caff"));

    auto features = main->pathForResource("feature", "plist", "QuendraApi.bundle");
    ASSERT_TRUE(features);
    auto list = rt::dynamicCast<NSDictionary>(NSPropertyListSerialization::propertyListWithData(
        NSData::dataWithContentsOfFile(*features).get(), NSPropertyListImmutable));
    ASSERT_TRUE(list);
    auto share = rt::dynamicCast<NSDictionary>(list->objectForKey("Share"));
    ASSERT_TRUE(share);
    EXPECT_TRUE(rt::dynamicCast<NSDictionary>(share->objectForKey("extend")));
}

TEST_F(ShippedResources, EveryEditorTextHasAText)
{
    for (const char* key : { "_KWME_cancelButtonTitle", "_KWME_oKButtonTitle", "_KWME_processHintStr",
             "_KWME_reachMaximumLimitTitle", "_KWME_UserGuide_ToolBar_Scroll",
             "_KWME_UserGuide_StickerView_MovingView_Pinch", "_KWME_sticker_remove_normal",
             "_KWME_sticker_remove_selected", "_KWME_defaultAudioItem_name", "_KWME_MediaPicker_prompt",
             "_KWME_AudioTackTitle_prompt", "_KWME_UserGuide_StickerView_DisplayView_LongPress" }) {
        auto text = JZLocalizable::userLocalizedStringForKey(nsstr(key))->utf8();
        EXPECT_FALSE(text.empty()) << key;
        EXPECT_NE(text, key);
    }
}
