#include "platform/coregraphics/ImageInfo.h"

#include "platform/base/NSData.h"
#include "platform/base/TemporaryFolder_test.h"

#include <gtest/gtest.h>

namespace {

// Small images made once with libvips and ffmpeg; the rotated JPEG carries EXIF orientation 6.
constexpr const char* kPNG3x2 = "iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAAAAAC4HznGAAAACXBIWXMAAAPoAAAD6AG1e1JrAAAA"
                                "C0lEQVQImWNggAAAAAgAAa9T6iIAAAAASUVORK5CYII=";
constexpr const char* kJPEG6x4
    = "/9j/4AAQSkZJRgABAgAAAQABAAD//gAQTGF2YzU5LjM3LjEwMAD/"
      "2wBDAAgEBAQEBAUFBQUFBQYGBgYGBgYGBgYGBgYHBwcICAgHBwcGBgcHCAgICAkJCQgICAgJCQoKCgwMCwsODg4RERT/"
      "xABMAAEBAAAAAAAAAAAAAAAAAAAABgEBAQAAAAAAAAAAAAAAAAAABgcQAQAAAAAAAAAAAAAAAAAAAAARAQAAAAAAAAAAAAAAAAAAAA"
      "D/wAARCAAEAAYDASIAAhEAAxEA/9oADAMBAAIRAxEAPwCLAFF/f//Z";
constexpr const char* kJPEG6x4Orientation6
    = "/9j/4QAiRXhpZgAASUkqAAgAAAABABIBAwABAAAABgAAAAAAAAD/4AAQSkZJRgABAgAAAQABAAD//gAQTGF2YzU5LjM3LjEwMAD/"
      "2wBDAAgEBAQEBAUFBQUFBQYGBgYGBgYGBgYGBgYHBwcICAgHBwcGBgcHCAgICAkJCQgICAgJCQoKCgwMCwsODg4RERT/"
      "xABMAAEBAAAAAAAAAAAAAAAAAAAABgEBAQAAAAAAAAAAAAAAAAAABgcQAQAAAAAAAAAAAAAAAAAAAAARAQAAAAAAAAAAAAAAAAAAAA"
      "D/wAARCAAEAAYDASIAAhEAAxEA/9oADAMBAAIRAxEAPwCLAFF/f//Z";
constexpr const char* kGIF5x3
    = "R0lGODlhBQADAIAAAEdwTAAAACH/C05FVFNDQVBFMi4wAwEAAAAh+QQFAAAAACwAAAAABQADAAACA4yPWQA7";
constexpr const char* kWebP4x7
    = "UklGRvgAAABXRUJQVlA4WAoAAAAIAAAAAwAABgAAVlA4IBgAAAAwAQCdASoEAAcAAgA0JaQAA3AA/"
      "vv9UABFWElGugAAAEV4aWYAAElJKgAIAAAABgASAQMAAQAAAAEAAAAaAQUAAQAAAFYAAAAbAQUAAQAAAF4AAAAoAQMAAQAAAAIAAAA"
      "TAgMAAQAAAAEAAABphwQAAQAAAGYAAAAAAAAAOGMAAOgDAAA4YwAA6AMAAAYAAJAHAAQAAAAwMjEwAZEHAAQAAAABAgMAAKAHAAQAA"
      "AAwMTAwAaADAAEAAAD//wAAAqAEAAEAAAAEAAAAA6AEAAEAAAAHAAAAAAAAAA==";

std::string bytesOf(const char* base64)
{
    auto bytes = NSData::dataWithBase64EncodedString(base64);
    return bytes ? std::string(bytes->view()) : std::string();
}

std::span<const uint8_t> spanOf(const std::string& bytes)
{
    return { reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size() };
}

struct Case {
    const char* name;
    const char* base64;
    int width;
    int height;
    const char* format;
    int orientation;
};
constexpr Case kCases[] = {
    { "png", kPNG3x2, 3, 2, "png", 1 },
    { "jpeg", kJPEG6x4, 6, 4, "jpeg", 1 },
    { "jpeg turned", kJPEG6x4Orientation6, 6, 4, "jpeg", 6 },
    { "gif", kGIF5x3, 5, 3, "gif", 1 },
    { "webp", kWebP4x7, 4, 7, "webp", 1 },
};

TEST(ImageInfo, HeadersGiveTheStoredSizeFormatAndOrientation)
{
    TemporaryFolder folder;
    for (auto& c : kCases) {
        std::string bytes = bytesOf(c.base64);
        for (auto info :
            { ImageInfo::ofData(spanOf(bytes)), ImageInfo::ofFile(folder.write(c.name, bytes)) }) {
            ASSERT_TRUE(info) << c.name;
            EXPECT_EQ(info->width, c.width) << c.name;
            EXPECT_EQ(info->height, c.height) << c.name;
            EXPECT_EQ(info->format, c.format) << c.name;
            EXPECT_EQ(info->orientation, c.orientation) << c.name;
        }
    }
}

TEST(ImageInfo, WhatNoLoaderTakesGivesNothing)
{
    TemporaryFolder folder;
    std::string png = bytesOf(kPNG3x2);
    std::string cases[] = { "", "not an image at all", png.substr(0, 12) };
    for (auto& bytes : cases) {
        EXPECT_FALSE(ImageInfo::ofData(spanOf(bytes))) << bytes.size();
        EXPECT_FALSE(ImageInfo::ofFile(folder.write("x", bytes))) << bytes.size();
    }
    EXPECT_FALSE(ImageInfo::ofFile(folder / "missing.png"));
    EXPECT_FALSE(ImageInfo::ofFile(folder.path()));
}

TEST(ImageInfo, AFileRewrittenInPlaceIsReadAfresh)
{
    TemporaryFolder folder;
    std::string path = folder.write("same.img", bytesOf(kPNG3x2));
    auto before = ImageInfo::ofFile(path);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->width, 3);
    folder.write("same.img", bytesOf(kWebP4x7));
    auto info = ImageInfo::ofFile(path);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 4);
    EXPECT_EQ(info->format, "webp");
}

} // namespace
