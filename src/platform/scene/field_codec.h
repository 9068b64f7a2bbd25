#pragma once

// How each kind of described field reads from scene JSON and writes back to it. The loader and the state
// dump both go through here, so a value the dump writes is a value a scene file may hold.

#include <string>
#include <typeindex>

#include <nlohmann/json_fwd.hpp>

#include "platform/core/reflect.h"

namespace nn::platform {

class SceneObject;
struct AudioClip;

// Where a value sits, for messages: the object's path, the component's class, the field ("steps[2]",
// "spring.coils").
struct FieldPlace {
    std::string object, component, field;
};

// What reading needs from the scene being built.
class FieldReadContext {
public:
    // A reference as written in a scene file, from the object that holds the field.
    virtual SceneObject* lookup(const std::string& ref, SceneObject& owner) = 0;
    virtual const AudioClip* clip(const std::string& name) = 0;
    // The registered name of a component class, for messages.
    virtual std::string className(std::type_index type) = 0;
    // A reference slot to fill once the scene's objects are adopted by the engine.
    virtual void refer(ObjectRef* slot, SceneObject* target) = 0;
    virtual void error(const FieldPlace& at, const std::string& what) = 0;

protected:
    ~FieldReadContext() = default;
};

// Reads a value into the field at addr (a scalar, or the vector of an array field); each fault goes to
// the context's error() and leaves that value as it was.
void readField(const FieldInfo& field, void* addr, const nlohmann::json& value, SceneObject& owner,
               const FieldPlace& at, FieldReadContext& context);

// The field's value as JSON, in the form readField takes (references as paths).
nlohmann::json writeField(const FieldInfo& field, void* addr);

// A JSON number that a float holds as a finite value; false for anything else.
bool jsonToFloat(const nlohmann::json& value, float& out);

// A JSON integer that fits 32 bits; false for anything else.
bool jsonToInt(const nlohmann::json& value, int& out);

// "a number", "an array"...: the JSON type of a value, for messages.
std::string describeJsonType(const nlohmann::json& value);

} // namespace nn::platform
