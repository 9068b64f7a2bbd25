/*
 * Keeps the key names bound to each action, and reads and writes them as a JSON file. Names from
 * the file pass through knownKeyName(), which gives each key one spelling, so find(), assign() and
 * the clash check can compare plain strings. Loading always returns usable bindings: a file that
 * cannot be read gives the defaults, and a bad entry costs just that action its own keys. Saving
 * writes a temporary file and then renames it over the old one.
 */
#include "platform/services/key_bindings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <SDL.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "platform/services/log.h"
#include "platform/services/outside_input.h"

namespace nn::platform {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kFileName = "bindings.json";
constexpr std::size_t kLargestFile = 16 * 1024;

// The order must match BoundAction, whose value is the index here. The names are also the keys in
// the file, so a renamed one would no longer be recognised in files already saved.
constexpr std::array<std::string_view, kBoundActions> kActionNames{"Forward",  "Backward", "Left", "Right",
                                                                   "Interact", "Examine",  "Close"};
constexpr std::array<std::string_view, 5> kMouseNames{"Mouse Left", "Mouse Right", "Mouse Middle", "Mouse X1",
                                                      "Mouse X2"};

// Letter case is ignored, so "mouse left" matches "Mouse Left". The casts matter because tolower
// is undefined for negative values, which a plain char can hold.
bool sameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// By default dump() throws on invalid UTF-8; replacing the bad bytes lets a warning quote whatever
// the file held. The -1 keeps it on one line.
std::string text(const json& v) {
    return v.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace

std::string_view boundActionName(BoundAction a) {
    auto i = static_cast<std::size_t>(a);
    return i < kActionNames.size() ? kActionNames[i] : "?";
}

std::optional<BoundAction> boundActionNamed(std::string_view name) {
    // Action names must match exactly, unlike key names: "forward" is not found.
    for (std::size_t i = 0; i < kActionNames.size(); ++i)
        if (kActionNames[i] == name) return static_cast<BoundAction>(i);
    return std::nullopt;
}

std::optional<std::string> knownKeyName(std::string_view name) {
    if (name.empty() || name.size() > 32) return std::nullopt;
    // A name is read up to a NUL below: "E\u0000" must not pass for "E".
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return std::nullopt;
    // Mouse buttons have no SDL scancode, so they are tried before SDL is asked.
    for (std::string_view m : kMouseNames)
        if (sameLetters(m, name)) return std::string(m);
    std::string copy(name);
    SDL_Scancode sc = SDL_GetScancodeFromName(copy.c_str());
    if (sc == SDL_SCANCODE_UNKNOWN || sc == SDL_SCANCODE_ESCAPE) return std::nullopt;
    // SDL finds a name in either case, and asking for the name back gives its own spelling: "w"
    // becomes "W". Two spellings of one key would otherwise slip past the clash check.
    const char* usual = SDL_GetScancodeName(sc);
    if (!usual || !*usual) return std::nullopt;
    return std::string(usual);
}

std::optional<KeyBindings::Place> KeyBindings::find(std::string_view name) const {
    // Unused slots hold empty strings, so without this an empty name would be found in the first
    // of them.
    if (name.empty()) return std::nullopt;
    for (std::size_t a = 0; a < kBoundActions; ++a)
        for (std::size_t s = 0; s < kKeysPerAction; ++s)
            if (keys[a][s] == name) return Place{static_cast<BoundAction>(a), s};
    return std::nullopt;
}

std::optional<KeyBindings::Place> KeyBindings::assign(BoundAction a, std::size_t slot,
                                                      const std::string& name) {
    auto ai = static_cast<std::size_t>(a);
    if (ai >= kBoundActions || slot >= kKeysPerAction) return std::nullopt;
    std::optional<Place> other = find(name);
    // The key is already in this very place, so nothing changes and no other action is reported.
    if (other && other->action == a && other->slot == slot) return std::nullopt;
    // The two places swap keys, which must happen before the next line overwrites the old one.
    // With "W" on Forward and "S" on Backward, giving "S" to Forward leaves "W" on Backward and
    // returns Backward's place. If the new key was free, the old one is simply dropped.
    if (other) keys[static_cast<std::size_t>(other->action)][other->slot] = keys[ai][slot];
    keys[ai][slot] = name;
    return other;
}

KeyBindings loadKeyBindings(const fs::path& configDir, Log& log) {
    KeyBindings out;
    const fs::path path = configDir / kFileName;
    std::error_code ec;
    // A missing file is normal and gives no warning. A link whose target is gone does not "exist"
    // either, so it is tested separately and goes on to be read and reported.
    if (!fs::exists(path, ec) && !fs::is_symlink(path, ec)) return out;
    // Read as settings.json is, with its messages.
    std::string textOf, why;
    if (!readRegularFile(path, kLargestFile, textOf, why)) {
        log.warning(why + "; using the default keys");
        return out;
    }
    constexpr int deepest = 8;
    std::vector<JsonDuplicateKey> duplicates;
    auto parsed = parseJson(textOf, deepest, why, &duplicates);
    if (!parsed) {
        log.warning(path.string() + " is not valid JSON (" + why + "); using the default keys");
        return out;
    }
    const json& doc = *parsed;
    if (!doc.is_object()) {
        log.warning(path.string() + " must hold a JSON object; using the default keys");
        return out;
    }
    for (const JsonDuplicateKey& d : duplicates)
        log.warning(std::string(kFileName) + ": " + jsonText(json(d.key)) +
                    " is given twice; the last is used");
    KeyBindings read;
    // Every action starts from its defaults; an entry the file gets right replaces them.
    std::array<bool, kBoundActions> fromFile{};
    for (const auto& [actionName, value] : doc.items()) {
        std::optional<BoundAction> action = boundActionNamed(actionName);
        std::string what = std::string(kFileName) + ": " + text(json(actionName));
        if (!action) {
            log.warning(what + " is not an action; ignored");
            continue;
        }
        // The size is checked here, before the values are copied into an array of fixed length.
        if (!value.is_array() || value.empty() || value.size() > kKeysPerAction) {
            log.warning(what + " takes a list of one or two keys, not " + text(value) + "; ignored");
            continue;
        }
        // The array starts empty and replaces both slots, so an entry with one key also removes
        // the action's second default.
        std::array<std::string, kKeysPerAction> keys{};
        bool ok = true;
        for (std::size_t i = 0; i < value.size() && ok; ++i) {
            std::optional<std::string> name =
                value[i].is_string() ? knownKeyName(value[i].get<std::string>()) : std::nullopt;
            if (!name) {
                log.warning(what + ": " + text(value[i]) + " is not a key it can use; ignored");
                // One bad key rejects the whole entry, and the action keeps its defaults rather
                // than half of the list.
                ok = false;
            } else {
                keys[i] = *name;
            }
        }
        if (!ok) continue;
        read.keys[static_cast<std::size_t>(*action)] = keys;
        fromFile[static_cast<std::size_t>(*action)] = true;
    }
    // A default that the file gives to another action goes; a key the file names twice stays with the
    // first action.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t a = 0; a < kBoundActions; ++a) {
            // The first pass looks at actions still on their defaults, the second at those the
            // file set. File entries are thus compared with each other after the defaults have
            // given way.
            if (fromFile[a] != (pass == 1)) continue;
            for (std::size_t s = 0; s < kKeysPerAction; ++s) {
                std::string& k = read.keys[a][s];
                if (k.empty()) continue;
                for (std::size_t b = 0; b < kBoundActions && !k.empty(); ++b)
                    for (std::size_t t = 0; t < kKeysPerAction && !k.empty(); ++t) {
                        // In the first pass any key from the file wins over a default. In the
                        // second, only a place further forward wins: if Left and Right both name
                        // "Q", Right loses it, and for ["Q", "Q"] the second slot is cleared.
                        bool earlier = fromFile[b] && (pass == 0 || b < a || (b == a && t < s));
                        if ((b != a || t != s) && earlier && read.keys[b][t] == k) {
                            if (pass == 1)
                                log.warning(std::string(kFileName) + ": \"" + k + "\" is already " +
                                            std::string(kActionNames[b]) + "'s; left out of " +
                                            std::string(kActionNames[a]));
                            // Emptying the key also ends both inner loops, so a clash is reported
                            // once.
                            k.clear();
                        }
                    }
            }
        }
    }
    return read;
}

