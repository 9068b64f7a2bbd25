/*
 * Turns the command line into an AppOptions and a WindowedOptions, then passes them to a headless
 * run, a window or the browser loop, or writes the credits and leaves. CLI11 checks option values
 * while it parses; the PATH@SECONDS presses are split afterwards, still before the game starts.
 * The window path is given a callback that plays headless when there is no window, so both ways
 * end in runHeadless and share its exit codes. Those are 0 for success, 1 for an error, 2 for a
 * malformed --press, and 3 for a press or play script that failed.
 */
#include <charconv>
#include <chrono>
#include <cmath>
#include <exception>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>

#include <CLI/CLI.hpp>

#include "app/credits.h"
#include "app/game_app.h"
#include "app/scene_models.h"
#include "app/windowed.h"
#include "platform/assets/model_library.h"
#include "platform/services/log.h"
#ifdef __EMSCRIPTEN__
#include "web/browser_loop.h"
#endif

namespace {

using nn::platform::escapeControls;

// NaN passes every range check (each comparison is false) and infinity passes "not negative": a number
// from the command line must be finite first.
CLI::Validator finiteIn(double lowest, double highest) {
    // CLI11 takes an empty string from a validator as accepted and other text as the error to
    // show. The bounds are captured by value because the validator is used after this call has
    // returned.
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            double value = 0;
            std::size_t used = 0;
            try {
                // stod stops at the first character it cannot read, so "10s" gives 10 with used at
                // 2 while the text has 3 characters. Comparing the two lengths below refuses it.
                value = std::stod(text, &used);
            } catch (const std::exception&) {
                // stod throws on text without a number and on one too large for a double. Zero
                // characters used sends both to the same message.
                used = 0;
            }
            if (used == 0 || used != text.size() || !std::isfinite(value))
                return "'" + escapeControls(text) + "' is not a finite number";
            // Both bounds belong to the range: with 0.0001 to 1.0, a value of exactly 1 passes.
            if (value < lowest || value > highest) {
                std::ostringstream range;
                range << "'" << text << "' is outside " << lowest << " to " << highest;
                return range.str();
            }
            return {};
        },
        "FINITE");
}

// A count: digits only, within range (a number too large for the count is refused, not cut down).
CLI::Validator wholeNumberIn(long long lowest, long long highest) {
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            long long value = 0;
            // from_chars skips no blanks and reports overflow in ec. The end pointer shows where
            // it stopped, so "12x" is refused for its x; a minus sign is read, and "-5" then fails
            // the lower bound of 0.
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (ec != std::errc() || end != text.data() + text.size() || value < lowest || value > highest)
                return "'" + escapeControls(text) + "' is not a whole number from " + std::to_string(lowest) +
                       " to " + std::to_string(highest);
            return {};
        },
        "COUNT");
}

const CLI::Validator finiteNonNegative = finiteIn(0, std::numeric_limits<double>::max());

bool parsePress(const std::string& text, nn::app::ScheduledPress& out) {
    std::size_t at = text.rfind('@');
    // An @ in first place leaves no path, and one in last place leaves no seconds.
    if (at == std::string::npos || at == 0 || at + 1 >= text.size()) return false;
    try {
        std::size_t used = 0;
        double seconds = std::stod(text.substr(at + 1), &used);
        // The count is compared with the length after the @: "Menu@2s" has 2 characters there and
        // stod uses 1, so it is refused.
        if (used != text.size() - at - 1 || !std::isfinite(seconds) || seconds < 0) return false;
        out.path = text.substr(0, at);
        out.atSeconds = seconds;
        return true;
    } catch (...) {
        return false;
    }
}

