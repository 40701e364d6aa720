#include "platform/uikit/web/WebDocumentPicture.h"

#include "platform/base/NSData.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/uikit/TestData_test.h"
#include "platform/uikit/UIViewRendering.h"
#include "platform/uikit/web/WebViewFixture_test.h"

#include <gtest/gtest.h>

namespace {

using webpage::DocumentPicture;
using webpage::PaintedBlock;

std::vector<std::string> texts(const DocumentPicture& picture)
{
    std::vector<std::string> out;
    for (const auto& block : picture.blocks)
        out.push_back(block.heading ? "h" + std::to_string(block.heading) + ":" + block.text : block.text);
    return out;
}

TEST(WebDocumentPicture, TakesTheVisibleTextAsParagraphs)
{
    struct Case {
        std::string_view name;
        std::string_view html;
        std::vector<std::string> blocks;
    };
    const Case cases[] = {
        { "blank page", "<!DOCTYPE html><html><head><title>T</title></head><body></body></html>", {} },
        { "head content is not shown",
            "<head><title>T</title><style>p{color:red}</style><script>var a = '<p>no</p>';</script>"
            "<meta charset=utf-8></head><body><p>Shown</p></body>",
            { "Shown" } },
        { "blocks break, inline runs join, white space collapses",
            "<p>One\n   <b>two</b>  three</p><div>Four<span> five</span></div>six<br>seven",
            { "One two three", "Four five", "six", "seven" } },
        { "headings keep their level", "<h1>Big</h1><p>text</p><h3>Small <i>one</i></h3>",
            { "h1:Big", "text", "h3:Small one" } },
        { "character references", "<p>A &amp; B &lt;C&gt; &#x4e2d;</p>", { "A & B <C> \xE4\xB8\xAD" } },
        { "hidden and display:none subtrees",
            "<div hidden><p>no</p><div>no</div></div><p style='DISPLAY: none'>no</p>"
            "<div style='display:none'><div>no</div>no</div><p>yes</p>",
            { "yes" } },
        { "scripts, templates and noscript in the body",
            "<body>a<script>document.write('no')</script><template><p>no</p></template>"
            "<noscript>no</noscript>b</body>",
            { "ab" } },
        { "comments and stray less-than", "<p>1 < 2<!-- <p>no</p> --> ok</p>", { "1 < 2 ok" } },
        { "textarea shows its text", "<textarea>typed <b>raw</b></textarea>", { "typed <b>raw</b>" } },
        { "unclosed hidden element hides the rest", "<p>a</p><div hidden><p>b", { "a" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(texts(webpage::readDocumentPicture(c.html)), c.blocks);
    }
}

TEST(WebDocumentPicture, PlainTextShowsItsLines)
{
    EXPECT_EQ(texts(webpage::plainTextPicture("first  line\r\n\n  <p>second</p>\n")),
        (std::vector<std::string> { "first  line", "  <p>second</p>" }));
}

std::string hexOf(const CGColor& colour)
{
    auto c = colour.rgba();
    char text[16];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", static_cast<int>(c[0] * 255 + 0.5),
        static_cast<int>(c[1] * 255 + 0.5), static_cast<int>(c[2] * 255 + 0.5),
        static_cast<int>(c[3] * 255 + 0.5));
    return text;
}

TEST(WebDocumentPicture, ReadsTheCanvasAndTextColoursSimply)
{
    struct Case {
        std::string_view name;
        std::string_view html;
        std::string_view userSheet;
        std::string background;
        std::string text;
    };
    const Case cases[] = {
        { "defaults", "<p>x</p>", "", "ffffffff", "000000ff" },
        { "body inline style", "<body style='background-color: #00f; color: rgb(255, 0, 0)'>", "", "0000ffff",
            "ff0000ff" },
        { "html wins over body", "<html style='background:#0f0'><body style='background:#00f'>", "",
            "00ff00ff", "000000ff" },
        { "a transparent html lets body through",
            "<html style='background:transparent'><body style='background:#00f'>", "", "0000ffff",
            "000000ff" },
        { "style rules, the later winning",
            "<style>body { background: red } body{background:#123456}</style>", "", "123456ff", "000000ff" },
        { "selector lists and :root", "<style>h1, html ,p{ color: #fff }\n:root{background:yellow}</style>",
            "", "ffff00ff", "ffffffff" },
        { "other selectors, at-rules and comments are stepped over",
            "<style>@media print { body { background: red } } body.x, div body{background:red}"
            "/* body{background:red} */ @import url(x.css); body{background:#abc}</style>",
            "", "aabbccff", "000000ff" },
        { "background shorthand with other parts",
            "<style>body{background: url(x.png) no-repeat rgba(0, 0, 255, 0.5) !important}</style>", "",
            "0000ff80", "000000ff" },
        { "the inline style wins over rules",
            "<style>body{background:red}</style><body style='background:blue'>", "", "0000ffff", "000000ff" },
        { "the web view's sheet comes after the document's", "<style>body{background:red}</style>",
            "body { background: #0f0 }", "00ff00ff", "000000ff" },
        { "malformed values are ignored", "<body style='background: nocolour; color: #12'>",
            "body{background: rgb(1,2)}", "ffffffff", "000000ff" },
        { "an unclosed rule runs to the end", "<style>body{background:#00f", "", "0000ffff", "000000ff" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto colours = webpage::pictureColours(webpage::readDocumentPicture(c.html), c.userSheet);
        EXPECT_EQ(hexOf(colours.background), c.background);
        EXPECT_EQ(hexOf(colours.text), c.text);
    }
}

class WebViewPaintingTest : public WebViewTest {
protected:
    rt::Ref<CGImage> picture()
    {
        m_webView->setFrame({ { 0, 0 }, { 200, 120 } });
        auto image = UIViewRenderImage(*m_webView, 1);
        return image ? image->CGImage() : nullptr;
    }
    // Pixels that are not the canvas colour.
    static size_t inkPixels(const CGImage& image, cg::PixelRGBA canvas)
    {
        size_t count = 0;
        for (size_t y = 0; y < image.height(); ++y) {
            for (size_t x = 0; x < image.width(); ++x)
                count += image.pixelAt(x, y) == canvas ? 0 : 1;
        }
        return count;
    }
};

TEST_F(WebViewPaintingTest, PaintsTheCommittedDocument)
{
    const cg::PixelRGBA white { 255, 255, 255, 255 };
    // Nothing loaded: nothing painted.
    auto before = picture();
    ASSERT_TRUE(before);
    EXPECT_EQ(before->pixelAt(100, 60), (cg::PixelRGBA {}));

    m_webView->loadHTMLString(nsstr("<html><body></body></html>"), nullptr);
    dsp::runUntilIdle();
    auto blank = picture();
    EXPECT_EQ(inkPixels(*blank, white), 0u);

    m_webView->loadHTMLString(
        nsstr("<h1>Hello</h1><p>A line of text that wraps in a narrow view</p>"), nullptr);
    dsp::runUntilIdle();
    auto content = picture();
    EXPECT_GT(inkPixels(*content, white), 100u);
    // Text starts inside the margin and stops short of the bottom.
    EXPECT_EQ(content->pixelAt(3, 3), white);
    EXPECT_EQ(content->pixelAt(100, 118), white);

    // The web view's own sheet applies at once.
    m_webView->setUserStyleSheet("body { background: #0000ff }");
    EXPECT_EQ(picture()->pixelAt(2, 2), (cg::PixelRGBA { 0, 0, 255, 255 }));

    // Plain text shows too; other kinds of data paint an empty canvas.
    m_webView->setUserStyleSheet("");
    m_webView->loadData(NSData::dataWithText("notes"), nsstr("text/plain"), nullptr, nullptr);
    dsp::runUntilIdle();
    EXPECT_GT(inkPixels(*picture(), white), 10u);
    m_webView->loadData(NSData::dataWithText("\x89PNG"), nsstr("image/png"), nullptr, nullptr);
    dsp::runUntilIdle();
    EXPECT_EQ(inkPixels(*picture(), white), 0u);
}

TEST_F(WebViewPaintingTest, APageMatchesTheExpectedPicture)
{
    m_webView->loadHTMLString(nsstr("<html><head><style>body { background: #f4f0e6; color: #203040 }</style>"
                                    "</head><body><h1>Headline</h1><h3>A smaller heading</h3>"
                                    "<p>A paragraph long enough to wrap onto a second line in this view.</p>"
                                    "<ul><li>first</li><li>second</li></ul><p hidden>not shown</p>"
                                    "<p>Last &amp; least</p></body></html>"),
        nullptr);
    dsp::runUntilIdle();
    m_webView->setFrame({ { 0, 0 }, { 240, 260 } });
    auto image = UIViewRenderImage(*m_webView, 2);
    ASSERT_TRUE(image);
    auto result = cg::compareWithExpectedPNG(*image->CGImage(), testdata("web-page.png"));
    EXPECT_TRUE(result.matched) << result.message;
}

} // namespace
