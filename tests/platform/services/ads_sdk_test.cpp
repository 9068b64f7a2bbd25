#include "platform/services/ads_sdk.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace nn::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class RecordingListener : public AdsListener {
public:
    void onRewardedFailedToLoad(std::string_view unitId, std::string_view) override {
        notices.push_back("rewardedFailedToLoad:" + std::string(unitId));
        if (reloadOnFailure != nullptr) {
            reloadOnFailure->loadRewarded(unitId);
        }
    }
    void onInterstitialClosed(std::string_view unitId) override {
        notices.push_back("interstitialClosed:" + std::string(unitId));
    }

    std::vector<std::string> notices;
    AdsSdk* reloadOnFailure = nullptr;
};

TEST(NullAdsSdk, NoticesArriveOnlyFromPumpAndInOrder) {
    NullAdsSdk ads;
    RecordingListener listener;
    ads.setListener(&listener);
    bool initialized = false;
    ads.initialize([&] { initialized = true; });
    ads.loadRewarded("r1");
    ads.showInterstitial("i1");
    EXPECT_FALSE(initialized);
    EXPECT_THAT(listener.notices, IsEmpty());

    ads.pump();
    EXPECT_TRUE(initialized);
    EXPECT_THAT(listener.notices, ElementsAre("rewardedFailedToLoad:r1", "interstitialClosed:i1"));
}

TEST(NullAdsSdk, ANoticePostedDuringPumpWaitsForTheNextPump) {
    NullAdsSdk ads;
    RecordingListener listener;
    listener.reloadOnFailure = &ads; // retries at once on every failure
    ads.setListener(&listener);
    ads.loadRewarded("r1");

    ads.pump();
    EXPECT_EQ(listener.notices.size(), 1u);
    ads.pump();
    EXPECT_EQ(listener.notices.size(), 2u);
}

} // namespace
} // namespace nn::platform