// The state and the sound are written before the press and script failures are looked at, so a run
// that ends with code 3 still leaves those files to study.
int runHeadless(const nn::app::AppOptions& o) {
    // Taken before the app is built, so start-up counts in the wall time; writing the files at the
    // end does not.
    auto wallStart = std::chrono::steady_clock::now();
    nn::app::GameApp app(o);
    std::string error;
    if (!app.start(&error)) {
        std::cerr << "ninenights: " << nn::app::printableLines(error) << "\n";
        return 1;
    }
    app.runHeadless(o.trace ? &std::cout : nullptr);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    if (!o.dumpState.empty() && !app.writeState(o.dumpState, &error)) {
        std::cerr << "ninenights: " << escapeControls(error) << "\n";
        return 1;
    }
    if (!app.writeSoundCapture(&error)) {
        std::cerr << "ninenights: " << escapeControls(error) << "\n";
        return 1;
    }
    std::cout << app.summary(wall) << "\n";
    // Checked before the script: when both have failed, only the press is reported.
    if (std::string failed = app.pressFailure(); !failed.empty()) {
        std::cerr << "ninenights: --press " << escapeControls(failed) << "\n";
        return 3;
    }
    // A failed script also counts as finished in PlayScriptRunner, so failure needs its own test
    // ahead of the one for being done.
    if (std::string failed = app.playScriptFailure(); !failed.empty()) {
        std::cerr << "ninenights: play script " << escapeControls(o.playScript.string() + ", " + failed)
                  << "\n";
        return 3;
    }
    // Here nothing has failed, but the run ended with commands left, as can happen when --seconds
    // is shorter than the script.
    if (!app.playScriptDone()) {
        std::ostringstream limit;
        limit << app.runTime();
        std::cerr << "ninenights: play script "
                  << escapeControls(o.playScript.string() + ", " + app.playScriptUnfinished() +
                                    ": did not finish in time (the run stopped at " + limit.str() + " s)")
                  << "\n";
        return 3;
    }
    return 0;
}

