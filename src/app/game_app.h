#pragma once

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace nn::platform {
class Engine;
class Log;
class KeyValueStore;
class SceneLibrary;
class ModelLibrary;
} // namespace nn::platform

namespace nn::app {

struct ScheduledPress {
    std::string path;
    double atSeconds = 0;
};

struct AppOptions {
    std::string scene = "0";         // build position or scene name
    std::optional<int> level;        // GameManager.currentLevel before the first load
    std::optional<double> seconds;   // stop after this much run time
    std::optional<long long> frames; // or after this many frames
    double dt = 1.0 / 60.0;          // fixed frame delta
    std::filesystem::path dataDir;   // empty: the XDG folders
    std::filesystem::path scenesDir; // empty: the installed scene files
    std::string online;              // "", "yes" or "no"
    std::string adConsent;           // "", "yes" or "no": the advert question answered before play
    std::vector<ScheduledPress> presses;
    std::filesystem::path dumpState;
    std::filesystem::path playScript;   // drive the player with a play script
    bool trace = false;                 // print what changes on screen as it happens
    bool verbose = false;               // info lines on stderr too
    std::filesystem::path soundCapture; // headless: keep what the run would have played as a WAV file
};

// The window's part of a frame; a headless frame has none.
class FrameView {
public:
    virtual ~FrameView() = default;
    // The window's events; false once the window was asked to close.
    virtual bool poll() = 0;
    // The models of a newly loaded scene, before its first frame is drawn.
    virtual void prepareModels() = 0;
    virtual void draw() = 0;
    // The frame shown (or, for a screenshot, read back instead).
    virtual void present() = 0;
};

// The game put together: paths, log, store, settings, services, the class list, the scenes and the engine.
class GameApp {
public:
    explicit GameApp(AppOptions options);
    ~GameApp();
    GameApp(const GameApp&) = delete;
    GameApp& operator=(const GameApp&) = delete;

    // Sets everything up and loads the first scene; false with a message when that cannot be done.
    bool start(std::string* error);
    // Runs fixed frames until the options' limit or a quit; returns the frames run.
    long long runHeadless(std::ostream* trace = nullptr);
    // The whole frame, each part by name, in this order: the window's events; the engine's frame (the
    // clock; the adverts' time and notices; the --press presses and the play script; the world; the
    // trace; the frees and a scene load); the new scene's models; drawing; sound; the analytics flush;
    // presenting. One call a frame, returning, so a browser's main loop can call it too. False when
    // the window was asked to close (nothing else ran then).
    bool frame(double dt, FrameView* view = nullptr);
    // A headless frame of the options' fixed delta.
    void frame();
    // Plays the game's sounds on the sound device, after start(); without a device the game stays
    // silent and the log says so once. Headless runs never call it.
    void enableSound();
    // With a sound capture asked for: writes it (after the run); false with a message when it cannot.
    bool writeSoundCapture(std::string* error) const;
    // Run time: the simulated clock, which keeps going while the game is paused.
    double runTime() const;
    long long framesRun() const;

    // The first --press that could not happen as a player's press: "PATH@SECONDS: why"; empty otherwise.
    std::string pressFailure() const;
    // A play script that could not do a step: "line N: what failed"; empty otherwise.
    std::string playScriptFailure() const;
    bool playScriptDone() const;
    // The step a script was on when the run stopped: "line N (wait 12)"; empty when it had finished.
    std::string playScriptUnfinished() const;

    nlohmann::json state() const;
    bool writeState(const std::filesystem::path& file, std::string* error) const;
    std::string summary(double wallSeconds) const;

    platform::Engine& engine();
    platform::Log& log();
    platform::KeyValueStore& store();
    // The furniture models, after start().
    platform::ModelLibrary& models();
    const std::filesystem::path& dataDir() const;
    // Where rebuildable files go (made sounds, texture layers): the XDG cache folder, or a --data-dir's
    // "cache"; empty without a home folder. Safe to ask while start() runs on another thread.
    std::filesystem::path cacheDir() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Messages for the terminal, one a line: control characters inside each line escaped, so that no text from
// outside can start a line of its own or steer the terminal.
std::string printableLines(const std::string& text);

// SIGTERM, SIGINT and SIGHUP end the run as a Quit does, at the next frame, so that it ends cleanly
// (its analytics session too). The executable calls it once at start-up.
void catchStopSignals();

// Where the scene files are when no folder is given: next to the binary once installed, else the source tree.
std::filesystem::path defaultScenesDir();

} // namespace nn::app
