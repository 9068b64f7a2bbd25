#pragma once

// Play scripts drive the player through the same controls a person uses: one command a line.
//
//   walk-to X Z [until PATH active|inactive]   steer there along the ground, or until the object
//                            shows or hides; fails after a timeout
//   look-at PATH | X Y Z     turn the view until it faces the object or point
//   press interact|examine|close|back
//   hold examine SECONDS
//   wait SECONDS
//   press-ui PATH            press the button at that path
//   expect PATH active|inactive|text "..."
//   expect task "..."        the task line, which the hint button reveals
//   expect stored KEY N      an integer in the game's store ("levelAt" ...)
//   wait-until PATH active|inactive SECONDS   wait for an object to show or hide, at most SECONDS
//   include FILE             the commands of another script, FILE beside this one (a night's script)
//   dismiss PATH             from here on, whenever the button at PATH shows (an advert's close button),
//                            press it once it can be pressed; the script and its clocks wait meanwhile
//   focus lost|back          the window (the phone's screen) loses or regains the focus
//   clock SECONDS            a jump in time: the night's countdown holds SECONDS from here on
//   wait-until-timeout       the countdown jumped to its last moment, then wait for the failure panel
//   expect attempt STATE     the night's attempt: starting, playing, in-cut, paused, suspended, closing,
//                            failed or won
//   expect clock running|stopped SECONDS   watch the countdown for SECONDS: it goes down, or stands
//
// Blank lines and lines starting with # are skipped.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/types.h"

namespace nn::platform {
class Engine;
}

namespace nn::app {

struct PlayCommand {
    enum class Kind {
        WalkTo,
        LookAtPath,
        LookAtPoint,
        Press,
        Hold,
        Wait,
        PressUi,
        ExpectActive,
        ExpectInactive,
        ExpectText,
        ExpectTask,
        ExpectStored,
        WaitUntilActive,
        WaitUntilInactive,
        Dismiss,
        Focus,
        Clock,
        WaitUntilTimeout,
        ExpectAttempt,
        ExpectClock
    };
    Kind kind = Kind::Wait;
    int line = 0;
    std::string file;   // the included script it comes from; empty for the script itself
    std::string source; // the line as written, for messages
    std::string text;   // path, action name or expected text
    std::string path;
    platform::Vec3 point{0};
    double seconds = 0;
    long long number = 0;
};

struct PlayScript {
    std::vector<PlayCommand> commands;
};

// Gives the text of an included script by the name the including line uses, or nothing and why.
using PlayScriptIncluder =
    std::function<std::optional<std::string>(const std::string& name, std::string* error)>;

// Parses a script; on failure returns nothing and a message with the line number (and the included
// script's name). Without an includer, include lines are refused. name is the script's own file name,
// so that an include that comes back to it is refused by its chain ("a.txt -> b.txt -> a.txt"). A script
// that grows past 100,000 lines with its includes is refused.
std::optional<PlayScript> parsePlayScript(const std::string& text, std::string* error,
                                          const PlayScriptIncluder& includer = {},
                                          const std::string& name = {});

// Runs a script one frame at a time: the game's frame steps it after the clock, before the world.
class PlayScriptRunner {
public:
    PlayScriptRunner(platform::Engine& engine, PlayScript script);
    ~PlayScriptRunner();
    // This frame's part of the script; nothing once it failed.
    void step();
    // The run stops at this run time: a wait or hold that would end later fails at once, by its line.
    void setRunLimit(double seconds);
    bool finished() const;
    bool failed() const;
    // "line N: what failed"
    const std::string& failure() const;
    // The step still going when the run stopped: "line N (wait 12)"; empty when there is none.
    std::string unfinishedStep() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace nn::app
