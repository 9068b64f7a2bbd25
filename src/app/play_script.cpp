#include "app/play_script.h"

#include <cmath>
#include <sstream>

#include "platform/core/engine.h"
#include "platform/core/render_components.h"
#include "platform/core/ui.h"
#include "platform/physics/character.h"
#include "platform/services/log.h"

namespace nn::app {

using platform::Action;
using platform::Engine;
using platform::SceneObject;
using platform::Vec2;
using platform::Vec3;

namespace {

std::optional<Action> actionNamed(const std::string& s) {
    if (s == "interact") return Action::Interact;
    if (s == "examine") return Action::Examine;
    if (s == "close") return Action::Close;
    if (s == "back") return Action::Back;
    return std::nullopt;
}

bool number(std::istringstream& in, double& out) {
    return static_cast<bool>(in >> out);
}

// The rest of a line after a word, with surrounding quotes taken off.
std::string quoted(std::istringstream& in) {
    std::string rest;
    std::getline(in, rest);
    std::size_t a = rest.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    rest = rest.substr(a);
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') rest = rest.substr(1, rest.size() - 2);
    return rest;
}

float wrapDegrees(float d) {
    while (d > 180)
        d -= 360;
    while (d < -180)
        d += 360;
    return d;
}

} // namespace

std::optional<PlayScript> parsePlayScript(const std::string& text, std::string* error) {
    PlayScript script;
    std::istringstream lines(text);
    std::string line;
    int number_ = 0;
    auto fail = [&](const std::string& why) {
        if (error) *error = "line " + std::to_string(number_) + ": " + why;
        return std::nullopt;
    };
    while (std::getline(lines, line)) {
        ++number_;
        std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        std::istringstream in(line.substr(first));
        std::string word;
        in >> word;
        PlayCommand c;
        c.line = number_;
        if (word == "walk-to") {
            double x, z;
            if (!number(in, x) || !number(in, z)) return fail("walk-to takes X Z");
            c.kind = PlayCommand::Kind::WalkTo;
            c.point = Vec3(static_cast<float>(x), 0, static_cast<float>(z));
        } else if (word == "look-at") {
            std::string rest;
            std::getline(in, rest);
            std::istringstream nums(rest);
            double x, y, z;
            if (nums >> x >> y >> z) {
                c.kind = PlayCommand::Kind::LookAtPoint;
                c.point = Vec3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
            } else {
                std::size_t a = rest.find_first_not_of(' ');
                if (a == std::string::npos) return fail("look-at takes PATH or X Y Z");
                c.kind = PlayCommand::Kind::LookAtPath;
                c.path = rest.substr(a);
            }
        } else if (word == "press") {
            std::string what;
            in >> what;
            if (!actionNamed(what)) return fail("press takes interact, examine, close or back");
            c.kind = PlayCommand::Kind::Press;
            c.text = what;
        } else if (word == "hold") {
            std::string what;
            double s;
            in >> what;
            if (!actionNamed(what) || !number(in, s) || s < 0)
                return fail("hold takes an action and SECONDS");
            c.kind = PlayCommand::Kind::Hold;
            c.text = what;
            c.seconds = s;
        } else if (word == "wait") {
            double s;
            if (!number(in, s) || s < 0) return fail("wait takes SECONDS");
            c.kind = PlayCommand::Kind::Wait;
            c.seconds = s;
        } else if (word == "press-ui") {
            in >> std::ws;
            std::getline(in, c.path);
            if (c.path.empty()) return fail("press-ui takes PATH");
            c.kind = PlayCommand::Kind::PressUi;
        } else if (word == "expect") {
            std::string what;
            in >> c.path >> what;
            if (c.path.empty()) return fail("expect takes PATH active|inactive|text \"...\"");
            if (what == "active")
                c.kind = PlayCommand::Kind::ExpectActive;
            else if (what == "inactive")
                c.kind = PlayCommand::Kind::ExpectInactive;
            else if (what == "text") {
                c.kind = PlayCommand::Kind::ExpectText;
                c.text = quoted(in);
            } else
                return fail("expect takes PATH active|inactive|text \"...\"");
        } else {
            return fail("unknown command '" + word + "'");
        }
        script.commands.push_back(std::move(c));
    }
    return script;
}

struct PlayScriptRunner::State {
    State(Engine& e, PlayScript s) : engine(e), script(std::move(s)) {}

