#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace nn::platform {

class Log;

enum class OnlineMode { Auto, Yes, No };

// The defaults live here; settings.json holds only what the player changed.
struct Settings {
    // Pages opened outside the game.
    std::string storePageUrl = "https://play.google.com/store/apps/details?id=com.example.ninenights";
    std::string otherGameUrl = "https://play.google.com/store/apps/details?id=com.example.othergame";
    std::string privacyPolicyUrl = "https://example.com/ninenights/privacy";
    std::string adPackageStoreUrl = "market://details?id=com.example.ninenights";
    // Ad unit identifiers; test ids by default.
    std::string bannerUnitId = "test-banner";
    std::string interstitialUnitId = "test-interstitial";
    std::string rewardedUnitId = "test-rewarded";
    OnlineMode online = OnlineMode::Auto;
    float masterVolume = 1;    // 0..1
    float musicVolume = 1;     // 0..1
    float effectsVolume = 1;   // 0..1
    float lookSensitivity = 1; // 0.1..10
    float brightness = 1;      // 0.3..2
    bool fullscreen = false;
    bool vsync = true;
    int frameCap = 0; // 0 = none, else 30..500

    bool operator==(const Settings&) const = default;
};

// Reads <configDir>/settings.json, whose keys are the field names above; "online" is "auto", "yes" or
// "no". A missing file gives the defaults silently. Each unknown key, wrong type, refused address or
// empty ad unit id gives a warning naming the key and is ignored; a number out of range gives a
// warning and is clamped. A file that is not a JSON object gives a warning and the defaults.
Settings loadSettings(const std::filesystem::path& configDir, Log& log);

// Writes only the values that differ from the defaults, to a temporary file next to settings.json
// that is then renamed over it, so a crash leaves either the old file or the new one.
bool saveSettings(const std::filesystem::path& configDir, const Settings& settings, Log& log);

// Whether an address may be handed to the system to open: http://, https:// or market:// (store
// links) followed by something, and no control characters.
bool isOpenableAddress(std::string_view url);

} // namespace nn::platform
