#pragma once

// How a component class describes its fields and bindable operations, once, next to its code.
// The scene loader, the button bindings and the state dump all read this one description.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/core/types.h"

namespace nn::platform {

class Sequence;

enum class FieldKind {
    Bool,
    Int,
    Float,
    String,
    Vector2,
    Vector3,
    Color,
    Object,
    Component,
    Clip,
    BindingList,
    Record,
    Enum
};

struct RecordInfo;

struct FieldInfo {
    std::string name;
    FieldKind kind = FieldKind::Int;
    bool array = false;
    std::type_index componentType = typeid(void); // for FieldKind::Component
    bool (*acceptsComponent)(const Component*) = nullptr;
    const RecordInfo* record = nullptr; // for FieldKind::Record
    std::vector<std::string> enumNames; // for FieldKind::Enum (stored as int)
    // Root pointer (the record, or the Component*) to the field: a scalar, or the std::vector of an array.
    std::function<void*(void*)> address;
    std::function<std::size_t(void*)> size;
    std::function<void(void*, std::size_t)> resize;
    std::function<void*(void*, std::size_t)> element;
};

struct RecordInfo {
    std::string name;
    std::vector<FieldInfo> fields;
};

struct OpInfo {
    std::string name;
    ArgKind arg = ArgKind::None;
    std::function<void(Component&, const OpArg&)> call;
};

struct ComponentClass {
    std::string name;
    std::type_index type = typeid(void);
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;
    std::function<std::unique_ptr<Component>()> create;
    bool updates = false; // overrides update(): only those enter the per-frame list

    const FieldInfo* field(std::string_view n) const;
    const OpInfo* op(std::string_view n) const;
};

template <class T, class Root>
class Describer;

namespace detail {

template <class M>
struct IsVector : std::false_type {};
template <class E, class A>
struct IsVector<std::vector<E, A>> : std::true_type {
    using Element = E;
};

template <class M>
struct IsCompRef : std::false_type {};
template <class T>
struct IsCompRef<CompRef<T>> : std::true_type {
    using Target = T;
};

template <class M>
concept Describable = requires(Describer<M, M>& d) {
    M::describe(d);
};

template <class R>
const RecordInfo& recordInfo();

template <class M>
void fillKind(FieldInfo& f) {
    if constexpr (std::is_same_v<M, bool>)
        f.kind = FieldKind::Bool;
    else if constexpr (std::is_same_v<M, int>)
        f.kind = FieldKind::Int;
    else if constexpr (std::is_same_v<M, float>)
        f.kind = FieldKind::Float;
    else if constexpr (std::is_same_v<M, std::string>)
        f.kind = FieldKind::String;
    else if constexpr (std::is_same_v<M, Vec2>)
        f.kind = FieldKind::Vector2;
    else if constexpr (std::is_same_v<M, Vec3>)
        f.kind = FieldKind::Vector3;
    else if constexpr (std::is_same_v<M, Color>)
        f.kind = FieldKind::Color;
    else if constexpr (std::is_same_v<M, ObjectRef>)
        f.kind = FieldKind::Object;
    else if constexpr (IsCompRef<M>::value) {
        f.kind = FieldKind::Component;
        using Target = typename IsCompRef<M>::Target;
        f.componentType = typeid(Target);
        f.acceptsComponent = [](const Component* c) { return dynamic_cast<const Target*>(c) != nullptr; };
    } else if constexpr (std::is_same_v<M, ClipRef>)
        f.kind = FieldKind::Clip;
    else if constexpr (std::is_same_v<M, Bindings>)
        f.kind = FieldKind::BindingList;
    else if constexpr (Describable<M>) {
        f.kind = FieldKind::Record;
        f.record = &recordInfo<M>();
    } else
        static_assert(sizeof(M) == 0, "field type cannot be described");
}

// Root is the type the address functions receive: Component for components, the record type otherwise.
template <class Root, class T, class M>
FieldInfo makeField(std::string name, M T::*member) {
    FieldInfo f;
    f.name = std::move(name);
    f.address = [member](void* root) -> void* {
        T* self = static_cast<T*>(static_cast<Root*>(root));
        return &(self->*member);
    };
    if constexpr (std::is_same_v<M, Bindings>) {
        fillKind<M>(f);
    } else if constexpr (IsVector<M>::value) {
        using E = typename IsVector<M>::Element;
        f.array = true;
        fillKind<E>(f);
        f.size = [](void* v) { return static_cast<M*>(v)->size(); };
        f.resize = [](void* v, std::size_t n) { static_cast<M*>(v)->resize(n); };
        f.element = [](void* v, std::size_t i) -> void* { return &(*static_cast<M*>(v))[i]; };
    } else {
        fillKind<M>(f);
    }
    return f;
}

} // namespace detail

// Collects a class's fields and operations. T is the class described; Root the type address() receives.
template <class T, class Root>
class Describer {
public:
    explicit Describer(std::vector<FieldInfo>& fields, std::vector<OpInfo>* ops = nullptr)
        : fields_(fields), ops_(ops) {}