bool saveKeyBindings(const fs::path& configDir, const KeyBindings& bindings, Log& log) {
    json doc = json::object();
    for (std::size_t a = 0; a < kBoundActions; ++a) {
        json keys = json::array();
        // Empty slots are not written, so a key that stood alone in the second slot comes back in
        // the first.
        for (const std::string& k : bindings.keys[a])
            if (!k.empty()) keys.push_back(k);
        // The loader refuses an empty list, so an action without keys is left out of the file.
        if (!keys.empty()) doc[std::string(kActionNames[a])] = keys;
    }
    const fs::path path = configDir / kFileName;
    fs::path temporary = path;
    // The temporary file sits in the same directory, so the rename stays within one file system.
    // The process id keeps two running games from writing to the same one.
    temporary += "." + std::to_string(::getpid()) + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << doc.dump(4) << "\n";
        // Flushing brings a write error, such as a full disk, to light before the stream is
        // tested.
        out.flush();
        if (!out) {
            // errno is saved first because removing the file may change it.
            int failure = errno;
            std::error_code ec;
            fs::remove(temporary, ec);
            log.error("Cannot save the keys to " + path.string() + " (" + std::strerror(failure) + ")");
            return false;
        }
    }
    std::error_code ec;
    // The rename replaces the old file in one step, so a reader finds either the old bindings or
    // the new ones, not a half-written file. The stream was closed at the end of the block above.
    fs::rename(temporary, path, ec);
    if (ec) {
        fs::remove(temporary, ec);
        log.error("Cannot save the keys to " + path.string() + " (" + ec.message() + ")");
        return false;
    }
    return true;
}

} // namespace nn::platform
