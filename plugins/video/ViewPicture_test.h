// The stored-picture check the video plug-in's picture tests share (refresh the pictures with
// ZYL_UPDATE_EXPECTED_IMAGES=1 and look at them).
#pragma once

#include "platform/coregraphics/ImageComparison.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UIViewRendering.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace zyltest {

// The view the driver finds by its identifier, drawn at one pixel a point and compared with the
// stored picture testdata/<identifier>.png.
inline void expectViewPicture(const char* identifier)
{
    UIKitDriverTarget target;
    target.identifier = identifier;
    auto found = UIKitDriver::find(target);
    ASSERT_TRUE(found) << identifier;
    found->layoutIfNeeded();
    auto image = UIViewRenderImage(*found, 1);
    ASSERT_TRUE(image) << identifier;
    auto path = (std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / (std::string(identifier) + ".png"))
                    .string();
    auto result = cg::compareWithExpectedPNG(*image->CGImage(), path);
    EXPECT_TRUE(result.matched) << result.message;
}

} // namespace zyltest
