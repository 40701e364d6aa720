// The crop capture's host clears what it held before it takes a picker's view.
#include "plugins/capture/PGImagePickerController.h"

#include "platform/runtime/Object.h"

#include <gtest/gtest.h>

namespace {

TEST(PGEmptyBlackViewController, AddingAPickerClearsEveryViewTheHostHeld)
{
    auto host = rt::make<PGEmptyBlackViewController>();
    for (int i = 0; i < 3; ++i)
        host->view()->addSubview(rt::make<UIView>());
    host->addImagePicker(nullptr);
    EXPECT_TRUE(host->view()->subviews().empty());

    auto picker = rt::make<PGImagePickerController>();
    host->view()->addSubview(rt::make<UIView>());
    host->addImagePicker(picker.get());
    ASSERT_EQ(host->view()->subviews().size(), 1u);
    EXPECT_EQ(host->view()->subviews()[0].get(), picker->view().get());
}

} // namespace
