// The stored picture of a window whose drawing views hold one element of every kind (refresh with
// ZYL_UPDATE_EXPECTED_IMAGES=1 and look at it).
#include "platform/coregraphics/ImageComparison.h"
#include "platform/kivbase/JZUIKitAdditions.h"
#include "platform/uikit/UIViewRendering.h"
#include "shell/PGNativeObjFixture_test.h"

#include <filesystem>
#include <vector>

namespace {

using PGNativeObjPictureTest = PGNativeObjFixture;

TEST_F(PGNativeObjPictureTest, EveryKindOfElementOverThePage)
{
    // The page's own font: a family the fixed set lacks, read from the package.
    std::filesystem::create_directories(packagePath("fonts"));
    std::filesystem::copy_file(
        "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", packagePath("fonts/serif.ttf"));
    // Two frames side by side, blue then orange: the sprite shows the blue one alone.
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x) {
            bool left = x < 20;
            pixels.insert(pixels.end(),
                { uint8_t(left ? 255 : 0), uint8_t(left ? 0 : 140), uint8_t(left ? 0 : 255), 255 });
        }
    }
    auto sprites
        = UIImage::imageWithCGImage(CGImage::create(40, 20, std::move(pixels), ImageOpacity::Opaque));
    auto data = UIImagePNGRepresentation(sprites.get());
    m_folder.write("app/img/sprites.png",
        std::string(reinterpret_cast<const char*>(data->bytes().data()), data->length()));
    auto frameID = m_frame->frameID()->utf8();
    call("Navigationbar",
        R"(["bar", "nav", {"titleText": "Drawing", "backgroundColor": "#3366cc",
        "titleColor": "#ffffff"}, ")"
            + frameID + R"("])");
    call("View", R"(["card", "n1", {"top": "120px", "left": "10px", "width": "355px", "height": "300px",
        "background": "#f4f4f4"}, [
        {"tag": "rect", "id": "box", "position": {"top": 10, "left": 10, "width": 60, "height": 60},
         "rectStyles": {"color": "#2e8b57", "radius": 10, "borderColor": "#000000", "borderWidth": 2}},
        {"tag": "font", "id": "plain", "text": "Plain text, wrapped inside its rectangle",
         "position": {"top": 10, "left": 80, "width": 260, "height": 50}, "textStyles": {"size": 16, "color": "#222222"}},
        {"tag": "font", "id": "serif", "text": "Serif from the package",
         "position": {"top": 70, "left": 80, "width": 260, "height": 30},
         "textStyles": {"size": 18, "fontSrc": "fonts/serif.ttf", "align": "center"}},
        {"tag": "richtext", "id": "rich", "text": "<b>Bold</b>, <i>italic</i> and <font color='#cc0000'>red</font>",
         "position": {"top": 110, "left": 10, "width": 330, "height": 30}, "textStyles": {"size": 16}},
        {"tag": "img", "id": "sprite", "src": "img/sprites.png", "sprite": {"top": 0, "left": 0, "width": 20, "height": 20},
         "position": {"top": 150, "left": 10, "width": 40, "height": 40}},
        {"tag": "img", "id": "whole", "src": "img/sprites.png", "position": {"top": 150, "left": 60, "width": 80, "height": 40}},
        {"tag": "input", "id": "name", "position": {"top": 200, "left": 10, "width": 250, "height": 40},
         "inputStyles": {"placeholder": "Your name", "borderColor": "#888888", "borderRadius": 4}}
    ], "View"])");
    call("show", R"([null, "n1"])");
    dsp::runFor(std::chrono::milliseconds(100));
    auto window = JZUIKitAdditions::jz_getKeyWindow();
    ASSERT_TRUE(window);
    auto image = UIViewRenderImage(*window, 1);
    ASSERT_TRUE(image);
    auto path = (std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / "native-views.png").string();
    auto result = cg::compareWithExpectedPNG(*image->CGImage(), path);
    EXPECT_TRUE(result.matched) << result.message;
}

} // namespace
