/*
 * Guards writes to the key-value store, so progress never drops and existing settings are kept.
 */
#include "keys/persisted_keys.h"

#include "platform/services/key_value_store.h"

namespace nn::game {

void raiseLevelAt(platform::KeyValueStore& store, std::int32_t candidate) {
    // An absent mark reads as 0, so a first candidate of 0 writes nothing.
    if (store.getInt(keys::levelAt) < candidate) store.setInt(keys::levelAt, candidate);
}

void settingsDefaultOn(platform::KeyValueStore& store) {
    if (store.getInt(keys::FirstTime) != 0) return;
    for (const char* key : {keys::Sounds, keys::Music, keys::VibrateMode})
        if (!store.hasKey(key)) store.setInt(key, 1);
}

} // namespace nn::game
