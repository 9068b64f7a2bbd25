#pragma once

namespace nn::platform {

class Log;
class KeyValueStore;
class DeviceService;
class AnalyticsSdk;
class AdsSdk;
struct Settings;
class SettingsKeeper;

// The services the game reaches through the engine; each has a desktop implementation and a test double.
struct Services {
    Log& log;
    KeyValueStore& store;
    DeviceService& device;
    AnalyticsSdk& analytics;
    AdsSdk& ads;
    Settings& settings;
    SettingsKeeper& settingsKeeper; // saves settings after the player changes them
};

} // namespace nn::platform
