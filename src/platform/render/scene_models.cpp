/*
 * Walks the mesh renderers of an engine's objects and lists each distinct pairing of model and
 * part list in the order first met; the same model with other parts is a separate request.
 */
#include "platform/render/scene_models.h"

#include <set>

#include "platform/core/engine.h"
#include "platform/core/render_components.h"

namespace nn::platform {

std::vector<ModelLibrary::Request> modelRequests(const Engine& engine) {
    std::vector<ModelLibrary::Request> out;
    std::set<std::pair<std::string, std::vector<std::string>>> seen;
    engine.forEachObject([&](SceneObject& o) {
        for (const auto& c : o.components()) {
            auto* r = dynamic_cast<const MeshRenderer*>(c.get());
            if (!r || r->model.empty()) continue;
            if (seen.insert({r->model, r->modelParts}).second) out.push_back({r->model, r->modelParts});
        }
    });
    return out;
}

} // namespace nn::platform
