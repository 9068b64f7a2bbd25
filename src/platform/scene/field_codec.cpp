/*
 * Converts single field values between JSON and C++ memory, driven by the FieldInfo that describes
 * them. readField and writeField split arrays into elements, and withCodec picks the codec struct
 * for the field's kind. Records call back into readField and writeField for their own fields, so
 * nesting follows the descriptions. Faults go to the context with a place that grows on the way
 * down, and reading carries on with the next value. Object and component references are only
 * registered through refer() here, so the addresses passed in must stay valid until the context
 * fills them.
 */
#include "platform/scene/field_codec.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "platform/core/audio.h"
#include "platform/core/component.h"
#include "platform/core/scene_object.h"
#include "platform/services/outside_input.h"

namespace nn::platform {

using nlohmann::json;

// The order matters: the library counts integers as numbers too, so the integer test has to come
// before the general one.
std::string describeJsonType(const json& v) {
    if (v.is_null()) return "null";
    if (v.is_boolean()) return "a boolean";
    if (v.is_number_integer() || v.is_number_unsigned()) return "an integer";
    if (v.is_number()) return "a number";
    if (v.is_string()) return "a string";
    if (v.is_array()) return "an array";
    return "an object";
}

bool jsonToFloat(const json& v, float& out) {
    if (!v.is_number()) return false;
    const double d = v.get<double>();
    // Written as a negated <= so that NaN, which fails every comparison, is refused along with
    // values such as 1e39. out is assigned only on success.
    if (!(std::abs(d) <= std::numeric_limits<float>::max())) return false;
    out = static_cast<float>(d);
    return true;
}

bool jsonToInt(const json& v, int& out) {
    // Unsigned values are checked in their own type first, because 18446744073709551615 read as a
    // signed 64-bit number would turn into -1 and pass. A number written as 3.0 is a float to the
    // library and is refused. out is assigned only on success.
    if (v.is_number_unsigned()) {
        if (v.get<std::uint64_t>() > INT32_MAX) return false;
    } else if (!v.is_number_integer() || v.get<std::int64_t>() < INT32_MIN ||
               v.get<std::int64_t>() > INT32_MAX) {
        return false;
    }
    out = v.get<int>();
    return true;
}

namespace {

// One value being read: the field, where it goes, the JSON it comes from, and who to tell.
struct Reading {
    const FieldInfo& f;
    void* addr;
    const json& v;
    SceneObject& owner;
    const FieldPlace& at;
    FieldReadContext& cx;

