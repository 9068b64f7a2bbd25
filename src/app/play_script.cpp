/*
 * Parses a script of player commands into a flat list and plays that list against the engine, with
 * step meant to be called once a frame. Parsing checks the syntax and puts included scripts in
 * place of their include lines, so the runner meets only well-formed commands, each with the file
 * and line it came from. State holds the position in the list, the start time of the current
 * command and the failure. A command either finishes, which can let the next start in the same
 * frame, or returns and is looked at again next frame. Times are in the engine's real time, and
 * the first failure ends the script.
 */
#include "app/play_script.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>

#include "flow/game_manager.h"
#include "flow/level_attempt.h"
#include "platform/core/engine.h"
#include "platform/core/render_components.h"
#include "platform/core/ui.h"
#include "platform/physics/character.h"
#include "platform/services/key_value_store.h"
#include "platform/services/log.h"
#include "platform/ui/layout.h"

namespace nn::app {

using platform::Action;
using platform::Engine;
using platform::SceneObject;
using platform::Vec2;
using platform::Vec3;

namespace {

// Run time a wait-until-timeout allows the failure panel once the clock has jumped.
constexpr double kTimeoutWait = 5;

// The parser refuses names that give no value here, and the runner dereferences the result on the
// strength of that. Both must go through this one table.
std::optional<Action> actionNamed(const std::string& s) {
    if (s == "interact") return Action::Interact;
    if (s == "examine") return Action::Examine;
    if (s == "close") return Action::Close;
    if (s == "back") return Action::Back;
    return std::nullopt;
}

// A coordinate or a duration: finite, and within what a float holds.
bool number(std::istream& in, double& out) {
    // 1e39 fits a double but not a float, so it is refused before the casts to float. NaN fails as
    // well, because its comparison is false.
    return static_cast<bool>(in >> out) && std::abs(out) <= std::numeric_limits<float>::max();
}

// The carriage return is stripped only at the end, where files with Windows line ends leave one.
std::string trim(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    std::size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Needs a quote at both ends; a lone one stays. Since callers trim first, quotes are the way to
// keep outer blanks: "Wait " in quotes keeps its last one.
std::string unquote(const std::string& s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
    return s;
}

using AttemptState = game::LevelAttempt::State;
// Both the lookup and the list in the usage message come from this table, so a state left out of
// it cannot be named by expect attempt.
constexpr AttemptState kAttemptStates[] = {
    AttemptState::Starting,  AttemptState::Playing, AttemptState::InCut,  AttemptState::Paused,
    AttemptState::Suspended, AttemptState::Closing, AttemptState::Failed, AttemptState::Won};

std::optional<AttemptState> attemptState(const std::string& name) {
    for (AttemptState s : kAttemptStates)
        if (name == game::LevelAttempt::name(s)) return s;
    return std::nullopt;
}

std::string attemptStates() {
    std::string all;
    for (AttemptState s : kAttemptStates)
        all += (all.empty() ? "" : ", ") + std::string(game::LevelAttempt::name(s));
    return all;
}

// Gives the short way round: facing 170 and wanting -170 is a difference of -340, which becomes a
// turn of 20.
float wrapDegrees(float d) {
    while (d > 180)
        d -= 360;
    while (d < -180)
        d += 360;
    return d;
}

} // namespace

namespace {

// A script includes others, which may include more: bounds on how deep and how long that grows, so that
// scripts including each other many times over are refused before they fill the memory.
constexpr int kDeepestInclude = 4;
constexpr std::size_t kLongestExpansion = 100000;    // lines, counting every included line
constexpr std::size_t kLargestExpansion = 16u << 20; // bytes read, counting every included script

std::string where(const std::string& file, int line) {
    return (file.empty() ? "" : file + " ") + "line " + std::to_string(line);
}

// One object is passed by reference through the whole recursion, so lines and bytes are totals
// over all includes. The chain shrinks again after each include: a script may be included twice in
// a row, but not inside itself.
struct Expansion {
    const PlayScriptIncluder& includer;
    std::vector<std::string> chain; // the scripts being read, outermost first
    std::size_t lines = 0;
    std::size_t bytes = 0;
};

// Compares names by spelling alone: "./b.txt" and "a/../b.txt" both become "b.txt". The disk is
// not asked, so two links to one file count as different scripts.
std::string sameName(const std::string& name) {
    return std::filesystem::path(name).lexically_normal().string();
}

// Calls itself for each include and returns the commands in the order they will be played. The
// first bad line ends the whole parse, at whatever depth it stands.
std::optional<PlayScript> parseLines(const std::string& text, std::string* error, Expansion& expansion,
                                     const std::string& file) {
    PlayScript script;
    const PlayScriptIncluder& includer = expansion.includer;
    // The outermost script has depth 0. Includes are accepted at depths 0 to 3 and refused at 4,
    // so at most five scripts are open at once.
    const int depth = static_cast<int>(expansion.chain.size()) - 1;
    std::istringstream lines(text);
    std::string line;
    // A local called number would hide the function number() that the branches below call.
    int number_ = 0;
    // Reads the line counter by reference, so the message names the line being parsed at the time.
    // The nullopt it returns becomes the result of parseLines.
    auto fail = [&](const std::string& why) {
        if (error) *error = where(file, number_) + ": " + why;
        return std::nullopt;
    };
    while (std::getline(lines, line)) {
        ++number_;
        // Counted before blank lines and comments are skipped, so those use up the limit too.
        if (++expansion.lines > kLongestExpansion)
            return fail("the script and its includes grow past " + std::to_string(kLongestExpansion) +
                        " lines");
        std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        std::istringstream in(line.substr(first));
        std::string word;
        in >> word;
        PlayCommand c;
        c.line = number_;
        if (word == "walk-to") {
            double x, z;
            if (!number(in, x) || !number(in, z))
                return fail("walk-to takes X Z [until PATH active|inactive]");
            c.kind = PlayCommand::Kind::WalkTo;
            c.point = Vec3(static_cast<float>(x), 0, static_cast<float>(z));
            std::string rest;
            std::getline(in, rest);
            rest = trim(rest);
            if (!rest.empty()) {
                // Stops early once the object shows (or hides): a step that takes the controls away.
                std::size_t blank = rest.find_last_of(' ');
                // The last word is the state, so the path may hold blanks. In "until Room/Door
                // active" the last blank is at 15 and the path is the 9 characters from 6 on.
                // "until active" has its last blank at 5 and is refused for lack of a path.
                std::string what = blank == std::string::npos ? "" : rest.substr(blank + 1);
                if (rest.rfind("until ", 0) != 0 || (what != "active" && what != "inactive") || blank <= 6)
                    return fail("walk-to takes X Z [until PATH active|inactive]");
                c.path = trim(rest.substr(6, blank - 6));
                c.text = what;
            }
        } else if (word == "look-at") {
            std::string rest;
            std::getline(in, rest);
            // The numbers are read from a stream of their own, so that when they do not parse,
            // rest is still whole and can serve as a path. Three leading numbers therefore make it
            // a point.
            std::istringstream nums(rest);
            double x, y, z;
            if (number(nums, x) && number(nums, y) && number(nums, z)) {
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
        } else if (word == "include") {
            std::string name;
            in >> std::ws;
            std::getline(in, name);
            name = trim(name);
            if (name.empty()) return fail("include takes FILE");
            // An empty includer means the caller has nothing to read other scripts with, so the
            // line is refused before the function is called.
            if (!includer) return fail("include needs a script read from a file");
            // The whole chain is searched and not just the direct parent: with a including b and b
            // including a, the second a is caught before it is read.
            if (std::any_of(expansion.chain.begin(), expansion.chain.end(),
                            [&](const std::string& s) { return sameName(s) == sameName(name); })) {
                std::string cycle;
                for (const std::string& s : expansion.chain)
                    cycle += (s.empty() ? std::string("the script") : s) + " -> ";
                return fail("include goes round in a circle: " + cycle + name);
            }
            if (depth >= kDeepestInclude)
                return fail("includes nest deeper than " + std::to_string(kDeepestInclude));
            std::string why;
            std::optional<std::string> included = includer(name, &why);
            if (!included) return fail("cannot include '" + name + "': " + why);
            // Adds the size of each included script, repeated ones again each time. The outermost
            // text is not counted.
            expansion.bytes += included->size();
            if (expansion.bytes > kLargestExpansion)
                return fail("the script and its includes grow past " +
                            std::to_string(kLargestExpansion >> 20) + " MB");
            // The name is on the chain only while its own lines are parsed; left there, it would
            // make a later include of the same script look like a circle.
            expansion.chain.push_back(name);
            std::optional<PlayScript> inner = parseLines(*included, &why, expansion, name);
            expansion.chain.pop_back();
            if (!inner) {
                // The inner message already names its file and line. Going through fail would put
                // the line of the include in front of it.
                if (error) *error = why;
                return std::nullopt;
            }
            // The included commands take the place of the include line, so the runner needs no
            // notion of includes. The continue keeps the empty command c out of the list.
            for (PlayCommand& ic : inner->commands)
                script.commands.push_back(std::move(ic));
            continue;
        } else if (word == "dismiss") {
            in >> std::ws;
            std::getline(in, c.path);
            c.path = trim(c.path);
            if (c.path.empty()) return fail("dismiss takes PATH");
            c.kind = PlayCommand::Kind::Dismiss;
        } else if (word == "focus") {
            std::string what;
            in >> what;
            if (what != "lost" && what != "back") return fail("focus takes lost or back");
            c.kind = PlayCommand::Kind::Focus;
            // Stored as 1 for back and 0 for lost, which the runner turns into a bool again.
            c.number = what == "back";
        } else if (word == "clock") {
            double s;
            if (!number(in, s) || s < 0) return fail("clock takes SECONDS");
            c.kind = PlayCommand::Kind::Clock;
            c.seconds = s;
        } else if (word == "wait-until-timeout") {
            c.kind = PlayCommand::Kind::WaitUntilTimeout;
        } else if (word == "wait-until") {
            const char* usage = "wait-until takes PATH active|inactive SECONDS";
            std::string rest;
            std::getline(in, rest);
            rest = trim(rest);
            // The path may hold blanks: the state and the timeout are the last two words.
            std::size_t last = rest.find_last_of(' ');
            // For "Panel/Night 1 active 20" this finds the blank before "active", leaving
            // "Panel/Night 1" as the path. The test for 0 keeps last - 1 from wrapping round.
            std::size_t state =
                last == std::string::npos || last == 0 ? std::string::npos : rest.find_last_of(' ', last - 1);
            if (state == std::string::npos) return fail(usage);
            std::istringstream tail(rest.substr(state));
            std::string what;
            double s = 0;
            if (!(tail >> what >> s) || s < 0 || (what != "active" && what != "inactive")) return fail(usage);
            c.path = trim(rest.substr(0, state));
            if (c.path.empty()) return fail(usage);
            c.kind =
                what == "active" ? PlayCommand::Kind::WaitUntilActive : PlayCommand::Kind::WaitUntilInactive;
            c.seconds = s;
        } else if (word == "expect") {
            const char* usage =
                "expect takes PATH active|inactive|text \"...\", task \"...\", stored KEY N or attempt STATE";
            std::string rest;
            std::getline(in, rest);
            rest = trim(rest);
            // The keyword forms are tried before the path forms, so an object whose path starts
            // with "clock ", "attempt ", "task " or "stored " cannot be named by expect.
            if (rest.rfind("clock ", 0) == 0) {
                std::istringstream words(rest.substr(6));
                std::string how;
                double s = 0;
                if (!(words >> how >> s) || s < 0 || (how != "running" && how != "stopped"))
                    return fail("expect clock takes running|stopped SECONDS");
                c.kind = PlayCommand::Kind::ExpectClock;
                c.number = how == "running";
                c.seconds = s;
            } else if (rest.rfind("attempt ", 0) == 0) {
                c.kind = PlayCommand::Kind::ExpectAttempt;
                c.text = trim(rest.substr(8));
                // Checked while parsing, so a misspelt state is refused with the list of valid
                // ones before the script begins.
                if (!attemptState(c.text)) return fail("expect attempt takes " + attemptStates());
            } else if (rest.rfind("task ", 0) == 0) {
                c.kind = PlayCommand::Kind::ExpectTask;
                c.text = unquote(trim(rest.substr(5)));
            } else if (rest.rfind("stored ", 0) == 0) {
                std::istringstream kv(rest.substr(7));
                if (!(kv >> c.path >> c.number)) return fail("expect stored takes KEY N");
                c.kind = PlayCommand::Kind::ExpectStored;
            } else if (std::size_t t = rest.find(" text "); t != std::string::npos) {
                // Paths may hold blanks: the keyword after the path ends it.
                c.kind = PlayCommand::Kind::ExpectText;
                // The first " text " ends the path, and 6 is its length with both blanks. Hud/Line
                // text "Sit down" gives the path Hud/Line and the text Sit down; a later " text "
                // stays part of the expected text.
                c.path = trim(rest.substr(0, t));
                c.text = unquote(trim(rest.substr(t + 6)));
            } else {
                std::size_t blank = rest.find_last_of(' ');
                std::string what = blank == std::string::npos ? "" : rest.substr(blank + 1);
                if (what == "active")
                    c.kind = PlayCommand::Kind::ExpectActive;
                else if (what == "inactive")
                    c.kind = PlayCommand::Kind::ExpectInactive;
                else
                    return fail(usage);
                c.path = trim(rest.substr(0, blank));
            }
            // Tasks, attempts and clocks carry no path; the other forms are useless without one.
            if (c.path.empty() && c.kind != PlayCommand::Kind::ExpectTask &&
                c.kind != PlayCommand::Kind::ExpectAttempt && c.kind != PlayCommand::Kind::ExpectClock)
                return fail(usage);
        } else {
            return fail("unknown command '" + word + "'");
        }
        // File, line and source travel with the command, so a failure during play can point at the
        // script it was written in even after includes are merged.
        c.file = file;
        c.source = trim(line);
        script.commands.push_back(std::move(c));
    }
    return script;
}

} // namespace

std::optional<PlayScript> parsePlayScript(const std::string& text, std::string* error,
                                          const PlayScriptIncluder& includer, const std::string& name) {
    // The name goes only into the chain, where it lets an include of the outermost script itself
    // be seen as a circle. The empty string passed next is what messages use as its file name.
    Expansion expansion{includer, {name}, 0};
    return parseLines(text, error, expansion, "");
}

struct PlayScriptRunner::State {
    State(Engine& e, PlayScript s) : engine(e), script(std::move(s)) {}