    template <class M, class U>
    Describer& field(std::string name, M U::*member) {
        static_assert(std::is_base_of_v<U, T>);
        fields_.push_back(detail::makeField<Root, U>(std::move(name), member));
        return *this;
    }

    // An int-backed enum written by name in scene files.
    template <class E, class U>
    Describer& enumField(std::string name, E U::*member, std::vector<std::string> names) {
        static_assert(std::is_enum_v<E>);
        FieldInfo f;
        f.name = std::move(name);
        f.kind = FieldKind::Enum;
        f.enumNames = std::move(names);
        f.address = [member](void* root) -> void* {
            T* self = static_cast<T*>(static_cast<Root*>(root));
            return &(self->*member);
        };
        static_assert(sizeof(E) == sizeof(int));
        fields_.push_back(std::move(f));
        return *this;
    }

    // Bindable operation: a member function taking nothing, bool, int, float or a string. A member returning
    // a Sequence starts it on the component.
    template <class U, class R, class... A>
    Describer& op(std::string name, R (U::*fn)(A...)) {
        static_assert(sizeof...(A) <= 1, "a bound operation takes at most one argument");
        OpInfo info;
        info.name = std::move(name);
        if constexpr (sizeof...(A) == 1) info.arg = argKind<std::remove_cvref_t<A>...>();
        info.call = [fn](Component& c, const OpArg& arg) {
            T& self = static_cast<T&>(c);
            if constexpr (std::is_same_v<R, Sequence>) {
                self.startSequence((self.*fn)(argValue<A>(arg)...));
            } else {
                (self.*fn)(argValue<A>(arg)...);
            }
        };
        ops_->push_back(std::move(info));
        return *this;
    }

    // Describe a base class's fields and operations as part of this one.
    template <class Base>
    Describer& inherit() {
        static_assert(std::is_base_of_v<Base, T>);
        Describer<Base, Root> base(fields_, ops_);
        Base::describe(base);
        return *this;
    }

private:
    template <class A>
    static constexpr ArgKind argKind() {
        if constexpr (std::is_same_v<A, bool>)
            return ArgKind::Bool;
        else if constexpr (std::is_same_v<A, int>)
            return ArgKind::Int;
        else if constexpr (std::is_same_v<A, float>)
            return ArgKind::Float;
        else if constexpr (std::is_same_v<A, std::string> || std::is_same_v<A, std::string_view>)
            return ArgKind::String;
        else
            static_assert(sizeof(A) == 0, "unsupported argument type");
    }
    template <class A>
    static decltype(auto) argValue(const OpArg& arg) {
        using B = std::remove_cvref_t<A>;
        if constexpr (std::is_same_v<B, bool>)
            return arg.b;
        else if constexpr (std::is_same_v<B, int>)
            return arg.i;
        else if constexpr (std::is_same_v<B, float>)
            return arg.f;
        else
            return (arg.s);
    }

