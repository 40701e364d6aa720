#include "plugins/capture/options/PGGalleryOption.h"

#include "platform/base/NSLog.h"
#include "platform/base/Paths.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/PagelessWebEngine_test.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/TemporaryApp_test.h"
#include "plugins/capture/options/PGOptionFields_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

RT_IMPLEMENT(PagelessWebEngine) { }

namespace {

TEST(PGGalleryOption, DefaultsOfEachOptionKind)
{
    EXPECT_EQ(pgOptionFieldsText(*rt::make<PGBaseOption>()),
        "savePath=none rect=(0,0,0,0) rectValid=0 animation=1 crop=0x0/none quality=0 resize=0 saveToAlbum=0 "
        "videoCompress=0 compressMode=0");
    EXPECT_EQ(pgOptionFieldsText(*rt::make<PGGalleryOption>()),
        "savePath=none rect=(0,0,0,0) rectValid=0 animation=1 crop=0x0/none quality=80 resize=1 "
        "saveToAlbum=0 "
        "videoCompress=0 compressMode=2 filters=1 multiple=0 maximum=0 selected=none permissionAlert=0 "
        "confirmText=none editable=1");
    EXPECT_EQ(pgOptionFieldsText(*rt::make<PGCameraOption>()),
        "savePath=none rect=(0,0,0,0) rectValid=0 animation=1 crop=0x0/none quality=80 resize=1 "
        "saveToAlbum=0 "
        "videoCompress=1 compressMode=1 resolution=4 cameraDevice=0 captureMode=0 encodingType=1 "
        "videoMaximumDuration=0");
}

TEST(PGGalleryOption, EmptyOptionsGiveThePickDefaults)
{
    auto option = PGGalleryOption::optionWithJSON(pgOptionsFromJSON("{}").get(), CGRect {});
    EXPECT_EQ(pgOptionFieldsText(*option),
        "savePath=\"_doc/gallery_temp/\" rect=(0,0,0,0) rectValid=0 animation=1 crop=0x0/none quality=80 "
        "resize=1 "
        "saveToAlbum=0 videoCompress=0 compressMode=2 filters=1 multiple=0 maximum=9 selected=none "
        "permissionAlert=0 confirmText=none editable=1");
}

struct PGGalleryOptionCase {
    const char* name;
    rt::Id options;
    // What differs from the option that {} gives (or, for options that are no dictionary, from a
    // new option).
    std::function<void(PGGalleryOption&)> expect;
};

rt::Ref<NSDictionary> pgGalleryOptionCrop(const char* key, rt::Id value)
{
    return NSDictionary::dictionary(
        { { nsstr("crop"), NSDictionary::dictionary({ { nsstr(key), value } }) } });
}

TEST(PGGalleryOption, ParsesEveryKeyOfAnyTypeOrValue)
{
    auto nan = NSNumber::numberWithDouble(std::nan(""));
    auto crop = [](int32_t width, int32_t height, int32_t quality) {
        return [=](PGGalleryOption& o) {
            o.setCropWidth(width);
            o.setCropHeight(height);
            o.setQuality(quality);
            o.setCrop(NSDictionary::dictionary({}));
        };
    };
    const PGGalleryOptionCase cases[] = {
        { "options are an array", pgOptionsFromJSON("[1]"), nullptr },
        { "options are a text", nsstr("{}"), nullptr },
        { "no options", nullptr, nullptr },
        { "empty file name", pgOptionsFromJSON(R"({"filename": ""})"), nullptr },
        { "file name of another type", pgOptionsFromJSON(R"({"filename": 5})"), nullptr },
        { "file name", pgOptionsFromJSON(R"({"filename": "_doc/picked/"})"),
            [](PGGalleryOption& o) { o.setSavePath(nsstr("_doc/picked/")); } },
        { "multiple as a text stays single", pgOptionsFromJSON(R"({"multiple": "true"})"), nullptr },
        { "multiple as a number", pgOptionsFromJSON(R"({"multiple": 1})"),
            [](PGGalleryOption& o) { o.setMultiple(true); } },
        { "crop of two sides", pgOptionsFromJSON(R"({"crop": {"width": 300, "height": 200}})"),
            crop(300, 200, 80) },
        { "crop sides as texts", pgOptionsFromJSON(R"({"crop": {"width": "300px", "height": " 200"}})"),
            crop(300, 200, 80) },
        { "crop sides past 32 bits", pgOptionsFromJSON(R"({"crop": {"width": 1e12, "height": -1e12}})"),
            crop(INT32_MAX, INT32_MIN, 80) },
        { "crop sides of other types", pgOptionsFromJSON(R"({"crop": {"width": null, "height": [3]}})"),
            crop(0, 0, 80) },
        { "crop quality 0 is the default", pgOptionsFromJSON(R"({"crop": {"quality": 0}})"), crop(0, 0, 80) },
        { "crop quality as a text", pgOptionsFromJSON(R"({"crop": {"quality": "60"}})"), crop(0, 0, 60) },
        { "crop quality truncated", pgOptionsFromJSON(R"({"crop": {"quality": 72.9}})"), crop(0, 0, 72) },
        // A fraction truncates to 0, which no encoder takes: it is held at the lowest quality.
        { "crop quality below 1", pgOptionsFromJSON(R"({"crop": {"quality": 0.5}})"), crop(0, 0, 1) },
        { "crop quality 500", pgOptionsFromJSON(R"({"crop": {"quality": 500}})"), crop(0, 0, 100) },
        { "crop quality -3", pgOptionsFromJSON(R"({"crop": {"quality": -3}})"), crop(0, 0, 1) },
        { "crop quality huge", pgOptionsFromJSON(R"({"crop": {"quality": 1e300}})"), crop(0, 0, 100) },
        { "crop quality NaN", pgGalleryOptionCrop("quality", nan), crop(0, 0, 80) },
        { "crop quality of another type", pgOptionsFromJSON(R"({"crop": {"quality": {}}})"), crop(0, 0, 80) },
        { "crop resize and album", pgOptionsFromJSON(R"({"crop": {"resize": false, "saveToAlbum": "YES"}})"),
            [&](PGGalleryOption& o) {
                crop(0, 0, 80)(o);
                o.setResize(false);
                o.setSaveToAlbum(true);
            } },
        { "crop resize and album of other types",
            pgOptionsFromJSON(R"({"crop": {"resize": null, "saveToAlbum": []}})"), crop(0, 0, 80) },
        { "crop that is no dictionary", pgOptionsFromJSON(R"({"crop": "300x200"})"), nullptr },
        { "both sizes", pgOptionsFromJSON(R"({"sizeType": ["original", "compressed"]})"), nullptr },
        { "compressed only", pgOptionsFromJSON(R"({"sizeType": ["compressed"]})"),
            [](PGGalleryOption& o) { o.setCompressMode(0); } },
        { "original only, among other values", pgOptionsFromJSON(R"({"sizeType": [1, "original", null]})"),
            [](PGGalleryOption& o) { o.setCompressMode(1); } },
        { "size type that is no array", pgOptionsFromJSON(R"({"sizeType": "original"})"), nullptr },
        { "video filter in capitals", pgOptionsFromJSON(R"({"filter": "VIDEO"})"),
            [](PGGalleryOption& o) { o.setFilters(2); } },
        { "no filter", pgOptionsFromJSON(R"({"filter": "None"})"),
            [](PGGalleryOption& o) { o.setFilters(0); } },
        { "other filter", pgOptionsFromJSON(R"({"filter": "image"})"), nullptr },
        { "filter of another type", pgOptionsFromJSON(R"({"filter": 2})"), nullptr },
        { "maximum 0", pgOptionsFromJSON(R"({"maximum": 0})"), [](PGGalleryOption& o) { o.setMaximum(0); } },
        { "negative maximum", pgOptionsFromJSON(R"({"maximum": -4})"),
            [](PGGalleryOption& o) { o.setMaximum(-4); } },
        { "fractional maximum", pgOptionsFromJSON(R"({"maximum": 3.9})"),
            [](PGGalleryOption& o) { o.setMaximum(3); } },
        { "huge maximum", pgOptionsFromJSON(R"({"maximum": 1e30})"),
            [](PGGalleryOption& o) { o.setMaximum(INT64_MAX); } },
        { "NaN maximum", NSDictionary::dictionary({ { nsstr("maximum"), nan } }),
            [](PGGalleryOption& o) { o.setMaximum(0); } },
        { "maximum as a text", pgOptionsFromJSON(R"({"maximum": "5"})"), nullptr },
        { "selected keeps its texts", pgOptionsFromJSON(R"({"selected": ["a.jpg", 1, null, "b.png"]})"),
            [](PGGalleryOption& o) {
                o.setSelected(NSArray::array({ nsstr("a.jpg"), nsstr("b.png") }));
            } },
        { "selected that is no array", pgOptionsFromJSON(R"({"selected": "a.jpg"})"), nullptr },
        { "flags as texts and numbers",
            pgOptionsFromJSON(
                R"({"permissionAlert": "YES", "editable": 0, "videoCompress": "1", "animation": false})"),
            [](PGGalleryOption& o) {
                o.setPermissionAlert(true);
                o.setEditable(false);
                o.setVideoCompress(true);
                o.setAnimation(false);
            } },
        { "flags of other types keep their defaults",
            pgOptionsFromJSON(
                R"({"permissionAlert": [], "editable": null, "videoCompress": {}, "animation": []})"),
            nullptr },
        { "done-button title", pgOptionsFromJSON(R"({"confirmText": "Send"})"),
            [](PGGalleryOption& o) { o.setConfirmText(nsstr("Send")); } },
        { "done-button title of another type", pgOptionsFromJSON(R"({"confirmText": 5})"), nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto expected = rt::make<PGGalleryOption>();
        if (dynamic_cast<const NSDictionary*>(c.options.get())) {
            expected->setSavePath(nsstr("_doc/gallery_temp/"));
            expected->setMaximum(9);
        }
        if (c.expect)
            c.expect(*expected);
        auto option = PGGalleryOption::optionWithJSON(c.options.get(), CGRect { { 1, 2 }, { 300, 400 } });
        EXPECT_EQ(pgOptionFieldsText(*option), pgOptionFieldsText(*expected));
    }
}

// A value of the wrong kind leaves the default, and standard error names it; a value taken, or
// none, says nothing.
TEST(PGGalleryOption, IgnoredValuesAreNamedOnStandardError)
{
    const struct {
        const char* options;
        const char* line;
        bool multiple;
        int64_t maximum, filters;
    } cases[] = {
        { R"({"multiple": "yes"})",
            R"(Gallery.pick: option "multiple" is "yes", which is ignored: it takes true or false)", false, 9,
            1 },
        { R"({"multiple": true, "maximum": "2"})",
            R"(Gallery.pick: option "maximum" is "2", which is ignored: it takes a number)", true, 9, 1 },
        { R"({"filter": "videos"})",
            R"(Gallery.pick: option "filter" is "videos", which is ignored: it takes "image", "video" or "none")",
            false, 9, 1 },
        { R"({"filter": 2})", R"(Gallery.pick: option "filter" is 2, which is ignored)", false, 9, 1 },
        { R"({"multiple": true, "maximum": 2.5, "filter": "VIDEO"})", nullptr, true, 2, 2 },
        { R"({"multiple": false, "filter": "Image"})", nullptr, false, 9, 1 },
        { R"({"multiple": null, "maximum": null, "filter": null})", nullptr, false, 9, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        devlog::Capture log;
        auto option = PGGalleryOption::optionWithJSON(pgOptionsFromJSON(c.options).get(), CGRect {});
        EXPECT_EQ(option->multiple(), c.multiple);
        EXPECT_EQ(option->maximum(), c.maximum);
        EXPECT_EQ(option->filters(), c.filters);
        auto lines = log.lines();
        if (!c.line) {
            EXPECT_TRUE(lines.empty()) << lines.front();
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with(c.line)) << lines[0];
    }
}

TEST(PGGalleryOption, CropHoldsThePagesDictionary)
{
    auto options = pgOptionsFromJSON(R"({"crop": {"width": 300, "height": 200, "extra": true}})");
    auto option = PGGalleryOption::optionWithJSON(options.get(), CGRect {});
    auto given = rt::dynamicCast<NSDictionary>(rt::dynamicCast<NSDictionary>(options)->objectForKey("crop"));
    EXPECT_EQ(option->crop().get(), given.get());
    EXPECT_TRUE(option->hasFixedCropSize());
}

// A multiple pick writes several files, so a save path naming one file becomes its folder.
TEST(PGGalleryOption, MultiplePickIntoAFileNameGoesIntoItsFolder)
{
    TemporaryFolder home;
    paths::setHomeDirectory(home.path());
    home.write("Documents/album/.keep", "");
    const struct {
        const char* options;
        const char* savePath;
    } cases[] = {
        { R"({"multiple": true, "filename": "_documents/pick.jpg"})", "_documents/" },
        { R"({"multiple": true, "filename": "_documents/album/pick.jpg"})", "_documents/album/" },
        { R"({"multiple": true, "filename": "_documents/album"})", "_documents/album" },
        { R"({"multiple": true, "filename": "_documents/new/"})", "_documents/new/" },
        { R"({"multiple": false, "filename": "_documents/pick.jpg"})", "_documents/pick.jpg" },
        { R"({"multiple": "true", "filename": "_documents/pick.jpg"})", "_documents/pick.jpg" },
        // A path the engine refuses is left for the plug-in to refuse.
        { R"({"multiple": true, "filename": "https://example.com/a.jpg"})", "https://example.com/a.jpg" },
    };
    for (const auto& c : cases) {
        auto option = PGGalleryOption::optionWithJSON(pgOptionsFromJSON(c.options).get(), CGRect {});
        EXPECT_EQ(pgOptionFieldText(option->savePath()), pgOptionFieldText(nsstr(c.savePath))) << c.options;
    }
    paths::setHomeDirectory("");
}

// Without a running application a bare name resolves nowhere; with one it names a file in the
// package beside the page, so the pick goes into the page's own folder, never the file system's top.
TEST(PGGalleryOption, MultiplePickIntoABareFileNameGoesIntoThePagesFolder)
{
    dsp::VirtualClockScope clock;
    TemporaryFolder folder;
    folder.write("app/manifest.json",
        R"({"id": "gallery", "name": "Gallery", "version": "1.0", "launch_path": "index.html"})");
    folder.write("app/index.html", "");
    paths::setHomeDirectory(folder / "data");
    std::string engineClass = QNDCore::webEngineClassName();
    ASSERT_TRUE(startEngine(folder / "app", "PagelessWebEngine"));
    const struct {
        const char* options;
        const char* savePath;
    } cases[] = {
        { R"({"multiple": true, "filename": "pick.jpg"})", "./" },
        { R"({"multiple": true, "filename": "album/pick.jpg"})", "album/" },
        { R"({"multiple": true, "filename": "album/"})", "album/" },
        { R"({"multiple": false, "filename": "pick.jpg"})", "pick.jpg" },
    };
    for (const auto& c : cases) {
        auto option = PGGalleryOption::optionWithJSON(pgOptionsFromJSON(c.options).get(), CGRect {});
        EXPECT_EQ(pgOptionFieldText(option->savePath()), pgOptionFieldText(nsstr(c.savePath))) << c.options;
    }
    QNDCore::destoryEngine();
    QNDCore::setWebEngineClassName(engineClass);
    paths::setHomeDirectory("");
}

} // namespace
