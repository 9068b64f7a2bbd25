#pragma once

namespace nn::platform {

class Log;
class KeyValueStore;
class DeviceService;
class AnalyticsSdk;
class AdsSdk;
struct Settings;

// The services the game reaches through the engine; each has a desktop implementation and a test double.
struct Services {
    Log& log;
    KeyValueStore& store;
    DeviceService& device;
    AnalyticsSdk& analytics;
    AdsSdk& ads;
    Settings& settings;
};

} // namespace nn::platform
