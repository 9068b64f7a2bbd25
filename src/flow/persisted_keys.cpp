/*
 * An absent mark reads as 0, so a candidate of 0 writes nothing.
 */
#include "flow/persisted_keys.h"

#include "platform/services/key_value_store.h"

namespace nn::game {

void raiseLevelAt(platform::KeyValueStore& store, std::int32_t candidate) {
    if (store.getInt(keys::levelAt) < candidate) store.setInt(keys::levelAt, candidate);
}

} // namespace nn::game
