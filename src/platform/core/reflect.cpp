/*
 * Looks up a described class's fields and operations by scanning their lists for an exact name,
 * and registered classes through maps keyed by name or type.
 */
#include "platform/core/reflect.h"

namespace nn::platform {

const FieldInfo* ComponentClass::field(std::string_view n) const {
    for (const FieldInfo& f : fields) {
        if (f.name == n) return &f;
    }
    return nullptr;
}

const OpInfo* ComponentClass::op(std::string_view n) const {
    for (const OpInfo& o : ops) {
        if (o.name == n) return &o;
    }
    return nullptr;
}

const ComponentClass* Registry::find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
}

const ComponentClass* Registry::find(std::type_index type) const {
    // The pointers here are borrowed: byName_ owns the classes.
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

} // namespace nn::platform
