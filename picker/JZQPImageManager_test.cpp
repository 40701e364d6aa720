#include "picker/JZQPAssetModel.h"
#include "picker/JZQPImageManager.h"
#include "picker/UIViewJZLayout.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Message.h"
#include "plugins/capture/PGGalleryOption.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(JZQPImageManagerTest, EveryThreadGetsTheOneManager)
{
    std::vector<JZQPImageManager*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = JZQPImageManager::manager().get(); });
    for (auto& thread : threads)
        thread.join();
    for (auto* each : seen)
        EXPECT_EQ(each, JZQPImageManager::manager().get());
    EXPECT_NE(seen[0], nullptr);
}

TEST(JZQPImageManagerTest, TheCropChannelKeepsWhatItIsGivenAndHandsACallbackOutOnce)
{
    auto manager = rt::make<JZQPImageManager>();
    EXPECT_FALSE(manager->option());
    auto option = rt::make<PGGalleryOption>();
    manager->setOption(option);
    EXPECT_EQ(manager->option().get(), option.get());

    int calls = 0;
    manager->setCropSuccessCallback(rt::Block::make([&calls](rt::Ref<UIImage>) { ++calls; }));
    auto taken = manager->takeCropSuccessCallback();
    ASSERT_TRUE(taken);
    taken->call(rt::Ref<UIImage>());
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(manager->cropSuccessCallback());
    EXPECT_FALSE(manager->takeCropSuccessCallback());

    // Reached by name, as the plug-ins that set the channel may.
    auto failure = rt::Block::make([](rt::Ref<NSError>) {});
    rt::send<void>(manager, rt::sel("setCropFailCallback:"), failure);
    EXPECT_EQ(manager->cropFailCallback().get(), failure.get());
    EXPECT_EQ(rt::send<rt::Ref<PGBaseOption>>(manager, rt::sel("option")).get(), option.get());
}

TEST(JZQPImageManagerTest, TheCropErrorHasItsDomainAndCode)
{
    auto error = JZQPCropError();
    EXPECT_EQ(error->domain()->utf8(), "kiv.crop.error");
    EXPECT_EQ(error->code(), -1);
    EXPECT_EQ(error->userInfo()->count(), 0u);
}

TEST(PGOptionTest, TheGalleryResizesByDefaultAndTheBaseDoesNot)
{
    auto base = rt::make<PGBaseOption>();
    auto gallery = rt::make<PGGalleryOption>();
    EXPECT_FALSE(base->resize());
    EXPECT_TRUE(gallery->resize());
    EXPECT_FALSE(gallery->crop());
    EXPECT_EQ(gallery->cropWidth(), 0);
    EXPECT_EQ(gallery->cropHeight(), 0);
    EXPECT_FALSE(gallery->hasFixedCropSize());
    gallery->setCrop(rt::make<NSDictionary>());
    gallery->setCropWidth(3);
    EXPECT_FALSE(gallery->hasFixedCropSize());
    gallery->setCropHeight(2);
    EXPECT_TRUE(gallery->hasFixedCropSize());
}

TEST(UIViewJZLayoutTest, EveryViewAnswersItsFrameSides)
{
    auto view = rt::make<UIView>(CGRect { { 5, 6 }, { 120.5, 44 } });
    EXPECT_FLOAT_EQ(UIViewJZLayout::jzqp_width(view.get()), 120.5f);
    EXPECT_FLOAT_EQ(rt::send<float>(view, rt::sel("jzqp_height")), 44.f);
}
