#include "platform/adsupport/ASIdentifierManager.h"
#include "platform/adsupport/ATTrackingManager.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

class AdSupportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIApplication::resetForTests();
        ATTrackingManager::resetForTests();
    }
    void TearDown() override { ATTrackingManager::resetForTests(); }
};

TEST_F(AdSupportTest, ThePromptIsShownOnceAndItsAnswerBecomesTheStatus)
{
    ATTrackingManager::setPromptAnswer(ATTrackingManagerAuthorizationStatus::Authorized);
    std::atomic<int> heard { -1 };
    dsp::Semaphore answered;
    ATTrackingManager::requestTrackingAuthorization([&](ATTrackingManagerAuthorizationStatus status) {
        heard = static_cast<int>(status);
        answered.signal();
    });
    EXPECT_EQ(
        ATTrackingManager::trackingAuthorizationStatus(), ATTrackingManagerAuthorizationStatus::Authorized);
    ATTrackingManager::setPromptAnswer(ATTrackingManagerAuthorizationStatus::Denied);
    ATTrackingManager::requestTrackingAuthorization(nullptr);
    EXPECT_EQ(
        ATTrackingManager::trackingAuthorizationStatus(), ATTrackingManagerAuthorizationStatus::Authorized);
    EXPECT_EQ(ATTrackingManager::promptCount(), 1u);
    answered.wait();
    EXPECT_EQ(heard, 3);
}

TEST_F(AdSupportTest, TheIdentifierReadsAsZerosWithoutAuthorisationFromVersion14)
{
    auto fixed = NSUUID::UUIDWithString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    ASSERT_TRUE(fixed);
    ASIdentifierManager::setAdvertisingIdentifier(fixed);
    auto manager = ASIdentifierManager::sharedManager();
    EXPECT_EQ(manager->advertisingIdentifier()->UUIDString()->utf8(), "00000000-0000-0000-0000-000000000000");
    ATTrackingManager::setTrackingAuthorizationStatus(ATTrackingManagerAuthorizationStatus::Authorized);
    EXPECT_EQ(manager->advertisingIdentifier()->UUIDString()->utf8(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    ATTrackingManager::setTrackingAuthorizationStatus(ATTrackingManagerAuthorizationStatus::Denied);
    UIDevice::currentDevice()->setSystemVersion("13.7");
    EXPECT_EQ(manager->advertisingIdentifier(), fixed);
}

TEST(NSUUIDTest, TextFormsReadBackAndBadTextIsRefused)
{
    auto uuid = NSUUID::UUID();
    auto text = uuid->UUIDString()->utf8();
    EXPECT_EQ(text.size(), 36u);
    EXPECT_EQ(text[14], '4') << "version 4";
    auto again = NSUUID::UUIDWithString(text);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->isEqual(uuid.get()));
    for (const char* bad : { "", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5G",
             "E621E1F8-C36C-495A-93FC-0C247A3E6E5F0", "E621E1F8+C36C-495A-93FC-0C247A3E6E5F" })
        EXPECT_FALSE(NSUUID::UUIDWithString(bad)) << bad;
}

} // namespace
