/*
 * Turns the engine's live objects into JSON: dumpObjects picks the objects and dumpComponent
 * writes each component through the same field descriptions the scene loader reads by.
 */
#include "platform/scene/state_dump.h"

#include <nlohmann/json.hpp>

#include "platform/core/audio.h"
#include "platform/core/engine.h"
#include "platform/scene/field_codec.h"

namespace nn::platform {

using nlohmann::json;

namespace {

json vec(Vec3 v) {
    return json::array({v.x, v.y, v.z});
}

} // namespace

json dumpComponent(const Component& component) {
    json out = json::object();
    const ComponentClass* cls = component.componentClass();
    out["class"] = cls ? cls->name : "?";
    out["enabled"] = component.enabled();
    if (cls) {
        // The field's address function takes a mutable component; the cast serves that call, and
        // the address goes straight to writeField.
        auto* self = const_cast<Component*>(&component);
        for (const FieldInfo& f : cls->fields)
            out[f.name] = writeField(f, f.address(self));
    }
    // Playback state is no described field, so it is asked of the component itself.
    if (auto* s = dynamic_cast<const SoundSource*>(&component)) {
        out["playing"] = s->isPlaying();
        out["audible"] = s->audible();
        out["outputVolume"] = s->effectiveVolume();
    }
    return out;
}

json dumpObjects(const Engine& engine, bool survivors) {
    json out = json::array();
    engine.forEachObject([&](SceneObject& o) {
        // One call gives either the objects that survive loads or the rest; both calls together
        // cover everything.
        if (engine.survivesLoads(&o) != survivors) return;
        json j;
        j["path"] = o.path();
        j["tag"] = o.tag();
        j["layer"] = o.layerName();
        j["active"] = o.activeSelf();
        j["activeInHierarchy"] = o.activeInHierarchy();
        j["position"] = vec(o.position());
        j["rotation"] = vec(o.eulerAngles());
        json comps = json::array();
        for (const auto& c : o.components())
            comps.push_back(dumpComponent(*c));
        j["components"] = comps;
        out.push_back(std::move(j));
    });
    return out;
}

} // namespace nn::platform
