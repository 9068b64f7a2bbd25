#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/key_bindings.h"

namespace nn::platform {

class Log;

enum class OnlineMode { Auto, Yes, No };
// The nights' countdowns: as designed, half as long again, or none.
enum class TimeLimits { AsDesigned, Relaxed, Off };

// The defaults live here; settings.json holds only what the player changed.
struct Settings {
    // Pages opened outside the game.
    std::string storePageUrl = "https://play.google.com/store/apps/details?id=com.example.ninenights";
    std::string otherGameUrl = "https://play.google.com/store/apps/details?id=com.example.othergame";
    std::string privacyPolicyUrl = "https://example.com/ninenights/privacy";
    // The game's package identifier in the store, for the ad manager's store link.
    std::string packageName = "com.example.ninenights";
    // Ad unit identifiers; test ids by default. Each interstitial slot tries its list in order.
    std::string bannerUnitId = "test-banner";
    std::vector<std::string> interstitialUnitIdsP1{"test-interstitial-1"};
    std::vector<std::string> interstitialUnitIdsP2{"test-interstitial-2"};
    std::vector<std::string> interstitialUnitIdsP3{"test-interstitial-3"};
    std::string rewardedUnitId = "test-rewarded";
    // The stand-in ad network: fill rate (0..1) per unit identifier, others always fill; identifiers
    // that always fail; seconds a load (and initialization) takes; length of a rewarded video.
    std::map<std::string, float> adFillRates;
    std::vector<std::string> adFailingUnitIds;
    float adLoadSeconds = 1;  // 0..30
    float adVideoSeconds = 8; // 1..120
    // Seconds of play between two interstitials, and before the first one of a first run (0..3600).
    float interstitialGapSeconds = 120;
    float interstitialFirstRunQuietSeconds = 300;
    OnlineMode online = OnlineMode::Auto;
    float masterVolume = 1;    // 0..1
    float musicVolume = 1;     // 0..1
    float effectsVolume = 1;   // 0..1
    float lookSensitivity = 1; // 0.1..10
    bool invertY = false;
    float fieldOfView = 60; // vertical, degrees: 40..100
    // Raised above 1 so that the ground floor's stairs and doors can be found at night.
    float brightness = 1.5;            // 0.3..2
    bool brightnessCalibrated = false; // the first-run calibration screen has been passed
    bool fullscreen = false;
    bool vsync = true;
    int frameCap = 0; // 0 = none, else 30..500
    bool captions = true;
    TimeLimits timeLimits = TimeLimits::AsDesigned; // "designed", "relaxed" or "off"
    // The on-screen stick and buttons before any finger has touched the screen.
    bool touchControls = false;
    // Kept in bindings.json: loadKeyBindings, saveKeyBindings.
    KeyBindings bindings;

    bool operator==(const Settings&) const = default;
};

// Reads <configDir>/settings.json, whose keys are the field names above; "online" is "auto", "yes" or
// "no". A missing file gives the defaults silently; a file that cannot be used (not a regular file, too
// large, not JSON) gives one warning and the defaults. Each unknown key, wrong type, refused address,
// empty ad unit id (in a list too) or malformed package name gives a warning naming the key and is
// ignored; a number out of range (a fill rate too) gives a warning and is clamped. An empty list of
// interstitial ids is read as it is: the ad manager refuses it. A file that is not a JSON object gives a
// warning and the defaults.
Settings loadSettings(const std::filesystem::path& configDir, Log& log);

// Writes only the values that differ from the defaults, to a temporary file next to settings.json
// that is then renamed over it, so a crash leaves either the old file or the new one.
bool saveSettings(const std::filesystem::path& configDir, const Settings& settings, Log& log);

// A save writes settings.json (and bindings.json) as <name>.<pid>.tmp and renames it into place; one cut
// short by a kill leaves that behind. Removes those whose process is gone (regular files only, a link is
// left alone), each said in the log; returns how many.
int removeStaleSaves(const std::filesystem::path& configDir, Log& log);

// Keeps the player's settings between runs; the options screen saves through it after each change.
class SettingsKeeper {
public:
    virtual ~SettingsKeeper() = default;
    virtual bool save(const Settings& settings) = 0;
};

// settings.json and bindings.json in a folder. A save that fails is logged once; later failures stay quiet
// until a save works again, and the game plays on with the settings in memory.
class FileSettingsKeeper final : public SettingsKeeper {
public:
    FileSettingsKeeper(std::filesystem::path configDir, Log& log) : dir_(std::move(configDir)), log_(log) {}
    bool save(const Settings& settings) override;

private:
    std::filesystem::path dir_;
    Log& log_;
    bool failing_ = false;
};

// Remembers what was saved; for tests.
class MemorySettingsKeeper final : public SettingsKeeper {
public:
    bool save(const Settings& settings) override {
        ++saves;
        saved = settings;
        return true;
    }
    int saves = 0;
    Settings saved;
};

// Whether an address may be handed to the system to open: http://, https:// or market:// (store
// links) followed by something, no control characters, and at most longestAddress characters.
bool isOpenableAddress(std::string_view url);
inline constexpr std::size_t longestAddress = 2048;

// A settings file larger than this is not read.
inline constexpr std::size_t largestSettingsFile = 64 * 1024;

// A store package identifier: two or more dot-separated parts of letters, digits and underscores,
// each starting with a letter ("com.example.game").
bool isPackageName(std::string_view name);

} // namespace nn::platform