int run(int argc, char** argv) {
    CLI::App cli{"Nine Nights: look after the baby through nine nights in a dark house."};
    cli.set_version_flag("--version", std::string("ninenights ") + NINENIGHTS_VERSION);

    nn::app::AppOptions o;
    bool headless = false;
    // Minus one stands for "not given". No accepted value can equal it, since level is checked to
    // be 0 to 8 and the other two must not be negative.
    int level = -1;
    double seconds = -1;
    long long frames = -1;
    std::vector<std::string> presses;
    std::string dataDir, scenesDir, dump;
    nn::app::WindowedOptions w;
    std::string screenshot;
    bool windowed = false, fullscreen = false;

    cli.add_flag("--headless", headless,
                 "Run without a window or audio device, at a fixed frame delta, as fast as possible");
    cli.add_option("--scene", o.scene,
                   "Scene to start in, by name or build position (default 0, the main menu)");
    cli.add_option("--level", level,
                   "Level index 0-8 to play (sets GameManager.currentLevel before the first load)")
        ->check(CLI::Range(0, 8));
    auto* secondsOpt =
        cli.add_option("--seconds", seconds,
                       "Stop after this many seconds of run time, which keeps going while the game is paused "
                       "(default 10 with --headless; a window stays open until it is closed)")
            ->check(finiteNonNegative);
    // Giving both bounds is refused while parsing, so a run is stopped by one or the other. The
    // pointer to the --seconds option was kept for this.
    cli.add_option("--frames", frames, "Stop after this many frames")
        ->check(wholeNumberIn(0, std::numeric_limits<long long>::max()))
        ->excludes(secondsOpt);
    cli.add_option(
           "--dt", o.dt,
           "Fixed frame delta in seconds with --headless (default 1/60); a window times frames by the clock")
        ->check(finiteIn(0.0001, 1.0));
    cli.add_option("--data-dir", dataDir,
                   "Keep everything of this run (store, settings, analytics, log) in DIR");
    cli.add_option("--scenes", scenesDir, "Load the scene files from DIR");
    cli.add_option("--online", o.online, "Whether the device counts as online")
        ->check(CLI::IsMember({"yes", "no"}));
    cli.add_option("--ad-consent", o.adConsent,
                   "Answer the advert question before the first scene, as the player would: yes allows "
                   "personalised adverts, no does not")
        ->check(CLI::IsMember({"yes", "no"}));
    // Collected as plain text here; parsePress splits each one after parsing, which is why a bad
    // one exits with 2 and not with a CLI11 code.
    cli.add_option("--press", presses, "Press the UI button at PATH at SECONDS of run time (repeatable)")
        ->type_name("PATH@SECONDS");
    cli.add_option("--dump-state", dump,
                   "At exit, write the scene, the store and the clocks as JSON to FILE");
    std::string capture;
    cli.add_option("--capture-sound", capture,
                   "With --headless, write what the run would have played to FILE at exit (WAV, mono, "
                   "22,050 Hz), mixed as the sound device mixes it");
    std::string playScript;
    cli.add_option(
        "--play-script", playScript,
        "Drive the player with the commands in FILE (walk-to, look-at, press, hold, wait, press-ui, "
        "expect); a step that fails stops the run with its line number and exit code 3");
    cli.add_flag("--trace", o.trace, "Print on-screen texts as they change");
    cli.add_flag("--verbose", o.verbose, "Print info lines of the log too");
    auto* shotOpt = cli.add_option("--screenshot", screenshot,
                                   "Write the window to FILE as a PNG at --screenshot-at, then exit")
                        ->type_name("FILE");
    // Tied to --screenshot: given without it, this option is a parse error.
    cli.add_option("--screenshot-at", w.screenshotAt, "Run time in seconds of the screenshot (default 1)")
        ->check(finiteNonNegative)
        ->needs(shotOpt);
    cli.add_flag("--no-interface", w.noInterface,
                 "Draw the 3D view without the interface (pictures of the house)");
    cli.add_option("--screenshot-when", w.screenshotWhen,
                   "Count --screenshot-at from the moment the object at PATH first shows")
        ->type_name("PATH")
        ->needs(shotOpt);
    cli.add_option("--width", w.width, "Window width in pixels (default 1280)")
        ->check(CLI::Range(320, 16384));
    cli.add_option("--height", w.height, "Window height in pixels (default 720)")
        ->check(CLI::Range(180, 16384));
    cli.add_flag("--stats", w.stats,
                 "With a window: print the start-up times and the frame times (mean, p99) at the end");
    std::string credits;
    cli.add_option("--write-credits", credits,
                   "Write the credits of the furniture models the scenes use to FILE (Markdown) and to the "
                   "menu's credits panel, then exit")
        ->type_name("FILE");
    auto* windowedOpt = cli.add_flag("--windowed", windowed, "Open a window, whatever the settings say");
    cli.add_flag("--fullscreen", fullscreen, "Fill the screen, whatever the settings say")
        ->excludes(windowedOpt);

    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version requests arrive as exceptions too. cli.exit prints what belongs to each
        // and returns its exit code, 0 for those two.
        return cli.exit(e);
    }

    // This mode returns before presses are parsed or an app is built, so the options for a run
    // have no effect beside it.
    if (!credits.empty()) {
        // Declared before the library opened with it, so it is destroyed after it.
        nn::platform::Log log;
        log.enableStderr(true);
        auto models = nn::app::openModelLibrary(log);
        std::string error;
        if (!nn::app::writeCredits(
                *models, scenesDir.empty() ? nn::app::defaultScenesDir() : std::filesystem::path(scenesDir),
                credits, &error)) {
            std::cerr << "ninenights: " << error << "\n";
            return 1;
        }
        return 0;
    }

    for (const std::string& p : presses) {
        nn::app::ScheduledPress press;
        if (!parsePress(p, press)) {
            std::cerr << "ninenights: --press takes PATH@SECONDS (a finite number of seconds), not '"
                      << escapeControls(p) << "'\n";
            return 2;
        }
        o.presses.push_back(press);
    }
    // Copied only when given; otherwise the field of o keeps its default.
    if (level >= 0) o.level = level;
    if (seconds >= 0) o.seconds = seconds;
    if (frames >= 0) o.frames = frames;
    o.dataDir = dataDir;
    o.scenesDir = scenesDir;
    o.dumpState = dump;
    o.soundCapture = capture;
    o.playScript = playScript;

    // Set up before the branch, so that it covers headless and windowed runs alike.
    nn::app::catchStopSignals();
    // Without a bound of its own a headless run gets 10 seconds, or 900 with a script. A run given
    // --frames gets no time limit added.
    if (headless) {
        // A script runs until it is done, within a generous bound.
        if (!o.seconds && !o.frames) o.seconds = o.playScript.empty() ? 10 : 900;
        return runHeadless(o);
    }

    w.screenshot = screenshot;
    // The two flags exclude each other at parsing, so at most one line applies; with neither,
    // w.fullscreen is left as it was.
    if (windowed) w.fullscreen = false;
    if (fullscreen) w.fullscreen = true;
#ifdef __EMSCRIPTEN__
    return nn::web::runInBrowser(o, w);
#endif
    // The callback works on a copy because its options come in const. It adds a limit of 20
    // seconds only when neither --seconds nor --frames set one, and turns on the trace so that the
    // texts can be followed without a picture.
    return nn::app::runWindowed(o, w, [](const nn::app::AppOptions& windowless) {
        std::cout << "No window: playing headless and printing what appears on screen.\n";
        nn::app::AppOptions traced = windowless;
        if (!traced.seconds && !traced.frames) traced.seconds = 20;
        traced.trace = true;
        return runHeadless(traced);
    });
}

} // namespace

int main(int argc, char** argv) {
    // Whatever gets this far is a fault of the game, not of its input: one line, and a failing exit.
    try {
        // Parse errors do not reach the handlers below: run catches them itself and returns their
        // code.
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "ninenights: unexpected error: " << escapeControls(e.what()) << "\n";
    } catch (...) {
        std::cerr << "ninenights: unexpected error\n";
    }
    return 1;
}