    std::vector<FieldInfo>& fields_;
    std::vector<OpInfo>* ops_;
};

// Fields declared once. A described class opens with NN_FIELDS(Class); then each
//     NN_FIELD(volume, float) = 1;
// declares the member and its entry in the class's description under the member's own name, and
// describe() lists them all with describeFields<NnSelf>(d), in the order they were declared. Fields
// named otherwise in the scene files, enums and operations stay in describe() as before.
template <int N>
struct FieldAt {};
inline constexpr int kFieldsPerClass = 128;

#define NN_FIELDS(Class)                                                                                     \
    using NnSelf = Class;                                                                                    \
    template <int N, class NnDescriber>                                                                      \
    static void nnField(::nn::platform::FieldAt<N>, NnDescriber&) {}                                         \
    static constexpr int nnFieldsFrom = __COUNTER__
#define NN_FIELD(name, ...) NN_FIELD_AT_(__COUNTER__, name) __VA_ARGS__ name
#define NN_FIELD_AT_(n, name)                                                                                \
    template <class NnDescriber>                                                                             \
    static void nnField(::nn::platform::FieldAt<n>, NnDescriber& d) {                                        \
        static_assert(n - NnSelf::nnFieldsFrom <= ::nn::platform::kFieldsPerClass, "too many fields");       \
        d.field(#name, &NnSelf::name);                                                                       \
    }

namespace detail {
// Every slot after the class's opening: a field's own overload where it declared one, else nothing.
template <class T, class D, int... I>
void describeFieldsAt(D& d, std::integer_sequence<int, I...>) {
    (T::nnField(FieldAt<T::nnFieldsFrom + 1 + I>{}, d), ...);
}
} // namespace detail

template <class T, class D>
void describeFields(D& d) {
    static_assert(std::is_same_v<typename T::NnSelf, T>, "the class opens with NN_FIELDS(itself)");
    detail::describeFieldsAt<T>(d, std::make_integer_sequence<int, kFieldsPerClass>{});
}

// A class's own name without its namespaces, as the compiler spells the type: a component class is named in
// the scene files as it is in C++, and written only once.
template <class T>
constexpr std::string_view className() {
    // GCC: "... [with T = nn::game::L2Second; ...]"; clang: "... [T = nn::game::L2Second]".
    constexpr std::string_view signature = __PRETTY_FUNCTION__;
    constexpr std::size_t from = signature.find("T = ") + 4;
    constexpr std::string_view full = signature.substr(from, signature.find_first_of(";]", from) - from);
    static_assert(full.find('<') == std::string_view::npos, "a class template needs a name of its own");
    constexpr std::size_t colons = full.rfind("::");
    return colons == std::string_view::npos ? full : full.substr(colons + 2);
}

namespace detail {
template <class R>
const RecordInfo& recordInfo() {
    static const RecordInfo info = [] {
        RecordInfo i;
        i.name = typeid(R).name();
        Describer<R, R> d(i.fields);
        R::describe(d);
        return i;
    }();
    return info;
}
} // namespace detail

// Every component class the scene files may name; filled from one explicit list per library.
class Registry {
public:
    // Under the class's own name (className<T>()).
    template <class T>
    void add() {
        add<T>(std::string(className<T>()));
    }
    template <class T>
    void add(std::string name) {
        auto cls = std::make_unique<ComponentClass>();
        cls->name = std::move(name);
        cls->type = typeid(T);
        cls->create = [] { return std::make_unique<T>(); };
        // A class that declares its own update() has &T::update typed on T (or a base between).
        cls->updates = !std::is_same_v<decltype(&T::update), void (Component::*)()>;
        Describer<T, Component> d(cls->fields, &cls->ops);
        T::describe(d);
        byType_[cls->type] = cls.get();
        byName_[cls->name] = std::move(cls);
    }

    const ComponentClass* find(std::string_view name) const;
    const ComponentClass* find(std::type_index type) const;
    template <class T>
    const ComponentClass* find() const {
        return find(std::type_index(typeid(T)));
    }

private:
    std::map<std::string, std::unique_ptr<ComponentClass>, std::less<>> byName_;
    std::map<std::type_index, const ComponentClass*> byType_;
};

} // namespace nn::platform
