#pragma once

// The desktop's ad network: it runs on the machine, shows its adverts through the game's own
// interface, and behaves as the settings file says: how often each unit identifier fills, how long a
// load takes, which identifiers always fail, and (through the device's reachability) whether the
// network can be reached at all. An interstitial's close button works after 3 s; a rewarded video
// plays for adVideoSeconds and earns its reward only when it has played to the end.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/services/in_memory_ad_network.h"

namespace nn::platform {

struct Settings;

class StandInAdNetwork final : public InMemoryAdNetwork {
public:
    static constexpr double kInterstitialCloseDelay = 3;

    // reachable tells whether the network can be reached now; the settings must outlive the network.
    StandInAdNetwork(const Settings& settings, std::function<bool()> reachable);

    void initialize(std::function<void()> onInitialized) override;
    // Time passes (real time, once a frame before pump()): loads finish, videos play.
    void advance(double realSeconds);

private:
    void loadStarted(AdId ad) override;
    bool fills(const std::string& unitId);

    const Settings& settings_;
    std::function<bool()> reachable_;
    double now_ = 0;
    double initDue_ = -1;
    std::map<AdId, double> due_;               // loading ads and when they answer
    std::map<std::string, double> fillCredit_; // per unit: fills once it reaches 1
};

} // namespace nn::platform