    Engine& engine;
    PlayScript script;
    // Index of the current command. It equals the size of the list once the script has run to its
    // end.
    std::size_t next = 0;
    // False until the current command has had its start time taken; whoever moves next on must
    // reset it.
    bool started = false;
    double stepStart = 0;
    bool failed = false;
    std::string failure;
    // Buttons pressed whenever they show, and since when the script has been waiting on one.
    std::vector<std::string> dismissed;
    bool holding = false;
    double holdStart = 0;
    // The countdown when an expect clock began watching it.
    float clockAtStart = 0;
    bool focusSent = false;
    bool clockWatched = false, clockRead = false;
    // The latest run time a wait or hold may end at; a negative value means no limit.
    double runLimit = -1; // none

    // The failure is kept as it is from here on, because PlayScriptRunner::step does nothing once
    // failed is set.
    void fail(const PlayCommand& c, const std::string& why) {
        failed = true;
        failure = where(c.file, c.line) + ": " + why;
        engine.log().error("play script " + failure);
    }
    SceneObject* player() const { return engine.findWithTag("Player"); }
    platform::FirstPersonController* controller() const {
        SceneObject* p = player();
        return p ? p->get<platform::FirstPersonController>() : nullptr;
    }
    // Searches the player and everything below it for a camera. Without one the player itself
    // stands in, so the result is null only when there is no player.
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
        // With no player this returns false and sends no input, so the look-at commands end in
        // their own time limit.
        SceneObject* e = eye();
        auto* fpc = controller();
        if (!e) return false;
        Vec3 to = point - e->position();
        float flat = std::sqrt(to.x * to.x + to.z * to.z);
        Vec3 forward = e->rotation() * Vec3(0, 0, 1);
        // Yaw is measured from +Z toward +X: looking along +X gives 90 degrees.
        float yaw = glm::degrees(std::atan2(forward.x, forward.z));
        float pitch =
            glm::degrees(std::atan2(forward.y, std::sqrt(forward.x * forward.x + forward.z * forward.z)));
        float wantYaw = glm::degrees(std::atan2(to.x, to.z));
        float wantPitch = glm::degrees(std::atan2(to.y, flat));
        float dYaw = wrapDegrees(wantYaw - yaw);
        // Pitch needs no wrapping, since both angles lie between -90 and 90.
        float dPitch = pitchToo ? wantPitch - pitch : 0;
        Vec2 sens = fpc ? Vec2(fpc->lookSensitivityX, fpc->lookSensitivityY) : Vec2(1, 1);
        // Half the error every 60th of a second, at most 1200 degrees a second: quick, it settles without
        // overshooting, and it turns alike at any frame rate.
        const float dt = engine.time().unscaledDeltaTime;
        // At 60 frames a second the share is 0.5; at 30 it is 0.75, the same as two halvings in a
        // row.
        const float share = 1.0f - std::exp(-dt * 60.0f * std::log(2.0f));
        const float most = 1200.0f * dt;
        // For an error of 90 degrees at 60 frames a second, half would be 45 and the cap makes it
        // 20. Dividing by the sensitivity turns degrees into look input, and the floor of 1e-3
        // keeps a sensitivity of zero from dividing by zero.
        float lx = std::clamp(dYaw * share, -most, most) / std::max(sens.x, 1e-3f);
        float ly = std::clamp(dPitch * share, -most, most) / std::max(sens.y, 1e-3f);
        engine.input().addLook(Vec2(lx, ly));
        // Judged by the errors measured above, before the input just added, so the last small turn
        // is still sent in the frame that reports success.
        return std::abs(dYaw) < 1.0f && std::abs(dPitch) < 1.0f;
    }
    // Only look-at by path has this second lookup; the waits, the expects and walk-to use
    // findByPath alone.
    SceneObject* find(const std::string& path) const {
        SceneObject* o = engine.findByPath(path);
        return o ? o : engine.find(path);
    }
    bool dismissing();
    void step();
};

// Returns true while one of the listed buttons is showing, which holds up the whole script. It
// deals with the first such button in the list and leaves the others for later frames.
bool PlayScriptRunner::State::dismissing() {
    double now = engine.time().realTime;
    for (const std::string& path : dismissed) {
        SceneObject* o = engine.findByPath(path);
        if (!o || !o->activeInHierarchy()) continue;
        if (!holding) {
            holding = true;
            holdStart = now;
        }
        // Pressed as soon as a player could press it: usable, and nothing over it.
        auto* button = o->get<platform::Button>();
        // No reason is asked for, since a press that does not succeed here is no script failure:
        // the button still shows next frame and is tried again.
        if (button && button->canPress()) platform::pressAsPlayer(engine, path, nullptr);
        return true;
    }
    if (holding) {
        // The time spent waiting on the button counts for no command.
        holding = false;
        // A wait of 5 that began at 10 and was held up from 12 to 14 gets its start moved to 12.
        // It has then used 2 seconds and ends at 17.
        stepStart += now - holdStart;
    }
    return false;
}

void PlayScriptRunner::State::step() {
    // Cleared at each step, so walking stops unless walk-to asks for it again in the same frame,
    // and the player stands still while a button holds the script up.
    engine.input().setMove(Vec2(0, 0));
    if (dismissing()) return;
    // Commands that finish at once, such as the expects, run one after another in a single frame.
    while (!failed && next < script.commands.size()) {
        const PlayCommand& c = script.commands[next];
        double now = engine.time().realTime;
        if (!started) {
            started = true;
            stepStart = now;
        }
        double elapsed = now - stepStart;
        bool done = false;
        // Fails as soon as the command is looked at instead of letting the run end in the middle:
        // with a limit of 900, a wait of 100 begun at 850 would end at 950. The tiny margin
        // forgives rounding in the sum.
        if ((c.kind == PlayCommand::Kind::Wait || c.kind == PlayCommand::Kind::Hold) && runLimit >= 0 &&
            stepStart + c.seconds > runLimit + 1e-9) {
            std::ostringstream why;
            why << c.source << ": would end at " << stepStart + c.seconds << " s, past the run's limit of "
                << runLimit << " s";
            fail(c, why.str());
            return;
        }
        switch (c.kind) {
        case PlayCommand::Kind::WalkTo: {
            SceneObject* p = player();
            if (!p) {
                fail(c, "there is no player");
                return;
            }
            Vec3 pos = p->position();
            // Height is left out, so a goal on another floor counts as reached when the player is
            // above or below it.
            Vec3 to(c.point.x - pos.x, 0, c.point.z - pos.z);
            float distance = glm::length(to);
            bool stopped = false;
            if (!c.path.empty()) {
                SceneObject* o = engine.findByPath(c.path);
                // A missing object counts as neither active nor inactive, so the walk goes on.
                stopped = o && o->activeInHierarchy() == (c.text == "active");
            }
            if (distance < 0.25f || stopped) {
                done = true;
                break;
            }
            // Both limits must be passed. With 5 units left 30 seconds decide, with 20 left it is
            // 50. The distance is the one still to go, so the allowance shrinks as the player gets
            // nearer.
            if (elapsed > 10.0 + distance * 2.0 && elapsed > 30.0) {
                fail(c, "walk-to did not reach (" + std::to_string(c.point.x) + ", " +
                            std::to_string(c.point.z) + "); stopped at (" + std::to_string(pos.x) + ", " +
                            std::to_string(pos.z) + ")");
                return;
            }
            // Aims at the goal at eye height and leaves the pitch alone.
            steerLook(Vec3(c.point.x, eye() ? eye()->position().y : pos.y, c.point.z), false);
            SceneObject* e = eye();
            Vec3 forward = (e ? e->rotation() : p->rotation()) * Vec3(0, 0, 1);
            // The angle is taken on the floor plane. Rounding can push the dot product of two unit
            // vectors just past 1, where acos gives NaN, so it is clamped first.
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
                // Read again each frame, so a moving object is followed.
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
            // Released in the frame the time is up, before the next command runs. Without this the
            // action would stay held for the rest of the script.
            engine.input().setHeld(*actionNamed(c.text), false);
            done = true;
            break;
        case PlayCommand::Kind::Wait:
            // Frame times that should add up to 1 may reach only 0.9999999999; the margin keeps
            // that from costing one more frame.
            if (elapsed + 1e-9 < c.seconds) return;
            done = true;
            break;
        case PlayCommand::Kind::PressUi:
            // One try only: a button that appears later needs a wait-until in front of this
            // command.
            if (std::string why; !platform::pressAsPlayer(engine, c.path, &why)) {
                fail(c, "cannot press '" + c.path + "': " + why);
                return;
            }
            done = true;
            break;
        case PlayCommand::Kind::ExpectActive:
        case PlayCommand::Kind::ExpectInactive: {
            SceneObject* o = engine.findByPath(c.path);
            bool want = c.kind == PlayCommand::Kind::ExpectActive;
            // A missing object fails both forms, so expecting "inactive" also demands that the
            // object exists.
            if (!o || o->activeInHierarchy() != want) {
                fail(c, "expected '" + c.path + "' to be " + (want ? "active" : "inactive"));
                return;
            }
            done = true;
            break;
        }
        case PlayCommand::Kind::Dismiss:
            // Stays on the list for the rest of the script. It first acts at the next step, since
            // dismissing has already run in this one.
            dismissed.push_back(c.path);
            done = true;
            break;
        case PlayCommand::Kind::WaitUntilActive:
        case PlayCommand::Kind::WaitUntilInactive: {
            SceneObject* o = engine.findByPath(c.path);
            bool want = c.kind == PlayCommand::Kind::WaitUntilActive;
            // Looked at before the time limit, so a change seen in the very frame the limit passes
            // still counts.
            if (o && o->activeInHierarchy() == want) {
                done = true;
                break;
            }
            if (elapsed > c.seconds) {
                fail(c, "waited " + std::to_string(c.seconds) + " s for '" + c.path + "' to be " +
                            (want ? "active" : "inactive") + (o ? "" : " (there is no such object)"));
                return;
            }
            return;
        }
        case PlayCommand::Kind::Focus:
            // As a window's focus event, it counts from the next frame on: this one's clock has run.
            if (!focusSent) {
                game::setApplicationFocus(engine, c.number != 0);
                focusSent = true;
                return;
            }
            // Reset so that the next focus command sends its own event.
            focusSent = false;
            done = true;
            break;
        case PlayCommand::Kind::Clock:
        case PlayCommand::Kind::WaitUntilTimeout: {
            game::GameManager* gm = game::GameManager::instance;
            if (!gm) {
                fail(c, "there is no night's countdown here");
                return;
            }
            if (c.kind == PlayCommand::Kind::Clock) {
                gm->timestart = static_cast<float>(c.seconds);
                done = true;
                break;
            }
            if (gm->FailLevel && gm->FailLevel->activeInHierarchy()) {
                done = true;
                break;
            }
            // The jump once, at the start of the wait: the frames after it play out the last moment.
            if (elapsed == 0) gm->timestart = std::min(gm->timestart, 0.01f);
            if (elapsed > kTimeoutWait) {
                fail(c, "the countdown did not run out (the night is " +
                            std::string(game::LevelAttempt::name(gm->attempt().state())) + ")");
                return;
            }
            return;
        }
        case PlayCommand::Kind::ExpectClock: {
            game::GameManager* gm = game::GameManager::instance;
            if (!gm) {
                fail(c, "there is no night's countdown here");
                return;
            }
            const bool running = c.number != 0;
            // Watched from the next frame on: a press in this frame's input counts from the next one too.
            if (!clockWatched) {
                clockWatched = true;
                return;
            }
            if (!clockRead) {
                clockRead = true;
                clockAtStart = gm->timestart;
                // The seconds count from this reading, not from the frame in which the command was
                // first met.
                stepStart = now;
                return;
            }
            // A stopped clock fails at the first change in either direction, while a running one
            // is judged only once the time is up.
            if (!running && gm->timestart != clockAtStart) {
                fail(c, "expected the countdown to stand at " + std::to_string(clockAtStart) +
                            ", it went to " + std::to_string(gm->timestart));
                return;
            }
            if (elapsed + 1e-9 < c.seconds) return;
            if (running && !(gm->timestart < clockAtStart)) {
                fail(c, "expected the countdown to run, it stood at " + std::to_string(gm->timestart) +
                            " for " + std::to_string(c.seconds) + " s");
                return;
            }
            // Both marks are shared by all expect clock commands, so the next one must find them
            // cleared to take its own reading.
            clockWatched = clockRead = false;
            done = true;
            break;
        }
        case PlayCommand::Kind::ExpectAttempt: {
            game::GameManager* gm = game::GameManager::instance;
            // Without a game manager the placeholder text is compared instead, so the command
            // fails with a message that says so.
            std::string state = gm ? game::LevelAttempt::name(gm->attempt().state()) : "(no night)";
            if (state != c.text) {
                fail(c, "expected the night to be " + c.text + ", it is " + state);
                return;
            }
            done = true;
            break;
        }
        case PlayCommand::Kind::ExpectTask: {
            game::GameManager* gm = game::GameManager::instance;
            if (!gm || !gm->Level4Text) {
                fail(c, "there is no task line");
                return;
            }
            // The task is read from Level4Text whatever the night, and must match to the letter.
            if (gm->Level4Text->text != c.text) {
                fail(c, "expected the task \"" + c.text + "\", it is \"" + gm->Level4Text->text + "\"");
                return;
            }
            done = true;
            break;
        }
        case PlayCommand::Kind::ExpectStored: {
            long long value = engine.services().store.getInt(c.path);
            if (value != c.number) {
                fail(c, "expected " + c.path + " to hold " + std::to_string(c.number) + ", it holds " +
                            std::to_string(value));
                return;
            }
            done = true;
            break;
        }
        case PlayCommand::Kind::ExpectText: {
            SceneObject* o = engine.findByPath(c.path);
            // A missing object and one without a label end the same way, reported as "(no label)".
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
        // Clearing started makes the next command take its own start time when the loop comes
        // round, still in this frame.
        ++next;
        started = false;
    }
}

PlayScriptRunner::PlayScriptRunner(Engine& engine, PlayScript script)
    : state_(std::make_unique<State>(engine, std::move(script))) {}

PlayScriptRunner::~PlayScriptRunner() = default;

void PlayScriptRunner::step() {
    if (!state_->failed) state_->step();
}

// Affects only wait and hold, which compare their end with it; other commands go by their own
// limits.
void PlayScriptRunner::setRunLimit(double seconds) {
    state_->runLimit = seconds;
}

// Empty when the script has failed, since failure() names the line in that case, and empty when no
// command is left.
std::string PlayScriptRunner::unfinishedStep() const {
    const State& s = *state_;
    if (s.failed || s.next >= s.script.commands.size()) return {};
    const PlayCommand& c = s.script.commands[s.next];
    return where(c.file, c.line) + " (" + c.source + ")";
}

// True after a failure as well, so a caller must ask failed() to tell the two endings apart.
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
