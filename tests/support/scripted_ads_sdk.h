#pragma once

// The tests' ad network: the in-memory network with its commands and what it was asked in the open, so a
// test answers every load and closes every cover by hand.

#include "platform/services/in_memory_ad_network.h"

namespace nn::platform {

class ScriptedAdsSdk final : public InMemoryAdNetwork {
public:
    using InMemoryAdNetwork::advanceCover;
    using InMemoryAdNetwork::completeInitialize;
    using InMemoryAdNetwork::covering;
    using InMemoryAdNetwork::earn;
    using InMemoryAdNetwork::exists;
    using InMemoryAdNetwork::fail;
    using InMemoryAdNetwork::failShow;
    using InMemoryAdNetwork::fill;
    using InMemoryAdNetwork::initializeCalls;
    using InMemoryAdNetwork::initializePending;
    using InMemoryAdNetwork::liveAds;
    using InMemoryAdNetwork::loadedUnits;
    using InMemoryAdNetwork::loading;
    using InMemoryAdNetwork::loadingFor;
    using InMemoryAdNetwork::loads;
    using InMemoryAdNetwork::personalisedAds;
    using InMemoryAdNetwork::setCloseDelay;
    using InMemoryAdNetwork::setVideoSeconds;
    using InMemoryAdNetwork::state;
    using InMemoryAdNetwork::subscribed;
    using InMemoryAdNetwork::unitOf;
};

} // namespace nn::platform
