#include "plugins/capture/options/PGCameraOption.h"

#include "plugins/capture/options/PGOptionFields_test.h"

#include "platform/base/NSLog.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>

namespace {

struct PGCameraOptionCase {
    const char* name;
    rt::Id options;
    // What differs from a new option.
    std::function<void(PGCameraOption&)> expect;
};

rt::Ref<NSDictionary> pgCameraOptionWith(const char* key, rt::Id value)
{
    return NSDictionary::dictionary({ { nsstr(key), std::move(value) } });
}

TEST(PGCameraOption, ParsesEveryKeyOfAnyTypeOrValue)
{
    auto json = [](const char* text) { return pgOptionsFromJSON(text); };
    auto resolution = [](int64_t value) { return [=](PGCameraOption& o) { o.setResolution(value); }; };
    auto front = [](PGCameraOption& o) { o.setCameraDevice(1); };
    auto duration
        = [](float seconds) { return [=](PGCameraOption& o) { o.setVideoMaximumDuration(seconds); }; };
    auto rect = [](double x, double y, double width, double height, bool valid) {
        return [=](PGCameraOption& o) {
            o.setRect(CGRect { { x, y }, { width, height } });
            o.setRectValid(valid);
        };
    };
    const PGCameraOptionCase cases[] = {
        { "empty options", json("{}"), nullptr },
        { "options that are no dictionary", json("[]"), nullptr },
        { "no options", nullptr, nullptr },
        { "640*480", json(R"({"resolution": "640*480"})"), resolution(3) },
        { "1280*720", json(R"({"resolution": "1280*720"})"), resolution(4) },
        { "960*540", json(R"({"resolution": "960*540"})"), resolution(5) },
        { "high", json(R"({"resolution": "high"})"), resolution(0) },
        { "medium", json(R"({"resolution": "medium"})"), resolution(1) },
        { "low", json(R"({"resolution": "low"})"), resolution(2) },
        { "resolution in capitals", json(R"({"resolution": "HIGH"})"), nullptr },
        { "resolution outside the table", json(R"({"resolution": "1920*1080"})"), nullptr },
        { "resolution as a number", json(R"({"resolution": 0})"), nullptr },
        { "png", json(R"({"format": "png"})"), [](PGCameraOption& o) { o.setEncodingType(0); } },
        { "png in capitals", json(R"({"format": "PNG"})"), nullptr },
        { "jpg", json(R"({"format": "jpg"})"), nullptr },
        { "format of another type", json(R"({"format": 0})"), nullptr },
        { "empty file name", json(R"({"filename": ""})"),
            [](PGCameraOption& o) { o.setSavePath(nsstr("")); } },
        { "file name", json(R"({"filename": "_doc/shot.jpg"})"),
            [](PGCameraOption& o) { o.setSavePath(nsstr("_doc/shot.jpg")); } },
        { "file name of another type", json(R"({"filename": 7})"), nullptr },
        { "index 1", json(R"({"index": 1})"), nullptr },
        { "index 1 as a text", json(R"({"index": "1"})"), nullptr },
        { "index 2", json(R"({"index": 2})"), front },
        { "index 2 as a text", json(R"({"index": " 2"})"), front },
        { "fractional index", json(R"({"index": 2.5})"), front },
        { "index of another type", json(R"({"index": [2]})"), nullptr },
        { "duration", json(R"({"videoMaximumDuration": 10.5})"), duration(10.5) },
        { "duration as a text", json(R"({"videoMaximumDuration": "10"})"), nullptr },
        { "negative duration", json(R"({"videoMaximumDuration": -1})"), nullptr },
        { "NaN duration",
            pgCameraOptionWith("videoMaximumDuration", NSNumber::numberWithDouble(std::nan(""))), nullptr },
        { "infinite duration",
            pgCameraOptionWith("videoMaximumDuration", NSNumber::numberWithDouble(INFINITY)), nullptr },
        { "duration past a float", json(R"({"videoMaximumDuration": 1e300})"), duration(FLT_MAX) },
        { "video compression off", json(R"({"videoCompress": false})"),
            [](PGCameraOption& o) { o.setVideoCompress(false); } },
        { "video compression of another type", json(R"({"videoCompress": null})"), nullptr },
        { "both sizes", json(R"({"sizeType": ["original", "compressed"]})"), nullptr },
        { "compressed", json(R"({"sizeType": ["compressed"]})"),
            [](PGCameraOption& o) { o.setCompressMode(0); } },
        { "the camera reads no animation", json(R"({"animation": false})"), nullptr },
        { "crop", json(R"({"crop": {"width": 300, "height": 200, "quality": 150}})"),
            [](PGCameraOption& o) {
                o.setCropWidth(300);
                o.setCropHeight(200);
                o.setQuality(100);
                o.setCrop(NSDictionary::dictionary({}));
            } },
        { "popover", json(R"({"popover": {"left": 10, "top": 20, "width": 30, "height": 40}})"),
            rect(10, 20, 30, 40, true) },
        { "popover side as a text",
            json(R"({"popover": {"left": 10, "top": 20, "width": "30", "height": 40}})"),
            rect(10, 20, 0, 40, false) },
        { "popover side missing", json(R"({"popover": {"left": 10, "top": 20, "width": 30}})"),
            rect(10, 20, 30, 0, false) },
        { "fractional popover",
            json(R"({"popover": {"left": 10.7, "top": -20.7, "width": 30.2, "height": 40.9}})"),
            rect(10, -20, 30, 40, true) },
        { "popover past 32 bits",
            json(R"({"popover": {"left": 1e12, "top": -1e12, "width": 1, "height": 1}})"),
            rect(INT32_MAX, INT32_MIN, 1, 1, true) },
        { "popover that is no dictionary", json(R"({"popover": "10,20,30,40"})"), nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto expected = rt::make<PGCameraOption>();
        if (c.expect)
            c.expect(*expected);
        EXPECT_EQ(pgOptionFieldsText(*PGCameraOption::optionWithJSON(c.options.get())),
            pgOptionFieldsText(*expected));
    }
}

// A value the options do not take still leaves the default, and standard error names it; a value
// taken, or none, says nothing.
TEST(PGCameraOption, IgnoredValuesAreNamedOnStandardError)
{
    const struct {
        const char* options;
        const char* line;
    } cases[] = {
        { R"({"resolution": "1920*1080"})",
            R"(Camera: option "resolution" is "1920*1080", which is ignored: it takes "1280*720", )"
            R"("960*540", "640*480", "high", "medium" or "low")" },
        { R"({"resolution": 720})", R"(Camera: option "resolution" is 720, which is ignored)" },
        { R"({"format": "PNG"})",
            R"(Camera: option "format" is "PNG", which is ignored: it takes "png" or "jpg")" },
        { R"({"format": {"type": "png"}})",
            R"(Camera: option "format" is {"type":"png"}, which is ignored)" },
        { R"({"resolution": "1280*720", "format": "jpg"})", nullptr },
        { R"({"resolution": null, "format": null})", nullptr },
        { "{}", nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        devlog::Capture log;
        auto option = PGCameraOption::optionWithJSON(pgOptionsFromJSON(c.options).get());
        EXPECT_EQ(pgOptionFieldsText(*option), pgOptionFieldsText(*PGCameraOption::optionWithJSON(nullptr)));
        auto lines = log.lines();
        if (!c.line) {
            EXPECT_TRUE(lines.empty()) << lines.front();
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with(c.line)) << lines[0];
    }
    // A page's huge value is cut short on its line.
    devlog::Capture log;
    PGCameraOption::optionWithJSON(pgCameraOptionWith("format", nsstr(std::string(100000, 'x'))).get());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_LT(log.lines()[0].size(), 200u);
}

} // namespace