    template <class T>
    T& target() const {
        // The cast is unchecked: T has to be the type the field really has, which rests on the
        // field's kind matching its memory. Enum fields are accessed as int.
        return *static_cast<T*>(addr);
    }
    void error(const std::string& what) const { cx.error(at, what); }
    void wrong(const std::string& expected) const {
        error("expected " + expected + ", got " + describeJsonType(v));
    }
};

// Needs exactly n elements. It fills out as it goes, so a bad third element leaves the first two
// written; callers pass a local array and copy it only on success.
bool readFloats(const json& v, int n, float* out) {
    if (!v.is_array() || static_cast<int>(v.size()) != n) return false;
    for (int i = 0; i < n; ++i) {
        if (!jsonToFloat(v[i], out[i])) return false;
    }
    return true;
}

// An empty reference is written as null, which referenced() accepts without a fault when read
// back.
json pathOf(const ObjectRef& r) {
    SceneObject* o = r.get();
    return o ? json(o->path()) : json(nullptr);
}

// Each kind: read() from scene JSON, write() back in the same form.

struct BoolCodec {
    static void read(const Reading& r) {
        if (r.v.is_boolean())
            r.target<bool>() = r.v.get<bool>();
        else
            r.wrong("a boolean");
    }
    static json write(const FieldInfo&, void* addr) { return *static_cast<bool*>(addr); }
};

struct IntCodec {
    static void read(const Reading& r) {
        // The field itself can be the output here, since jsonToInt leaves it alone when it fails.
        if (!jsonToInt(r.v, r.target<int>())) r.wrong("a 32-bit integer");
    }
    static json write(const FieldInfo&, void* addr) { return *static_cast<int*>(addr); }
};

struct FloatCodec {
    static void read(const Reading& r) {
        if (!jsonToFloat(r.v, r.target<float>())) {
            // Separates a number that is too large, such as 1e39, from a value of the wrong type,
            // so the message can show the number itself.
            if (r.v.is_number())
                r.error("expected a number within float range, got " + jsonText(r.v));
            else
                r.wrong("a number");
        }
    }
    static json write(const FieldInfo&, void* addr) { return *static_cast<float*>(addr); }
};

struct StringCodec {
    static void read(const Reading& r) {
        if (r.v.is_string())
            r.target<std::string>() = r.v.get<std::string>();
        else
            r.wrong("a string");
    }
    static json write(const FieldInfo&, void* addr) { return *static_cast<std::string*>(addr); }
};

struct Vector2Codec {
    static void read(const Reading& r) {
        float xy[2];
        if (readFloats(r.v, 2, xy))
            r.target<Vec2>() = Vec2(xy[0], xy[1]);
        else
            r.wrong("[x, y]");
    }
    static json write(const FieldInfo&, void* addr) {
        auto v = *static_cast<Vec2*>(addr);
        return json::array({v.x, v.y});
    }
};

struct Vector3Codec {
    static void read(const Reading& r) {
        float xyz[3];
        if (readFloats(r.v, 3, xyz))
            r.target<Vec3>() = Vec3(xyz[0], xyz[1], xyz[2]);
        else
            r.wrong("[x, y, z]");
    }
    static json write(const FieldInfo&, void* addr) {
        auto v = *static_cast<Vec3*>(addr);
        return json::array({v.x, v.y, v.z});
    }
};

struct ColorCodec {
    static bool parse(const json& v, Color& out) {
        if (v.is_string()) {
            std::string s = v.get<std::string>();
            if (s.size() != 7 && s.size() != 9) return false;
            if (s[0] != '#') return false;
            auto hex = [&](std::size_t at, float& dst) {
                try {
                    dst = static_cast<float>(std::stoi(s.substr(at, 2), nullptr, 16)) / 255.0f;
                    return true;
                } catch (...) {
                    return false;
                }
            };
            out.a = 1;
            return hex(1, out.r) && hex(3, out.g) && hex(5, out.b) && (s.size() == 7 || hex(7, out.a));
        }
        // Alpha starts at 1 for the three-element form. The four-element try fails on the length
        // before it writes anything, so [0.2, 0.4, 0.6] ends with alpha 1.
        float c[4] = {1, 1, 1, 1};
        if (readFloats(v, 4, c) || readFloats(v, 3, c)) {
            out = Color{c[0], c[1], c[2], c[3]};
            return true;
        }
        return false;
    }
    static void read(const Reading& r) {
        if (!parse(r.v, r.target<Color>())) r.wrong("a colour: [r, g, b(, a)] or \"#rrggbb\"");
    }
    static json write(const FieldInfo&, void* addr) {
        auto c = *static_cast<Color*>(addr);
        return json::array({c.r, c.g, c.b, c.a});
    }
};

// The stored int is the position in enumNames: with names "low", "mid", "high", the string "mid"
// stores 1. Reordering the names therefore changes what existing ints mean, while scene files keep
// working by name.
struct EnumCodec {
    static void read(const Reading& r) {
        bool ok = false;
        if (r.v.is_string()) {
            for (std::size_t i = 0; i < r.f.enumNames.size(); ++i) {
                if (r.f.enumNames[i] == r.v.get<std::string>()) {
                    r.target<int>() = static_cast<int>(i);
                    ok = true;
                }
            }
        }
        // The message lists the accepted names, so a misspelt value can be corrected from the log
        // alone.
        if (!ok) {
            std::string names;
            for (const auto& n : r.f.enumNames)
                names += (names.empty() ? "" : ", ") + n;
            r.error("expected one of " + names + ", got " + jsonText(r.v));
        }
    }
    static json write(const FieldInfo& f, void* addr) {
        int i = *static_cast<int*>(addr);
        // A value outside the list is written as the bare number rather than used as an index.
        return i >= 0 && i < static_cast<int>(f.enumNames.size()) ? json(f.enumNames[i]) : json(i);
    }
};

// The object a reference names, or nothing (null, or a fault already reported).
SceneObject* referenced(const Reading& r) {
    // An explicit null is no fault, and since callers stop on a null result the slot keeps what it
    // had.
    if (r.v.is_null()) return nullptr;
    if (!r.v.is_string()) {
        r.wrong("a path or null");
        return nullptr;
    }
    std::string ref = r.v.get<std::string>();
    SceneObject* target = r.cx.lookup(ref, r.owner);
    if (!target) r.error("reference '" + ref + "' not found");
    return target;
}

struct ObjectCodec {
    static void read(const Reading& r) {
        // Hands over the address of the slot instead of assigning it. The slot must not move
        // before the context uses it.
        if (SceneObject* target = referenced(r)) r.cx.refer(&r.target<ObjectRef>(), target);
    }
    static json write(const FieldInfo&, void* addr) { return pathOf(*static_cast<ObjectRef*>(addr)); }
};

struct ComponentCodec {
    static void read(const Reading& r) {
        SceneObject* target = referenced(r);
        if (!target) return;
        bool carries = false;
        // The target must carry a component the field accepts, checked now so the message can name
        // the place in the scene. Only the object is registered, not the component found.
        for (const auto& c : target->components())
            carries = carries || r.f.acceptsComponent(c.get());
        if (!carries) {
            // The class name is only for the message; a type the context has no name for reads as
            // "such".
            std::string want = r.cx.className(r.f.componentType);
            r.error("'" + r.v.get<std::string>() + "' has no " + (want.empty() ? "such" : want) +
                    " component");
            return;
        }
        r.cx.refer(&r.target<ComponentRefBase>().object, target);
    }
    static json write(const FieldInfo&, void* addr) {
        return pathOf(static_cast<ComponentRefBase*>(addr)->object);
    }
};

struct ClipCodec {
    static void read(const Reading& r) {
        if (r.v.is_null()) return;
        if (!r.v.is_string()) {
            r.wrong("a clip name");
            return;
        }
        auto& clip = r.target<ClipRef>();
        clip.name = r.v.get<std::string>();
        clip.clip = r.cx.clip(clip.name);
        if (!clip.clip) r.error("unknown clip '" + clip.name + "'");
    }
    static json write(const FieldInfo&, void* addr) {
        auto* c = static_cast<ClipRef*>(addr);
        // No name is written as null, which read() accepts as leaving the field alone.
        return c->name.empty() ? json(nullptr) : json(c->name);
    }
};

struct RecordCodec {
    static void read(const Reading& r) {
        if (!r.v.is_object()) {
            r.wrong("an object");
            return;
        }
        // Walks the JSON keys, not the record's fields, so a field the JSON leaves out keeps its
        // current value and a key that matches nothing is reported.
        for (auto& [key, value] : r.v.items()) {
            // Keys that start with an underscore are skipped without a fault.
            if (!key.empty() && key[0] == '_') continue;
            const FieldInfo* sub = nullptr;
            for (const FieldInfo& rf : r.f.record->fields) {
                if (rf.name == key) sub = &rf;
            }
            FieldPlace inner{r.at.object, r.at.component, r.at.field + "." + key};
            if (!sub) {
                r.cx.error(inner, "unknown field");
                continue;
            }
            // The field's address is worked out from the start of the record, and its name is
            // joined to the place: "coils" inside "spring" is reported as "spring.coils". Going
            // through readField lets a record hold arrays and further records.
            readField(*sub, sub->address(r.addr), value, r.owner, inner, r.cx);
        }
    }
    static json write(const FieldInfo& f, void* addr) {
        json out = json::object();
        for (const FieldInfo& rf : f.record->fields)
            out[rf.name] = writeField(rf, rf.address(addr));
        return out;
    }
};

struct BindingListCodec {
    // The argument of a binding, of the kind its operation takes; false when it cannot take this one.
    static bool readArg(const json& a, ArgKind kind, OpArg& arg) {
        switch (kind) {
        case ArgKind::None:
            // An operation without an argument refuses whatever is given, so a stray "arg" in the
            // scene is reported.
            return false;
        case ArgKind::Bool:
            arg.kind = OpArg::Kind::Bool;
            arg.b = a.is_boolean() && a.get<bool>();
            return a.is_boolean();
        case ArgKind::Int: {
            arg.kind = OpArg::Kind::Int;
            // Set first because jsonToInt leaves its output alone on failure. For an Int operation
            // 3 is accepted, while 2.5 and "3" are refused.
            arg.i = 0;
            return jsonToInt(a, arg.i);
        }
        case ArgKind::Float:
            arg.kind = OpArg::Kind::Float;
            arg.f = 0;
            return jsonToFloat(a, arg.f);
        case ArgKind::String:
            arg.kind = OpArg::Kind::String;
            arg.s = a.is_string() ? a.get<std::string>() : "";
            return a.is_string();
        }
        return false;
    }

