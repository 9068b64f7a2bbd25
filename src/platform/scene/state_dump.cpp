#include "platform/scene/state_dump.h"

#include <nlohmann/json.hpp>

#include "platform/core/audio.h"
#include "platform/core/engine.h"

namespace nn::platform {

using nlohmann::json;

namespace {

json vec(Vec3 v) {
    return json::array({v.x, v.y, v.z});
}

json scalar(const FieldInfo& f, void* addr);

json value(const FieldInfo& f, void* addr) {
    if (f.array && f.kind != FieldKind::BindingList) {
        json out = json::array();
        std::size_t n = f.size(addr);
        for (std::size_t i = 0; i < n; ++i)
            out.push_back(scalar(f, f.element(addr, i)));
        return out;
    }
    return scalar(f, addr);
}

json refPath(const ObjectRef& r) {
    SceneObject* o = r.get();
    return o ? json(o->path()) : json(nullptr);
}

json scalar(const FieldInfo& f, void* addr) {
    switch (f.kind) {
    case FieldKind::Bool:
        return *static_cast<bool*>(addr);
    case FieldKind::Int:
        return *static_cast<int*>(addr);
    case FieldKind::Float:
        return *static_cast<float*>(addr);
    case FieldKind::String:
        return *static_cast<std::string*>(addr);
    case FieldKind::Vector2: {
        auto v = *static_cast<Vec2*>(addr);
        return json::array({v.x, v.y});
    }
    case FieldKind::Vector3:
        return vec(*static_cast<Vec3*>(addr));
    case FieldKind::Color: {
        auto c = *static_cast<Color*>(addr);
        return json::array({c.r, c.g, c.b, c.a});
    }
    case FieldKind::Enum: {
        int i = *static_cast<int*>(addr);
        return i >= 0 && i < static_cast<int>(f.enumNames.size()) ? json(f.enumNames[i]) : json(i);
    }
    case FieldKind::Object:
        return refPath(*static_cast<ObjectRef*>(addr));
    case FieldKind::Component:
        return refPath(static_cast<ComponentRefBase*>(addr)->object);
    case FieldKind::Clip: {
        auto* c = static_cast<ClipRef*>(addr);
        return c->name.empty() ? json(nullptr) : json(c->name);
    }
    case FieldKind::BindingList: {
        json out = json::array();
        for (const Binding& b : *static_cast<Bindings*>(addr)) {
            out.push_back({{"target", b.targetPath}, {"class", b.className}, {"op", b.op}});
        }
        return out;
    }
    case FieldKind::Record: {
        json out = json::object();
        for (const FieldInfo& rf : f.record->fields)
            out[rf.name] = value(rf, rf.address(addr));
        return out;
    }
    }
    return nullptr;
}

} // namespace

json dumpComponent(const Component& component) {
    json out = json::object();
    const ComponentClass* cls = component.componentClass();
    out["class"] = cls ? cls->name : "?";
    out["enabled"] = component.enabled();
    if (cls) {
        auto* self = const_cast<Component*>(&component);
        for (const FieldInfo& f : cls->fields)
            out[f.name] = value(f, f.address(self));
    }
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
