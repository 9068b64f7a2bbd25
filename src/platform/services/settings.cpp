/*
 * Loads and saves the player's settings as a flat JSON object in settings.json. One table pairs
 * each JSON key with a Settings member or a special kind of value, and both directions walk it:
 * loadSettings starts from the defaults and lets Reader check and store what the file holds, while
 * saveSettings writes only what differs from the defaults. A bad value costs a warning and its own
 * setting, not the rest of the file. Saving goes through a temporary file named after the process,
 * and removeStaleSaves relies on that name to find leftovers. FileSettingsKeeper saves the key
 * bindings along with the settings and limits how often a failure is logged.
 */
#include "platform/services/settings.h"

#include "platform/services/log.h"
#include "platform/services/number_text.h"
#include "platform/services/outside_input.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>

namespace nn::platform {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// removeStaleSaves spells this name out again as the prefix "settings.json.", so the two must
// change together.
constexpr const char* fileName = "settings.json";

// The field kinds hold a pointer to a Settings member, so one read function and one save branch
// serve all members of a kind. Kinds without a member pointer stand for a single setting, which
// the code handling them names directly.
struct AddressField {
    std::string Settings::*member;
};
struct UnitIdField {
    std::string Settings::*member;
};
struct UnitIdListField {
    std::vector<std::string> Settings::*member;
};
struct PackageNameField {};
struct FillRatesField {};
// Both limits are inclusive and apply on loading only: saveSettings writes the value as it is, and
// one outside the range is clamped by the next load.
struct FloatField {
    float Settings::*member;
    float lowest;
    float highest;
};
struct BoolField {
    bool Settings::*member;
};
struct FrameCapField {};
struct OnlineField {};
struct TimeLimitsField {};

using Field = std::variant<AddressField, UnitIdField, UnitIdListField, PackageNameField, FillRatesField,
                           FloatField, BoolField, FrameCapField, OnlineField, TimeLimitsField>;

struct NamedField {
    const char* key;
    Field field;
};

// A Settings member without an entry here is neither loaded nor saved by this table; bindings is
// left out because it has its own file. The array size must match the number of entries: too small
// does not compile, but too large leaves entries with a null key, which loadSettings would then
// compare with a string.
const std::array<NamedField, 30> fields{{
    {"storePageUrl", AddressField{&Settings::storePageUrl}},
    {"otherGameUrl", AddressField{&Settings::otherGameUrl}},
    {"privacyPolicyUrl", AddressField{&Settings::privacyPolicyUrl}},
    {"packageName", PackageNameField{}},
    {"bannerUnitId", UnitIdField{&Settings::bannerUnitId}},
    {"interstitialUnitIdsP1", UnitIdListField{&Settings::interstitialUnitIdsP1}},
    {"interstitialUnitIdsP2", UnitIdListField{&Settings::interstitialUnitIdsP2}},
    {"interstitialUnitIdsP3", UnitIdListField{&Settings::interstitialUnitIdsP3}},
    {"rewardedUnitId", UnitIdField{&Settings::rewardedUnitId}},
    {"adFillRates", FillRatesField{}},
    {"adFailingUnitIds", UnitIdListField{&Settings::adFailingUnitIds}},
    {"adLoadSeconds", FloatField{&Settings::adLoadSeconds, 0.0f, 30.0f}},
    {"adVideoSeconds", FloatField{&Settings::adVideoSeconds, 1.0f, 120.0f}},
    {"interstitialGapSeconds", FloatField{&Settings::interstitialGapSeconds, 0.0f, 3600.0f}},
    {"interstitialFirstRunQuietSeconds",
     FloatField{&Settings::interstitialFirstRunQuietSeconds, 0.0f, 3600.0f}},
    {"online", OnlineField{}},
    {"masterVolume", FloatField{&Settings::masterVolume, 0.0f, 1.0f}},
    {"musicVolume", FloatField{&Settings::musicVolume, 0.0f, 1.0f}},
    {"effectsVolume", FloatField{&Settings::effectsVolume, 0.0f, 1.0f}},
    {"lookSensitivity", FloatField{&Settings::lookSensitivity, 0.1f, 10.0f}},
    {"invertY", BoolField{&Settings::invertY}},
    {"fieldOfView", FloatField{&Settings::fieldOfView, 40.0f, 100.0f}},
    {"brightness", FloatField{&Settings::brightness, 0.3f, 2.0f}},
    {"brightnessCalibrated", BoolField{&Settings::brightnessCalibrated}},
    {"fullscreen", BoolField{&Settings::fullscreen}},
    {"vsync", BoolField{&Settings::vsync}},
    {"frameCap", FrameCapField{}},
    {"captions", BoolField{&Settings::captions}},
    {"touchControls", BoolField{&Settings::touchControls}},
    {"timeLimits", TimeLimitsField{}},
}};

// These limits hold for a cap above zero; 0 stands apart and means no cap.
constexpr int lowestFrameCap = 30;
constexpr int highestFrameCap = 500;

// Read both ways: Reader turns a name into the enum value and saveSettings turns the value back
// into its name. An enum value missing here would not be written at all, so the next load would
// give the default.
const std::array<std::pair<TimeLimits, const char*>, 3> timeLimitNames{{
    {TimeLimits::AsDesigned, "designed"},
    {TimeLimits::Relaxed, "relaxed"},
    {TimeLimits::Off, "off"},
}};

const std::array<std::pair<OnlineMode, const char*>, 3> onlineNames{{
    {OnlineMode::Auto, "auto"},
    {OnlineMode::Yes, "yes"},
    {OnlineMode::No, "no"},
}};

// Joins several lambdas into one callable for std::visit; the using line puts their call operators
// into one overload set, without which the calls would be ambiguous. A kind added to Field needs a
// lambda both in Reader::read and in saveSettings, or the code does not compile.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Lets the template arguments follow from the lambdas passed in, also on compilers that do not
// deduce them for aggregates by themselves.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Shortest text that reads back as the same float, so the file says 0.3 rather than 0.30000001.
json floatToJson(float value) {
    // Storing the float directly would widen it to double, and 0.3f would be written as
    // 0.30000001192092896. Parsing the short text gives the double nearest to 0.3 instead. The
    // value must be finite, since JSON has no infinity or NaN.
    return json::parse(shortestFloatText(value));
}

// One-line text of a value for warnings. Invalid UTF-8 is replaced, because the default handler of
// dump throws on it.
std::string describe(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Applies values to the Settings it was given, one read call per key. A refused value leaves the
// member untouched, so it keeps the default that loadSettings started with. It holds references
// only: the settings and the log must outlive it.
class Reader {
public:
    Reader(Settings& settings, Log& log) : settings_(settings), log_(log) {}

    void read(const std::string& key, const json& value, const Field& field) {
        // Only a pointer to the caller's key is kept, for warn to name it. It is good for the
        // length of this call, so the read functions must be reached through here.
        key_ = &key;
        std::visit(Overloaded{
                       [&](const AddressField& f) { readAddress(value, f); },
                       [&](const UnitIdField& f) { readUnitId(value, f); },
                       [&](const UnitIdListField& f) { readUnitIdList(value, f); },
                       [&](const PackageNameField&) { readPackageName(value); },
                       [&](const FillRatesField&) { readFillRates(value); },
                       [&](const FloatField& f) { readFloat(value, f); },
                       [&](const BoolField& f) { readBool(value, f); },
                       [&](const FrameCapField&) { readFrameCap(value); },
                       [&](const OnlineField&) { readOnline(value); },
                       [&](const TimeLimitsField&) { readTimeLimits(value); },
                   },
                   field);
    }

private:
    void warn(const std::string& what) {
        log_.warning(std::string(fileName) + ": \"" + *key_ + "\" " + what);
    }

    void readAddress(const json& value, const AddressField& field) {
        if (!value.is_string()) {
            warn("must be a text address; ignored");
        } else if (value.get_ref<const std::string&>().size() > longestAddress) {
            warn("is longer than " + std::to_string(longestAddress) + " characters; ignored");
        } else if (!isOpenableAddress(value.get<std::string>())) {
            warn("is not an http://, https:// or market:// address; ignored");
        } else {
            settings_.*field.member = value.get<std::string>();
        }
    }

    void readUnitId(const json& value, const UnitIdField& field) {
        if (!value.is_string() || value.get<std::string>().empty()) {
            warn("must be a non-empty text; ignored");
        } else {
            settings_.*field.member = value.get<std::string>();
        }
    }

    // The whole list or nothing: a list with one bad entry would shift the fallback order.
    void readUnitIdList(const json& value, const UnitIdListField& field) {
        // is_array has to come first: iterating over a plain JSON string yields the string itself,
        // so "x" would pass the test of its entries and then make the conversion to a vector
        // throw. An empty list passes.
        const bool good = value.is_array() && std::all_of(value.begin(), value.end(), [](const json& id) {
                              return id.is_string() && !id.get<std::string>().empty();
                          });
        if (!good) {
            warn("must be a list of non-empty texts; ignored");
        } else {
            settings_.*field.member = value.get<std::vector<std::string>>();
        }
    }

    void readPackageName(const json& value) {
        if (!value.is_string() || !isPackageName(value.get<std::string>())) {
            warn("must be a package name such as \"com.example.game\"; ignored");
        } else {
            settings_.packageName = value.get<std::string>();
        }
    }

    void readFillRates(const json& value) {
        if (!value.is_object()) {
            warn("must map unit ids to fill rates from 0 to 1; ignored");
            return;
        }
        // Gathered apart and then moved in whole, so the result holds just the file's usable
        // entries. Unlike the unit id lists, a bad entry is dropped alone: {"a": 2, "b": "x", "c":
        // 0.5} gives a = 1 and c = 0.5, with a warning each for a and b.
        std::map<std::string, float> rates;
        for (const auto& [unit, rate] : value.items()) {
            if (unit.empty() || !rate.is_number()) {
                warn("entry \"" + unit + "\" must be a number from 0 to 1; ignored");
                continue;
            }
            rates[unit] = clampFloat(rate, 0.0f, 1.0f, "entry \"" + unit + "\" ");
        }
        settings_.adFillRates = std::move(rates);
    }

    void readFloat(const json& value, const FloatField& field) {
        if (!value.is_number()) {
            warn("must be a number; ignored");
            return;
        }
        settings_.*field.member = clampFloat(value, field.lowest, field.highest, "");
    }

    // Brings a number into lowest..highest and warns if that changed it: 20 for lookSensitivity
    // becomes 10. The value must already be known to be a number. The what text goes before the
    // message, and names the entry when the number sits inside a map.
    float clampFloat(const json& value, float lowest, float highest, const std::string& what) {
        // Compared as floats, so that 0.1 in the file is not "below" the limit 0.1f.
        const double number = value.get<double>();
        constexpr double largest = std::numeric_limits<float>::max();
        // A number beyond the range of float counts as infinity with its sign, which the clamp
        // then takes to the nearer limit: 1e300 for masterVolume gives 1.
        const float asFloat = std::abs(number) <= largest
                                  ? static_cast<float>(number)
                                  : std::copysign(HUGE_VALF, static_cast<float>(number));
        const float clamped = std::clamp(asFloat, lowest, highest);
        if (clamped != asFloat) {
            warn(what + "is " + describe(value) + ", outside " + describe(floatToJson(lowest)) + ".." +
                 describe(floatToJson(highest)) + "; using " + describe(floatToJson(clamped)));
        }
        return clamped;
    }

    void readBool(const json& value, const BoolField& field) {
        if (!value.is_boolean()) {
            warn("must be true or false; ignored");
        } else {
            settings_.*field.member = value.get<bool>();
        }
    }

    // Zero and below mean no cap, and anything above is clamped to the allowed range: 60 stays 60,
    // 15 becomes 30, 1000 becomes 500 and -5 becomes 0. Only whole JSON numbers are taken, so 60.0
    // is refused.
    void readFrameCap(const json& value) {
        if (!value.is_number_integer()) {
            warn("must be a whole number (0 for none); ignored");
            return;
        }
        // Through double so that huge unsigned values compare correctly too.
        const double number = value.get<double>();
        int cap;
        if (number <= 0) {
            cap = 0;
        } else {
            cap = static_cast<int>(std::clamp(number, double{lowestFrameCap}, double{highestFrameCap}));
        }
        // Differs just when the value was changed above, so 0 and caps within the range pass
        // without a warning.
        if (cap != number) {
            warn("is " + describe(value) + "; it must be 0 (no cap) or " + std::to_string(lowestFrameCap) +
                 ".." + std::to_string(highestFrameCap) + "; using " + std::to_string(cap));
        }
        settings_.frameCap = cap;
    }

    // A match returns early, so the warning at the end serves both a value that is not text and an
    // unknown name. Names must match exactly: "Off" is refused.
    void readTimeLimits(const json& value) {
        if (value.is_string()) {
            const auto text = value.get<std::string>();
            for (const auto& [limits, name] : timeLimitNames) {
                if (text == name) {
                    settings_.timeLimits = limits;
                    return;
                }
            }
        }
        warn("must be \"designed\", \"relaxed\" or \"off\"; ignored");
    }

    void readOnline(const json& value) {
        if (value.is_string()) {
            const auto text = value.get<std::string>();
            for (const auto& [mode, name] : onlineNames) {
                if (text == name) {
                    settings_.online = mode;
                    return;
                }
            }
        }
        warn("must be \"auto\", \"yes\" or \"no\"; ignored");
    }

    Settings& settings_;
    Log& log_;
    const std::string* key_ = nullptr;
};

// Writes all of the text, since a single write may take only a part of it; done counts the bytes
// already written. A call interrupted by a signal is repeated. On failure errno is still the one
// set by write, which the caller reports.
bool writeWhole(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

} // namespace

bool isOpenableAddress(std::string_view url) {
    constexpr std::array<std::string_view, 3> schemes{"http://", "https://", "market://"};
    const bool knownScheme = std::any_of(schemes.begin(), schemes.end(), [url](std::string_view scheme) {
        return url.size() > scheme.size() && url.substr(0, scheme.size()) == scheme;
    });
    // Control characters have no place in an address and could confuse whatever receives it.
    const bool clean = std::none_of(url.begin(), url.end(), [](char c) {
        // Where char is signed, the bytes of non-ASCII UTF-8 text are negative and would count as
        // below 0x20 without this cast.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
    return knownScheme && clean && url.size() <= longestAddress;
}

bool isPackageName(std::string_view name) {
    int parts = 0;
    std::size_t start = 0;
    // The equal case matters for a name ending in a dot: "com." leaves start at 4, its length, and
    // the empty part found there refuses the name. An empty name fails the same way.
    while (start <= name.size()) {
        std::size_t dot = name.find('.', start);
        std::string_view part = name.substr(start, dot == std::string_view::npos ? name.npos : dot - start);
        const auto wordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
        // The casts are needed because the character functions are undefined for negative values.
        // The empty test comes first and keeps part[0] valid.
        if (part.empty() || !std::isalpha(static_cast<unsigned char>(part[0])) ||
            !std::all_of(part.begin(), part.end(), wordChar)) {
            return false;
        }
        ++parts;
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    // A single word is well formed but not enough: "game" counts one part and is refused,
    // "com.example" counts two.
    return parts >= 2;
}

// Returns usable settings in every case: each early return hands back the untouched defaults. The
// bindings member is not filled from this file.
Settings loadSettings(const std::filesystem::path& configDir, Log& log) {
    Settings settings;
    const fs::path path = configDir / fileName;

    std::error_code ec;
    if (!fs::exists(path, ec)) {
        return settings;
    }
    std::string text, why;
    if (!readRegularFile(path, largestSettingsFile, text, why)) {
        log.warning(why + "; using default settings");
        return settings;
    }
    // Flat by design: a few levels leave room for a wrong value, not for a stack-deep one.
    constexpr int deepest = 8;
    // A parsed object holds one value per key, so a repeated key can only be noticed during
    // parsing.
    std::vector<JsonDuplicateKey> duplicates;
    auto parsed = parseJson(text, deepest, why, &duplicates);
    if (!parsed) {
        log.warning(path.string() + " is not valid JSON (" + why + "); using default settings");
        return settings;
    }
    for (const JsonDuplicateKey& d : duplicates)
        log.warning(std::string(fileName) + ": " + jsonText(json(d.key)) +
                    " is given twice; the last is used");
    const json& document = *parsed;
    if (!document.is_object()) {
        log.warning(path.string() + " must hold a JSON object; using default settings");
        return settings;
    }

    Reader reader(settings, log);
    for (const auto& [key, value] : document.items()) {
        // The key is captured under a new name because some compilers refuse to capture a
        // structured binding directly; the lambdas in saveSettings do the same with k.
        const auto named = std::find_if(fields.begin(), fields.end(),
                                        [&key = key](const NamedField& f) { return key == f.key; });
        if (named == fields.end()) {
            log.warning(std::string(fileName) + ": unknown setting " + jsonText(json(key)) + " ignored");
            continue;
        }
        reader.read(key, value, named->field);
    }
    return settings;
}

// The file is written anew from the table each time, so unknown keys it held are gone afterwards,
// and a setting put back to its default disappears from it. Values left out follow the default,
// also if that changes later.
bool saveSettings(const std::filesystem::path& configDir, const Settings& settings, Log& log) {
    const Settings defaults;
    json changes = json::object();
    for (const auto& [key, field] : fields) {
        std::visit(Overloaded{
                       [&, k = key](const AddressField& f) {
                           if (settings.*f.member != defaults.*f.member) {
                               changes[k] = settings.*f.member;
                           }
                       },
                       [&, k = key](const UnitIdField& f) {
                           if (settings.*f.member != defaults.*f.member) {
                               changes[k] = settings.*f.member;
                           }
                       },
                       [&, k = key](const UnitIdListField& f) {
                           if (settings.*f.member != defaults.*f.member) {
                               changes[k] = settings.*f.member;
                           }
                       },
                       [&, k = key](const PackageNameField&) {
                           if (settings.packageName != defaults.packageName) {
                               changes[k] = settings.packageName;
                           }
                       },
                       [&, k = key](const FillRatesField&) {
                           if (settings.adFillRates != defaults.adFillRates) {
                               json rates = json::object();
                               // The rates are written one by one through floatToJson to keep the
                               // short number text; the map is compared and written as a whole.
                               for (const auto& [unit, rate] : settings.adFillRates) {
                                   rates[unit] = floatToJson(rate);
                               }
                               changes[k] = rates;
                           }
                       },
                       [&, k = key](const FloatField& f) {
                           if (settings.*f.member != defaults.*f.member) {
                               changes[k] = floatToJson(settings.*f.member);
                           }
                       },
                       [&, k = key](const BoolField& f) {
                           if (settings.*f.member != defaults.*f.member) {
                               changes[k] = settings.*f.member;
                           }
                       },
                       [&, k = key](const FrameCapField&) {
                           if (settings.frameCap != defaults.frameCap) {
                               changes[k] = settings.frameCap;
                           }
                       },
                       [&, k = key](const TimeLimitsField&) {
                           if (settings.timeLimits != defaults.timeLimits) {
                               for (const auto& [limits, name] : timeLimitNames)
                                   if (limits == settings.timeLimits) changes[k] = name;
                           }
                       },
                       [&, k = key](const OnlineField&) {
                           if (settings.online != defaults.online) {
                               for (const auto& [mode, name] : onlineNames) {
                                   if (mode == settings.online) {
                                       changes[k] = name;
                                   }
                               }
                           }
                       },
                   },
                   field);
    }
    // Replaces invalid UTF-8 instead of throwing, so one odd string cannot keep the other settings
    // from being saved.
    const std::string text = changes.dump(4, ' ', false, json::error_handler_t::replace) + "\n";

    const fs::path path = configDir / fileName;
    fs::path temporary = path;
    // The process id keeps two running copies from writing into the same temporary file. The form
    // settings.json.<pid>.tmp is what removeStaleSaves looks for. Being in the same folder, the
    // file is on the same file system, which rename needs.
    temporary += "." + std::to_string(::getpid()) + ".tmp";

    // Must be called right after the failed step, while errno still belongs to it. It is saved
    // first because unlink may overwrite it. The real settings.json is left as it was.
    const auto fail = [&](const char* step) {
        const int failure = errno;
        ::unlink(temporary.c_str());
        log.error("Cannot save settings to " + path.string() + " (" + step + ": " + std::strerror(failure) +
                  ")");
        return false;
    };
    // O_TRUNC empties a leftover from an earlier process that had the same id, so none of its text
    // can remain after the new text.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return fail("create");
    }
    // fsync before rename: otherwise a power cut can leave an empty settings.json behind.
    if (!writeWhole(fd, text) || ::fsync(fd) != 0) {
        // close may change errno, so the cause of the failed write or fsync is put back for fail
        // to report.
        const int failure = errno;
        ::close(fd);
        errno = failure;
        return fail("write");
    }
    // close can still report a write error. The descriptor is not closed a second time, as its
    // number may already belong to another file.
    if (::close(fd) != 0) {
        return fail("write");
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        return fail("rename");
    }
    return true;
}

// Works from the file name: "settings.json.4321.tmp" leaves "4321.tmp", then "4321", and the file
// goes if process 4321 no longer runs. Other names are skipped.
int removeStaleSaves(const std::filesystem::path& configDir, Log& log) {
    int removed = 0;
    std::error_code ec;
    // The error_code forms do not throw: a folder that cannot be opened gives no turns and a
    // result of 0, and an error midway ends the loop.
    for (fs::directory_iterator it(configDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // A view into name, so it is valid only within this turn of the loop. It stays empty when
        // neither prefix matches, and the size test below then skips the file.
        std::string_view rest;
        for (std::string_view saved : {"settings.json.", "bindings.json."})
            if (name.starts_with(saved)) rest = std::string_view(name).substr(saved.size());
        // Five characters are the least that can hold one digit and ".tmp".
        if (rest.size() < 5 || !rest.ends_with(".tmp")) continue;
        rest.remove_suffix(4);
        if (rest.empty() || rest.size() > 9 ||
            !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        // At most nine digits were let through, so the number fits a 32-bit pid_t. Signal 0 sends
        // nothing and only asks whether the process exists; EPERM means it does but belongs to
        // someone else. A file with our own id counts as a leftover of an earlier process, so this
        // must not run while this process is saving.
        const pid_t pid = static_cast<pid_t>(std::stol(std::string(rest)));
        // Another copy of the game may be saving right now.
        if (pid != ::getpid() && (::kill(pid, 0) == 0 || errno == EPERM)) continue;
        // lstat looks at the entry itself, where stat would follow a link and could take it for a
        // regular file.
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlink(it->path().c_str()) == 0) {
            ++removed;
            log.info("settings: removed " + it->path().string() + ", left by a save that was cut short");
        }
    }
    return removed;
}

// While failing_ is set, messages of the two saves go to quiet instead of log_, so a row of
// failures is reported once. The result is true only if both files were written.
bool FileSettingsKeeper::save(const Settings& settings) {
    Log quiet;
    Log& log = failing_ ? quiet : log_;
    bool ok = saveSettings(dir_, settings, log);
    // The call stands left of && so that the bindings are saved even when the settings were not.
    // If the settings have just failed, its messages go to quiet, so one bad folder is not
    // reported twice.
    ok = saveKeyBindings(dir_, settings.bindings, ok ? log : quiet) && ok;
    // Needs the old failing_, so it comes before the update, and it writes to log_ directly
    // because log is still quiet at this point.
    if (ok && failing_) log_.info("settings: saved again to " + (dir_ / fileName).string());
    failing_ = !ok;
    return ok;
}

} // namespace nn::platform
