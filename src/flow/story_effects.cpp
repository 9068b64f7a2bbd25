/*
 * Keeps one table of callbacks keyed by level, moment and tag, and runs those that match the
 * current level.
 */
#include "flow/story_effects.h"

#include <map>
#include <tuple>

#include "flow/game_manager.h"

namespace nn::game {

namespace {

using Key = std::tuple<int, StoryMoment, std::string>;

// Built on first use, so effects registered during another file's static initialisation find the
// map ready.
std::map<Key, StoryEffect, std::less<>>& effects() {
    static std::map<Key, StoryEffect, std::less<>> all;
    return all;
}

} // namespace

void setStoryEffect(int level, StoryMoment moment, std::string_view tag, StoryEffect effect) {
    Key key{level, moment, std::string(tag)};
    if (effect)
        effects()[key] = std::move(effect);
    else
        effects().erase(key);
}

bool runStoryEffects(StoryMoment moment, platform::Component& where, std::string_view tag) {
    const int level = GameManager::currentLevel;
    bool ran = false;
    for (std::string_view t : {tag, std::string_view()}) {
        auto it = effects().find(Key{level, moment, std::string(t)});
        if (it == effects().end()) continue;
        // A copy: an effect may register another.
        StoryEffect effect = it->second;
        effect(where);
        ran = true;
        // With an empty tag both passes look up the same key; stopping here keeps its effect from
        // running twice.
        if (t.empty()) break;
    }
    return ran;
}

} // namespace nn::game
