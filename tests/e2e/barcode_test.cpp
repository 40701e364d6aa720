// Pages scan barcodes in shellapp: a web page scans image files (QR codes of ASCII, UTF-8 and
// GB2312 bytes without ECI, an EAN-13 code, a photo turned by its EXIF orientation, a blank picture,
// a missing file, bad filters) and places a scan view that the --camera movie feeds with a QR code,
// heard by two pages (and, with the camera refused, hears why its view films nothing); a weex page
// does the same with the "barcode" element and module. The pictures and the movie are made for
// each test (qrencode, zxing-cpp's writer, the JPEG encoder, ffmpeg). Each run is a real child
// process on the real clock.
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/ImageCodec.h"
#include "tests/e2e/ShellCommands_test.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kBarcodeApp = fs::path(ZYL_TEST_SOURCE_DIR) / "barcode";

const char* const kUTF8Text = "Grüße, 世界";
// Written in GB2312 for the symbol. Its bytes can be neither UTF-8 nor Shift_JIS, so only the
// charset flag's detector reads them as Chinese (a shorter text gives the detector too little).
const char* const kGB2312Text = "中国北京欢迎您光临";
const char* const kEAN13 = "5901234123457";

bool hasLine(const std::string& out, const std::string& line)
{
    return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

// A picture of the writer's symbol: 3 pixels a module, white around it.
rt::Ref<CGImage> ean13Picture()
{
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::EAN13);
    writer.setMargin(10);
    ZXing::BitMatrix matrix = writer.encode(std::string(kEAN13), 0, 0);
    const int scale = 3;
    int width = matrix.width() * scale, height = 60 * scale;
    std::vector<uint8_t> pixels(size_t(width) * height * 4, 255);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (matrix.get(x / scale, 0)) {
                size_t at = (size_t(y) * width + x) * 4;
                pixels[at] = pixels[at + 1] = pixels[at + 2] = 0;
            }
    return CGImage::create(width, height, std::move(pixels), ImageOpacity::Opaque);
}

