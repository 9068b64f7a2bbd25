/*
 * Carries out presses and value changes on user-interface controls and turns them into calls on
 * scene components. A press by path finds the object and hands over to its button or toggle, whose
 * bindings then run one by one, resolved by class and operation name. Toggles and sliders store
 * the new value first and pass it in place of each binding's fixed argument. Setting a value
 * directly skips the usable check that presses and steps make.
 */
#include "platform/core/ui.h"

#include <algorithm>
#include <cmath>

#include "platform/core/advert_screen.h"
#include "platform/core/engine.h"
#include "platform/services/log.h"

namespace nn::platform {

void Image::setFillAmount(float f) {
    fillAmount = std::clamp(f, 0.0f, 1.0f);
}

bool Button::canPress() const {
    return usable && isActiveAndEnabled();
}

bool Button::press() {
    if (!canPress()) return false;
    // The list may be rebuilt by an operation (a scene load is deferred, but be safe): copy it.
    Bindings calls = onClick;
    // Taken before the loop, which then reads only locals and no member of the button.
    Engine& e = engine();
    for (const Binding& b : calls)
        invokeBinding(e, b);
    return true;
}

void Toggle::setOn(bool on) {
    if (isOn == on) return;
    // Stored before the bindings run, so an operation that sets the same value again returns at
    // once instead of recursing.
    isOn = on;
    Bindings calls = onValueChanged;
    OpArg arg;
    arg.kind = ArgKind::Bool;
    arg.b = on;
    Engine& e = engine();
    for (const Binding& b : calls)
        invokeBinding(e, b, &arg);
}

bool Toggle::press() {
    if (!usable || !isActiveAndEnabled()) return false;
    setOn(!isOn);
    return true;
}

void Slider::setValue(float v) {
    // The ends may be given in reverse, but std::clamp needs them in order.
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    // NaN would pass through the clamp and differ from every stored value.
    if (!std::isfinite(v)) return;
    v = std::clamp(v, lo, hi);
    // Steps count from the lower end; rounding can overshoot, hence the second clamp: on 0..1 with
    // step 0.4, 1 rounds to 1.2 and comes back to 1.
    if (step > 0) v = std::clamp(lo + std::round((v - lo) / step) * step, lo, hi);
    if (v == value) return;
    value = v;
    Bindings calls = onValueChanged;
    OpArg arg;
    arg.kind = ArgKind::Float;
    arg.f = v;
    Engine& e = engine();
    for (const Binding& b : calls)
        invokeBinding(e, b, &arg);
}

void Slider::setFraction(float f) {
    setValue(minValue + std::clamp(f, 0.0f, 1.0f) * (maxValue - minValue));
}

float Slider::fraction() const {
    if (maxValue == minValue) return 0;
    return std::clamp((value - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

bool Slider::stepBy(int steps) {
    if (!canUse()) return false;
    // Without a step, one press moves a tenth of the track.
    float by = step > 0 ? step : (maxValue - minValue) / 10;
    setValue(value + by * static_cast<float>(steps));
    return true;
}

float brightnessCurve(float c, float brightness) {
    float b = std::clamp(brightness, 0.3f, 2.0f);
    // At brightness 2, k is 3 and 0.25 becomes 1 / 1.75, about 0.57; at 1, k is 0 and the channel
    // is unchanged. The 0.3 floor keeps the divisor at 0.09 or more.
    float k = b * b - 1;
    c = std::clamp(c, 0.0f, 1.0f);
    return c * (1 + k) / (1 + k * c);
}

bool pressButton(Engine& engine, std::string_view path) {
    SceneObject* o = engine.findByPath(path);
    if (!o) {
        engine.log().warning("press: no object at '" + std::string(path) + "'");
        return false;
    }
    if (engine.suspended() && !AdvertScreen::holds(*o)) {
        engine.log().warning("press: an advert covers '" + std::string(path) + "'");
        return false;
    }
    if (auto* b = o->get<Button>()) {
        if (!b->canPress()) {
            engine.log().warning("press: the button at '" + std::string(path) + "' cannot be pressed now");
            return false;
        }
        return b->press();
    }
    if (auto* t = o->get<Toggle>()) return t->press();
    engine.log().warning("press: '" + std::string(path) + "' has no button");
    return false;
}

bool invokeBinding(Engine& engine, const Binding& b, const OpArg* overrideArg) {
    SceneObject* target = b.target.get();
    if (!target) {
        engine.log().error("a bound operation's object '" + b.targetPath + "' is gone");
        return false;
    }
    for (const auto& c : target->components()) {
        const ComponentClass* cls = c->componentClass();
        if (!cls || cls->name != b.className) continue;
        const OpInfo* op = cls->op(b.op);
        // Only the first component of the class is tried.
        if (!op) break;
        op->call(*c, overrideArg ? *overrideArg : b.arg);
        // Returning here also means the component list is not walked further after the operation,
        // which may have changed it.
        return true;
    }
    engine.log().error("no operation " + b.className + "." + b.op + " on '" + b.targetPath + "'");
    return false;
}

} // namespace nn::platform