    Engine& engine;
    PlayScript script;
    std::size_t next = 0;
    bool started = false;
    double stepStart = 0;
    bool failed = false;
    std::string failure;

    void fail(const PlayCommand& c, const std::string& why) {
        failed = true;
        failure = "line " + std::to_string(c.line) + ": " + why;
        engine.log().error("play script " + failure);
    }
    SceneObject* player() const { return engine.findWithTag("Player"); }
    platform::FirstPersonController* controller() const {
        SceneObject* p = player();
        return p ? p->get<platform::FirstPersonController>() : nullptr;
    }
    SceneObject* eye() const {
        SceneObject* p = player();
        if (!p) return nullptr;
        std::vector<SceneObject*> stack{p};
        while (!stack.empty()) {
            SceneObject* o = stack.back();
            stack.pop_back();
            if (o->get<platform::Camera>()) return o;
            for (SceneObject* c : o->children())
                stack.push_back(c);
        }
        return p;
    }
    // Turns the view toward a point; true once it faces it.
    bool steerLook(Vec3 point, bool pitchToo) {
        SceneObject* e = eye();
        auto* fpc = controller();
        if (!e) return false;
        Vec3 to = point - e->position();
        float flat = std::sqrt(to.x * to.x + to.z * to.z);
        Vec3 forward = e->rotation() * Vec3(0, 0, 1);
        float yaw = glm::degrees(std::atan2(forward.x, forward.z));
        float pitch =
            glm::degrees(std::atan2(forward.y, std::sqrt(forward.x * forward.x + forward.z * forward.z)));
        float wantYaw = glm::degrees(std::atan2(to.x, to.z));
        float wantPitch = glm::degrees(std::atan2(to.y, flat));
        float dYaw = wrapDegrees(wantYaw - yaw);
        float dPitch = pitchToo ? wantPitch - pitch : 0;
        Vec2 sens = fpc ? Vec2(fpc->lookSensitivityX, fpc->lookSensitivityY) : Vec2(1, 1);
        // Half the error a frame: quick, and it settles without overshooting.
        float lx = std::clamp(dYaw * 0.5f, -20.0f, 20.0f) / std::max(sens.x, 1e-3f);
        float ly = std::clamp(dPitch * 0.5f, -20.0f, 20.0f) / std::max(sens.y, 1e-3f);
        engine.input().addLook(Vec2(lx, ly));
        return std::abs(dYaw) < 1.0f && std::abs(dPitch) < 1.0f;
    }
    SceneObject* find(const std::string& path) const {
        SceneObject* o = engine.findByPath(path);
        return o ? o : engine.find(path);
    }
    void step();
};

void PlayScriptRunner::State::step() {
    engine.input().setMove(Vec2(0, 0));
    while (!failed && next < script.commands.size()) {
        const PlayCommand& c = script.commands[next];
        double now = engine.time().realTime;
        if (!started) {
            started = true;
            stepStart = now;
        }
        double elapsed = now - stepStart;
        bool done = false;
        switch (c.kind) {
        case PlayCommand::Kind::WalkTo: {
            SceneObject* p = player();
            if (!p) {
                fail(c, "there is no player");
                return;
            }
            Vec3 pos = p->position();
            Vec3 to(c.point.x - pos.x, 0, c.point.z - pos.z);
            float distance = glm::length(to);
            if (distance < 0.25f) {
                done = true;
                break;
            }
            if (elapsed > 10.0 + distance * 2.0 && elapsed > 30.0) {
                fail(c, "walk-to did not reach (" + std::to_string(c.point.x) + ", " +
                            std::to_string(c.point.z) + "); stopped at (" + std::to_string(pos.x) + ", " +
                            std::to_string(pos.z) + ")");
                return;
            }
            steerLook(Vec3(c.point.x, eye() ? eye()->position().y : pos.y, c.point.z), false);
            SceneObject* e = eye();
            Vec3 forward = (e ? e->rotation() : p->rotation()) * Vec3(0, 0, 1);
            float facing = glm::degrees(std::acos(std::clamp(
                glm::dot(glm::normalize(Vec3(forward.x, 0, forward.z)), glm::normalize(to)), -1.0f, 1.0f)));
            // Walk when roughly facing the goal; slow down near it so it is not overshot.
            if (facing < 35.0f) engine.input().setMove(Vec2(0, distance < 1.0f ? 0.5f : 1.0f));
            return;
        }
        case PlayCommand::Kind::LookAtPath:
        case PlayCommand::Kind::LookAtPoint: {
            Vec3 point = c.point;
            if (c.kind == PlayCommand::Kind::LookAtPath) {
                SceneObject* o = find(c.path);
                if (!o) {
                    fail(c, "no object at '" + c.path + "'");
                    return;
                }
                point = o->position();
            }
            if (steerLook(point, true)) {
                done = true;
                break;
            }
            if (elapsed > 5.0) {
                fail(c, "look-at did not settle");
                return;
            }
            return;
        }
        case PlayCommand::Kind::Press:
            engine.input().tap(*actionNamed(c.text));
            ++next;
            started = false;
            return; // one press a frame, so the next command sees its effect
        case PlayCommand::Kind::Hold:
            if (elapsed < c.seconds) {
                engine.input().setHeld(*actionNamed(c.text), true);
                return;
            }
            engine.input().setHeld(*actionNamed(c.text), false);
            done = true;
            break;
        case PlayCommand::Kind::Wait:
            if (elapsed + 1e-9 < c.seconds) return;
            done = true;
            break;
        case PlayCommand::Kind::PressUi:
            if (!platform::pressButton(engine, c.path)) {
                fail(c, "cannot press '" + c.path + "'");
                return;
            }
            done = true;
            break;
        case PlayCommand::Kind::ExpectActive:
        case PlayCommand::Kind::ExpectInactive: {
            SceneObject* o = engine.findByPath(c.path);
            bool want = c.kind == PlayCommand::Kind::ExpectActive;
            if (!o || o->activeInHierarchy() != want) {
                fail(c, "expected '" + c.path + "' to be " + (want ? "active" : "inactive"));
                return;
            }
            done = true;
            break;
        }
        case PlayCommand::Kind::ExpectText: {
            SceneObject* o = engine.findByPath(c.path);
            auto* label = o ? o->get<platform::Label>() : nullptr;
            if (!label || label->text != c.text) {
                fail(c, "expected '" + c.path + "' to read \"" + c.text + "\", it reads \"" +
                            (label ? label->text : std::string("(no label)")) + "\"");
                return;
            }
            done = true;
            break;
        }
        }
        if (!done) return;
        ++next;
        started = false;
    }
}

PlayScriptRunner::PlayScriptRunner(Engine& engine, PlayScript script)
    : state_(std::make_unique<State>(engine, std::move(script))) {}

PlayScriptRunner::~PlayScriptRunner() = default;

void PlayScriptRunner::attach() {
    State* s = state_.get();
    s->engine.addFrameHook(platform::FramePhase::Input, [s](Engine&) {
        if (!s->failed) s->step();
    });
}

bool PlayScriptRunner::finished() const {
    return state_->failed || state_->next >= state_->script.commands.size();
}
bool PlayScriptRunner::failed() const {
    return state_->failed;
}
const std::string& PlayScriptRunner::failure() const {
    return state_->failure;
}

} // namespace nn::app