// The picture turned a quarter counter-clockwise, as a camera held sideways stores it: EXIF
// orientation 6 asks viewers to turn it back clockwise.
rt::Ref<CGImage> turnedCounterClockwise(const CGImage& picture)
{
    size_t w = picture.width(), h = picture.height();
    std::vector<uint8_t> pixels(w * h * 4);
    auto from = picture.bytes();
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
            size_t tx = y, ty = w - 1 - x;
            std::copy_n(&from[(y * w + x) * 4], 4, &pixels[(ty * h + tx) * 4]);
        }
    return CGImage::create(h, w, std::move(pixels), ImageOpacity::Opaque);
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class BarcodePages : public ::testing::Test {
protected:
    BarcodePages()
    {
        fs::create_directories(app());
        for (const char* name :
            { "index.html", "second.html", "index.weex.js", "refused.html", "manifest.json" })
            fs::copy_file(kBarcodeApp / name, app() + "/" + name);
        auto q = [](const std::string& path) { return e2etest::shellQuoted(path); };
        m_folder.write("utf8.bin", kUTF8Text);
        m_folder.write("gb2312.txt", kGB2312Text);
        // Byte mode throughout (-8), and qrencode writes no ECI.
        for (const std::string& command :
            {
                "iconv -f UTF-8 -t GB2312 " + q(m_folder / "gb2312.txt") + " > " + q(m_folder / "gb2312.bin"),
                "qrencode -s 6 -m 4 -o " + q(app() + "/qr_ascii.png") + " 'Hello, barcode 123'",
                "qrencode -8 -s 6 -m 4 -r " + q(m_folder / "utf8.bin") + " -o " + q(app() + "/qr_utf8.png"),
                "qrencode -8 -s 6 -m 4 -r " + q(m_folder / "gb2312.bin") + " -o "
                    + q(app() + "/qr_gb2312.png"),
                "qrencode -s 5 -m 4 -o " + q(m_folder / "camera.png") + " 'from the camera'",
                // Three seconds of the code in the middle of a white 480 x 480 picture.
                "ffmpeg -loglevel error -y -loop 1 -i " + q(m_folder / "camera.png")
                    + " -vf 'pad=480:480:(ow-iw)/2:(oh-ih)/2:white,format=yuv420p' -t 3 -r 10 "
                    + q(m_folder / "camera.mp4"),
            })
            EXPECT_EQ(std::system(command.c_str()), 0) << command;

        auto ean = ean13Picture();
        EXPECT_TRUE(cg::writePNG(*ean, app() + "/ean13.png").ok());
        auto turned = cg::encodeJPEG(*turnedCounterClockwise(*ean), 0.95, 6);
        EXPECT_TRUE(turned.ok());
        if (turned.ok())
            writeBytes(app() + "/rotated.jpg", turned.value());
        EXPECT_TRUE(
            cg::writePNG(*CGImage::filled(300, 300, { 255, 255, 255, 255 }), app() + "/blank.png").ok());
    }
    std::string app() const { return m_folder / "app"; }
    std::string run(const std::string& launchPage = "index.html", const std::string& permission = "granted")
    {
        if (launchPage != "index.html") {
            fs::remove(app() + "/manifest.json");
            m_folder.write("app/manifest.json",
                R"({ "id": "e2e.barcode", "launch_path": ")" + launchPage
                    + R"(", "features": { "Barcode": "PGBarcode" } })");
        }
        return e2etest::commandOutput(e2etest::shellQuoted(SHELLAPP_PATH) + " --app "
            + e2etest::shellQuoted(app()) + " --data " + e2etest::shellQuoted(m_folder / "data")
            + " --camera " + e2etest::shellQuoted(m_folder / "camera.mp4") + " --camera-permission "
            + permission + " --exit-on-idle --timeout 120 2>&1");
    }
    // The frames saved under the data folder, "barcode_" files.
    std::vector<fs::path> savedFrames() const
    {
        std::vector<fs::path> out;
        for (auto& entry : fs::recursive_directory_iterator(m_folder / "data"))
            if (entry.is_regular_file() && entry.path().filename().string().starts_with("barcode_"))
                out.push_back(entry.path());
        return out;
    }
    static bool isPNG(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        char magic[8] {};
        in.read(magic, 8);
        return std::string(magic, 8) == "\x89PNG\r\n\x1a\n";
    }

    TemporaryFolder m_folder;
};

TEST_F(BarcodePages, AWebPageScansFilesAndTheCamera)
{
    std::string out = run();
    for (const std::string& line :
        {
            std::string("scan ascii: Hello, barcode 123 | 0 | UTF-8 | _www/qr_ascii.png"),
            "scan utf8 on: " + std::string(kUTF8Text) + " | 0 | UTF-8 | _www/qr_utf8.png",
            "scan gb2312 on: " + std::string(kGB2312Text) + " | 0 | GB2312 | _www/qr_gb2312.png",
            "scan ean13: " + std::string(kEAN13) + " | 1 | UTF-8 | _www/ean13.png",
            "scan rotated: " + std::string(kEAN13) + " | 1 | UTF-8 | _www/rotated.jpg",
            std::string("scan ean13 not asked: error 3 The specified barcode was not found"),
            std::string("scan blank: error 3 The specified barcode was not found"),
            std::string("scan missing: error -4 Resource not found"),
            std::string("scan bad filters: error -3 Operation not supported"),
            std::string("scan number path: error -1 Unknown error"),
            std::string("before: null"),
            std::string("placed view: true"),
            std::string("camera 1: from the camera | 0 | UTF-8 | null"),
            std::string(
                R"(registered: {"uuid":"scan","filters":"null","options":"null","autoDecodeCharset":0})"),
            std::string("other: null"),
            std::string("camera error -3"),
            std::string("second ready"),
            std::string("started: true"),
            std::string("results after one start: 2"),
            std::string("results after cancel: 2"),
            std::string("started again: true"),
            std::string("second heard 1: from the camera"),
            std::string("second heard 2: from the camera"),
            std::string("after close: null"),
            std::string(
                R"(loose waits: true {"uuid":"loose","filters":"null","options":"null","autoDecodeCharset":0})"),
            std::string("hosted: true"),
            std::string("loose 1: from the camera"),
            std::string("after the host closed: null"),
            std::string("done"),
        })
        EXPECT_TRUE(hasLine(out, line)) << line << "\n" << out;

    // Without the charset flag the bytes are not guessed: the record names no charset.
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(out, m, std::regex("scan gb2312 off: (.*) \\| 0 \\| (.*) \\| _www/qr_gb2312.png")))
        << out;
    // Without it the bytes read as ISO-8859-1, one character each.
    EXPECT_TRUE(m[1].str().starts_with("ÖÐ¹ú")) << m[1].str();
    EXPECT_EQ(m[2].str(), "UTF-8");

    // The first result carries the saved frame, PNG data under a "barcode_" name.
    ASSERT_TRUE(std::regex_search(
        out, m, std::regex("camera 2: from the camera \\| 0 \\| UTF-8 \\| _doc/(barcode_[^ \n]*)")))
        << out;
    auto frames = savedFrames();
    ASSERT_EQ(frames.size(), 1u) << out;
    EXPECT_EQ(frames[0].filename().string(), m[1].str());
    EXPECT_TRUE(isPNG(frames[0]));
    EXPECT_TRUE(hasLine(out, "camera 3: from the camera | 0 | UTF-8 | null")) << out;
}

