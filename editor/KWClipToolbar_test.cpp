#include "editor/KWClipToolbar.h"

#include <gtest/gtest.h>

TEST(KWClipToolbarTest, Builds)
{
    auto bar = rt::make<KWClipToolbar>(CGRect { {}, { 320, 44 } });
    EXPECT_TRUE(bar->needInit());
}
