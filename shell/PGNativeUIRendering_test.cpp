// Stored pictures of the dialogs as a page opens them (refresh with ZYL_UPDATE_EXPECTED_IMAGES=1
// and look at them).
#include "platform/coregraphics/ImageComparison.h"
#include "platform/kivbase/H5CoreAlertViewController.h"
#include "platform/uikit/UIViewRendering.h"
#include "shell/PGNativeUIFixture_test.h"

#include <filesystem>

namespace {

using PGNativeUIPictureTest = PGNativeUIFixture;

void expectScreen(const char* name)
{
    auto window = JZUIKitAdditions::jz_getKeyWindow();
    ASSERT_TRUE(window);
    auto image = UIViewRenderImage(*window, 1);
    ASSERT_TRUE(image);
    auto path = (std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / name).string();
    auto result = cg::compareWithExpectedPNG(*image->CGImage(), path);
    EXPECT_TRUE(result.matched) << result.message;
}

TEST_F(PGNativeUIPictureTest, Dialogs)
{
    call("confirm", R"([null, ["Delete the draft for good?", "c", {"title": "Delete",
        "buttons": ["Delete", "Keep"], "verticalAlign": "bottom"}]])");
    settle();
    expectScreen("dialog-bottom-confirm.png");
    rt::dynamicCast<H5CoreAlertViewController>(topController())->tapButtonAtIndex(1);
    settle();

    call("actionSheet",
        R"([null, [{"title": "Share the photo", "cancel": "", "buttons": [{"title": "Copy link"},
        {"title": "Save"}, {"title": "Delete", "style": "destructive"}]}, "s", "sheet"]])");
    settle();
    expectScreen("dialog-action-sheet.png");
    ASSERT_TRUE(uikitdriver::tapAlertAction("Cancel", std::nullopt));
    settle();

    call("toast", R"([null, ["<b>Saved</b> to <font color='#ffd700'>Albums</font><br><i>3 photos</i>",
        {"type": "richtext", "richTextStyle": {"fontSize": 16, "align": "center"}, "verticalAlign": "center"}]])");
    settle(std::chrono::milliseconds(500));
    expectScreen("dialog-rich-toast.png");
    call("closeToast", "[]");

    call("WaitingView", R"(["w", ["Uploading 2 of 5", {"background": "#202020", "color": "#ffffff"}, "w"]])");
    settle(std::chrono::milliseconds(500));
    expectScreen("dialog-waiting.png");
    call("WaitingView_close", "[]");
    settle();

    call(
        "showPicker", R"([{"range": [["Beijing", "Shanghai", "Shenzhen", "Hangzhou"], ["Morning", "Evening"]],
        "value": [1, 1]}, "pc", "pk", "pg"])");
    settle();
    expectScreen("dialog-picker-sheet.png");
}

} // namespace