// With the camera refused (or restricted) the page hears why its view films nothing, for the
// placement and for its start, and standard error says so.
TEST_F(BarcodePages, AWebPageHearsThatTheCameraIsRefused)
{
    for (const char* permission : { "denied", "restricted" }) {
        std::string out = run("refused.html", permission);
        for (const char* line : {
                 "refused 1: 2 No filming permission",
                 "refused 2: 2 No filming permission",
                 "done",
             })
            EXPECT_TRUE(hasLine(out, line)) << permission << ": " << line << "\n" << out;
        EXPECT_NE(out.find("the camera permission is refused"), std::string::npos) << out;
        EXPECT_EQ(out.find("result:"), std::string::npos) << out;
    }
}

TEST_F(BarcodePages, AWeexPageScansWithTheElementAndTheModule)
{
    std::string out = run("index.weex.js");
    for (const std::string& line :
        {
            std::string(R"(bad filters: {"detail":{"message":"Not Support","code":-3,"type":"fail"}})"),
            std::string("marks before start: 0"),
            std::string("start answers true"),
            std::string("first mark: true"),
            std::string("marks after one start: 1"),
            std::string("setFlash answers true"),
            std::string("cancel answers true"),
            std::string("marks after cancel: 1"),
            std::string("second mark: true"),
            std::string("marked 2: from the camera | 0 | UTF-8 | null | success"),
            std::string(
                R"(module ascii: {"detail":{"message":"Hello, barcode 123","code":0,"file":"_www/qr_ascii.png","charSet":"UTF-8","type":"success"}} false)"),
            R"(module gb2312: {"detail":{"message":")" + std::string(kGB2312Text)
                + R"(","code":0,"file":"_www/qr_gb2312.png","charSet":"GB2312","type":"success"}} false)",
            std::string(R"(module number: {"detail":{"message":"not path","code":-98,"type":"fail"}} false)"),
            std::string(R"(module missing: {"detail":{"message":"NotFound","code":-4,"type":"fail"}} false)"),
            std::string(
                R"(module bad filters: {"detail":{"message":"Not Support","code":-3,"type":"fail"}} false)"),
            std::string("done"),
        })
        EXPECT_TRUE(hasLine(out, line)) << line << "\n" << out;
    EXPECT_FALSE(hasLine(out, "scanner error")) << out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        out, m, std::regex("marked 1: from the camera \\| 0 \\| UTF-8 \\| _doc/(barcode_[^ ]*) \\| success")))
        << out;
    auto frames = savedFrames();
    ASSERT_EQ(frames.size(), 1u) << out;
    EXPECT_EQ(frames[0].filename().string(), m[1].str());
    EXPECT_TRUE(isPNG(frames[0]));
    EXPECT_TRUE(std::regex_search(out,
        std::regex("module blank: \\{\"detail\":\\{\"message\":\"[^\"]+\",\"code\":3,\"type\":\"fail\"\\}\\} "
                   "false")))
        << out;
}

} // namespace