    static void read(const Reading& r) {
        if (!r.v.is_array()) {
            r.wrong("an array of bindings");
            return;
        }
        auto& list = r.target<Bindings>();
        // Cleared only after the type check, so a value that is not an array leaves the old
        // bindings in place.
        list.clear();
        list.reserve(r.v.size());
        // A faulty binding is left out and the rest are still read. Messages count by position in
        // the JSON, which can differ from the position in the finished list once one has been
        // dropped.
        for (std::size_t i = 0; i < r.v.size(); ++i) {
            const json& b = r.v[i];
            FieldPlace at{r.at.object, r.at.component, r.at.field + "[" + std::to_string(i) + "]"};
            auto fault = [&](const std::string& what) { r.cx.error(at, what); };
            // Each contains() test has to come before the lookup beside it, as indexing a const
            // JSON object with an absent key is undefined.
            if (!b.is_object() || !b.contains("target") || !b["target"].is_string() || !b.contains("class") ||
                !b["class"].is_string() || !b.contains("op") || !b["op"].is_string()) {
                fault("a binding needs \"target\", \"class\" and \"op\" strings");
                continue;
            }
            Binding bind;
            bind.targetPath = b["target"].get<std::string>();
            bind.className = b["class"].get<std::string>();
            bind.op = b["op"].get<std::string>();
            // The object is looked up only to check the binding; what is stored is the path, not a
            // pointer.
            SceneObject* target = r.cx.lookup(bind.targetPath, r.owner);
            if (!target) {
                fault("reference '" + bind.targetPath + "' not found");
                continue;
            }
            const ComponentClass* cls = nullptr;
            for (const auto& c : target->components()) {
                if (c->componentClass() && c->componentClass()->name == bind.className)
                    cls = c->componentClass();
            }
            if (!cls) {
                fault("'" + bind.targetPath + "' has no " + bind.className + " component");
                continue;
            }
            // The operation is sought in the class named by the binding, which was just found
            // among the target's components, so a name that exists only in another class is a
            // fault.
            const OpInfo* op = cls->op(bind.op);
            if (!op) {
                fault("unknown operation " + bind.className + "." + bind.op);
                continue;
            }
            // An argument that is present must suit the operation. An absent one is accepted for
            // operations that take none or a bool, and for a float only when the field belongs to
            // a Slider.
            if (b.contains("arg")) {
                if (!readArg(b["arg"], op->arg, bind.arg)) {
                    fault(bind.className + "." + bind.op + " cannot take the argument " + jsonText(b["arg"]));
                    continue;
                }
            } else if (op->arg != ArgKind::None && op->arg != ArgKind::Bool &&
                       !(op->arg == ArgKind::Float && r.at.component == "Slider")) {
                // A toggle hands its bool over itself, a slider its value; every other argument comes from
                // the scene.
                fault(bind.className + "." + bind.op + " needs an \"arg\"");
                continue;
            }
            list.push_back(std::move(bind));
        }
    }
    static json write(const FieldInfo&, void* addr) {
        json out = json::array();
        for (const Binding& b : *static_cast<Bindings*>(addr))
            out.push_back({{"target", b.targetPath}, {"class", b.className}, {"op", b.op}});
        return out;
    }
};

// The one place a field kind picks its codec.
template <class Use>
auto withCodec(FieldKind kind, Use&& use) {
    switch (kind) {
    case FieldKind::Bool:
        return use(BoolCodec{});
    case FieldKind::Int:
        return use(IntCodec{});
    case FieldKind::Float:
        return use(FloatCodec{});
    case FieldKind::String:
        return use(StringCodec{});
    case FieldKind::Vector2:
        return use(Vector2Codec{});
    case FieldKind::Vector3:
        return use(Vector3Codec{});
    case FieldKind::Color:
        return use(ColorCodec{});
    case FieldKind::Enum:
        return use(EnumCodec{});
    case FieldKind::Object:
        return use(ObjectCodec{});
    case FieldKind::Component:
        return use(ComponentCodec{});
    case FieldKind::Clip:
        return use(ClipCodec{});
    case FieldKind::Record:
        return use(RecordCodec{});
    case FieldKind::BindingList:
        return use(BindingListCodec{});
    }
    return use(BoolCodec{}); // not reached: every kind is listed above
}

void readScalar(const Reading& r) {
    withCodec(r.f.kind, [&](auto codec) { decltype(codec)::read(r); });
}

json writeScalar(const FieldInfo& f, void* addr) {
    return withCodec(f.kind, [&](auto codec) { return decltype(codec)::write(f, addr); });
}

} // namespace

// Splits array fields into elements and reads the rest as one value. The place passed in is used
// for messages only and never affects what is read.
void readField(const FieldInfo& f, void* addr, const json& v, SceneObject& owner, const FieldPlace& at,
               FieldReadContext& cx) {
    // A binding list is a vector of its own, read as one value.
    if (f.array && f.kind != FieldKind::BindingList) {
        if (!v.is_array()) {
            cx.error(at, "expected an array, got " + describeJsonType(v));
            return;
        }
        // Sized once, before any element is read: references register the address of their slot,
        // and a later resize could move the elements away from it. The array takes the JSON's
        // length, so shorter input drops the old tail and an empty array empties the field.
        f.resize(addr, v.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            FieldPlace element{at.object, at.component, at.field + "[" + std::to_string(i) + "]"};
            // An element that fails is reported under its own index, such as "steps[2]", and the
            // ones after it are still read.
            readScalar({f, f.element(addr, i), v[i], owner, element, cx});
        }
        return;
    }
    readScalar({f, addr, v, owner, at, cx});
}

// Mirrors the split in readField, including the exception for binding lists, whose codec builds
// the whole array itself. The two conditions have to stay the same, or an array would be written
// in a shape readField refuses.
json writeField(const FieldInfo& f, void* addr) {
    if (f.array && f.kind != FieldKind::BindingList) {
        json out = json::array();
        std::size_t n = f.size(addr);
        for (std::size_t i = 0; i < n; ++i)
            out.push_back(writeScalar(f, f.element(addr, i)));
        return out;
    }
    return writeScalar(f, addr);
}

} // namespace nn::platform
