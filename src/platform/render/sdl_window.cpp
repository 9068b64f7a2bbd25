/*
 * Runs the desktop window on SDL2: opens it with an OpenGL context, turns its events into game
 * input and paces the frames it shows. All state sits in one Impl, and a window must be opened
 * before polling or swapping does anything. Each poll applies the settings, decides whether the
 * mouse looks or points, and drains the event queue into a record of what is held and what went
 * down. It then hands that record, with the sticks and the on-screen controls, to the input
 * mapper. Swapping presents the frame and sleeps when a frame cap or a vsync that does not wait
 * calls for it.
 */
#include "platform/render/sdl_window.h"

#include "platform/render/input_mapper.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <SDL.h>

#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "platform/render/gl_api.h"
#include "platform/services/build_target.h"
#include "platform/services/device.h"
#include "platform/services/key_bindings.h"
#include "platform/services/log.h"
#include "platform/services/settings.h"

namespace nn::platform {

namespace {

// At sensitivity 1, 100 pixels of mouse motion turn the view 12 degrees.
constexpr float kMouseDegreesPerPixel = 0.12f;
constexpr float kTouchDegreesPerPixel = 0.2f;
// The stick gives a turning speed rather than a distance, so it is multiplied by the frame's time.
constexpr float kStickDegreesPerSecond = 150.0f;
constexpr float kMoveDeadzone = 0.2f;
constexpr float kLookDeadzone = 0.15f;
// Compared with the stick after its deadzone: pushed straight up, a raw 0.68 becomes (0.68 - 0.2)
// / 0.8 = 0.6 and just counts.
constexpr float kNavThreshold = 0.6f;

std::size_t actionSlot(Action a) {
    return static_cast<std::size_t>(a);
}

// A raw value of -32768 divides to slightly less than -1, which the clamp brings back into range.
float axisValue(Sint16 raw) {
    return std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f);
}

// Radial deadzone, rescaled so the stick still reaches full deflection.
Vec2 deadzoned(Vec2 v, float zone) {
    float len = glm::length(v);
    // Returning here for a centred stick also keeps the division by len below away from zero.
    if (len <= zone) return {0, 0};
    // With a zone of 0.2, a length of 0.6 gives 0.4 / 0.8 = 0.5. Travel starts from 0 at the
    // zone's edge, so nothing jumps there, and corners longer than 1 are cut to 1.
    float out = std::min(1.0f, (len - zone) / (1 - zone));
    return v / len * out;
}

// Whether SDL picked a windowless driver by itself rather than because it was asked to.
bool windowlessFallback(const char* driver) {
    if (!driver) return true;
    std::string d = driver;
    if (d != "offscreen" && d != "dummy") return false;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    // The variable may hold a list of drivers, so the name is searched for within it rather than
    // compared whole.
    return !asked || std::string(asked).find(d) == std::string::npos;
}

} // namespace

struct SdlWindow::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    bool videoStarted = false;
    bool padsStarted = false;
    std::vector<SDL_GameController*> pads;
    DesktopDevice* device = nullptr;
    // Empty until a first value is applied, so the first comparison in applySettings differs
    // whichever way the device answers.
    std::optional<bool> neverSleepApplied;

    // Neither 0 nor 1, so the first applySettings always sets the swap interval.
    int vsync = -2;
    bool vsyncMissing = false;
    // Swaps counted since vsync last changed; once past the probe's length the verdict in
    // vsyncMissing stands until the setting changes again.
    int probeSwaps = 0;
    std::chrono::steady_clock::time_point probeStart{};
    int frameCap = 0;
    std::chrono::steady_clock::time_point lastSwap{};

    DeviceState devices;
    InputMapper mapper;
    // Actions pressed since the last poll began. Kept apart from the held state so that a press
    // and release within one poll still count.
    std::array<bool, kActions> wentDown{};
    bool navStickLatched = false;
    bool keysLast = false; // the keyboard or a gamepad was used after the mouse or a finger

    // Whether the player wants the mouse to look. Escape and losing the focus clear it; a click on
    // the view or a closing panel sets it.
    bool wantCapture = true;
    bool focused = true;
    // The input's own flag with panels taken into account, refreshed once at the start of each
    // poll.
    bool lookCaptured = false;
    bool panelKnown = false;
    bool panelUp = false;
    // The mode last asked for, whether or not SDL granted it.
    bool relativeOn = false;
    bool relativeRefusedLogged = false;

    // Held, Alt lets the cursor go in play, so the buttons of the open view (the pause, the hint) can be
    // clicked; let go, the mouse looks again.
    bool cursorHeld = false;

    bool mouseLook() const { return wantCapture && lookCaptured && focused && !cursorHeld; }

    // Forgets everything held, so that a key or button released while another window has the focus
    // does not stay down here.
    void letGo() {
        devices = {};
        navStickLatched = false;
        cursorHeld = false;
    }

    // Mouse events come in window units while the interface works in drawable pixels. A window 800
    // wide with a drawable 1600 wide gives a factor of 2. A window without size gives 1, which
    // avoids dividing by zero.
    Vec2 drawableScale() const {
        int w = 0, h = 0, dw = 0, dh = 0;
        SDL_GetWindowSize(window, &w, &h);
        SDL_GL_GetDrawableSize(window, &dw, &dh);
        if (w <= 0 || h <= 0) return {1, 1};
        return {static_cast<float>(dw) / static_cast<float>(w),
                static_cast<float>(dh) / static_cast<float>(h)};
    }

    Vec2 drawableSize() const {
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(window, &dw, &dh);
        return {static_cast<float>(dw), static_cast<float>(dh)};
    }

    // Keeps SDL's relative mode in step with whether the mouse looks; the buttons it held let go.
    void applyMouseMode(Log& log) {
        bool want = mouseLook();
        if (want == relativeOn) return;
        // Recorded before the call, so a refused mode is not asked for again on every poll.
        relativeOn = want;
        // A left press made while looking is held as an action, but once the cursor is free the
        // left button belongs to the interface. Dropping it here keeps the action from sticking.
        // The other buttons are tracked in both modes and need no such step.
        if (!want) devices.mouseButtons[SDL_BUTTON_LEFT] = false;
        if (SDL_SetRelativeMouseMode(want ? SDL_TRUE : SDL_FALSE) != 0 && want && !relativeRefusedLogged) {
            log.info(std::string("window: no relative mouse mode (") + SDL_GetError() +
                     "); the look follows plain mouse motion");
            relativeRefusedLogged = true;
        }
    }

    int rate = 60; // the display's refresh rate

    int displayRate() const {
        SDL_DisplayMode mode;
        int display = SDL_GetWindowDisplayIndex(window);
        // SDL reports 0 when the rate is unknown. That and other rates below 30 fall through to
        // 60, so the vsync probe never divides by zero.
        if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate >= 30)
            return mode.refresh_rate;
        return 60;
    }

    // The setting last acted on, not the window's actual state. Opened fullscreen by the command
    // line with the setting off, this holds false, equals the setting and leaves the window alone
    // until the setting changes.
    std::optional<bool> fullscreenApplied;

    void applyFullscreen(bool full) {
        if (fullscreenApplied == full) return;
        // The window's real state is asked because it may differ from the last setting applied;
        // switching to a mode it already has is skipped.
        bool now = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        if (now != full) SDL_SetWindowFullscreen(window, full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        fullscreenApplied = full;
    }

    // Runs on every poll, so vsync, fullscreen and the screen saver are each compared with what
    // was last applied and touched only on a change.
    void applySettings(const Settings& s) {
        int wantVsync = s.vsync ? 1 : 0;
        if (wantVsync != vsync) {
            // Adaptive sync first where the driver has it; it tears rather than stalls on a late frame.
            bool synced = wantVsync && (SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0);
            if (!wantVsync) SDL_GL_SetSwapInterval(0);
            vsync = wantVsync;
            vsyncMissing = wantVsync && !synced;
            // A new swap interval makes the earlier timing meaningless, so the probe in swap
            // starts over.
            probeSwaps = 0;
        }
        frameCap = s.frameCap;
        if (window && fullscreenApplied) applyFullscreen(s.fullscreen);
        if (device) {
            bool never = device->neverSleep();
            if (neverSleepApplied != never) {
                if (never)
                    SDL_DisableScreenSaver();
                else
                    SDL_EnableScreenSaver();
                neverSleepApplied = never;
            }
        }
    }

    // Takes a device index, which can shift as devices come and go; the instance id read from the
    // opened pad is what identifies it from then on.
    void openPad(int deviceIndex, Log& log) {
        if (!SDL_IsGameController(deviceIndex)) return;
        SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
        if (!pad) return;
        SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
        for (SDL_GameController* p : pads) {
            if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(p)) == id) {
                // SDL counts opens of the same pad, so this gives back only the extra one and the
                // pad already in the list stays usable.
                SDL_GameControllerClose(pad);
                return;
            }
        }
        pads.push_back(pad);
        const char* name = SDL_GameControllerName(pad);
        log.info(std::string("window: gamepad connected: ") + (name ? name : "unnamed"));
    }

    // Takes an instance id, not the device index openPad takes; SDL's removed event carries the
    // one and its added event the other.
    void closePad(SDL_JoystickID id) {
        for (auto it = pads.begin(); it != pads.end(); ++it) {
            if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == id) {
                SDL_GameControllerClose(*it);
                pads.erase(it);
                break;
            }
        }
        // The pads share one set of buttons and axes. A pad unplugged with a button down may send
        // no release, so the set is cleared when the last one goes.
        if (pads.empty()) {
            devices.padButtons.fill(false);
            devices.padAxes.fill(0);
        }
    }
};

SdlWindow::SdlWindow() : impl_(std::make_unique<Impl>()) {}

// The rumble hook holds a pointer to this window, so it is taken off the device first. The context
// goes before the window it was made for, and the SDL subsystems last, only those that were
// started.
SdlWindow::~SdlWindow() {
    Impl& m = *impl_;
    if (m.device) m.device->setRumbleHook({});
    for (SDL_GameController* p : m.pads)
        SDL_GameControllerClose(p);
    if (m.gl) SDL_GL_DeleteContext(m.gl);
    if (m.window) SDL_DestroyWindow(m.window);
    if (m.padsStarted) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    if (m.videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// May be called ahead of open to learn whether a window is possible; once it has succeeded,
// further calls return at once. The error pointer may be null.
bool SdlWindow::findDisplay(std::string* error) {
    Impl& m = *impl_;
    if (m.videoStarted) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error) *error = std::string("no display to open a window on (") + SDL_GetError() + ")";
        return false;
    }
    if (windowlessFallback(SDL_GetCurrentVideoDriver())) {
        // Undoes the start just made, so a later call begins afresh and the destructor has nothing
        // to stop.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (error)
            *error = "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY leads to one)";
        return false;
    }
    m.videoStarted = true;
    return true;
}

bool SdlWindow::open(const Settings& settings, const WindowOptions& options, std::string* error) {
    Impl& m = *impl_;
    // Takes back whatever was made so far, so open can be tried again. The message is built before
    // the call, so SDL_GetError is read before the clean-up can change it.
    auto fail = [&](std::string message) {
        if (m.gl) SDL_GL_DeleteContext(m.gl);
        if (m.window) SDL_DestroyWindow(m.window);
        m.gl = nullptr;
        m.window = nullptr;
        if (m.videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        m.videoStarted = false;
        if (error) *error = std::move(message);
        return false;
    };
    // An open window is kept as it is; the new options are not applied to it.
    if (m.window) return true;
    if (!findDisplay(error)) return false;

    // SDL reads these attributes when it creates the window and the context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, gl::kContextMajor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gl::kContextMinor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        gl::kEmbedded ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The scene keeps its depth in a target of its own; a software rasteriser would still carry the
    // window's depth and stencil through every frame.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);

    bool fullscreen = options.fullscreen.value_or(settings.fullscreen);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    m.window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                std::max(1, options.width), std::max(1, options.height), flags);
    if (!m.window) return fail(std::string("cannot open a window: ") + SDL_GetError());
    SDL_SetWindowMinimumSize(m.window, 320, 180);
    m.gl = SDL_GL_CreateContext(m.window);
    if (!m.gl) return fail(std::string("no OpenGL 3.3 core (or ES 3.0) context: ") + SDL_GetError());
    if (SDL_GL_MakeCurrent(m.window, m.gl) != 0)
        return fail(std::string("cannot use the OpenGL context: ") + SDL_GetError());

    m.rate = m.displayRate();
    // A --windowed or --fullscreen of the command line stands until the setting itself changes.
    m.fullscreenApplied = settings.fullscreen;
    // SDL keeps the screen awake by default; the device's never-sleep wish decides instead.
    SDL_EnableScreenSaver();
    m.applySettings(settings);
    // A failure here only means no gamepads; the window still opens.
    m.padsStarted = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    m.lastSwap = std::chrono::steady_clock::now();
    return true;
}

bool SdlWindow::isOpen() const {
    return impl_->window != nullptr;
}

bool SdlWindow::mouseLook() const {
    return impl_->mouseLook();
}

// In drawable pixels, which on a high-density display are more than the window's own units.
WindowSize SdlWindow::size() const {
    WindowSize s;
    if (impl_->window) SDL_GL_GetDrawableSize(impl_->window, &s.width, &s.height);
    return s;
}

void SdlWindow::setTitle(const std::string& title) {
    if (impl_->window) SDL_SetWindowTitle(impl_->window, title.c_str());
}

// Keeps a pointer to the device, which applySettings also asks about sleep, so the device must
// outlive the window or be detached first.
void SdlWindow::attachRumble(DesktopDevice& device) {
    impl_->device = &device;
    device.setRumbleHook([this] { rumble(); });
}

void SdlWindow::detachRumble() {
    if (impl_->device) impl_->device->setRumbleHook({});
    impl_->device = nullptr;
}

void SdlWindow::rumble() {
    // Only the pad connected first shakes, for 300 milliseconds.
    if (!impl_->pads.empty()) SDL_GameControllerRumble(impl_->pads.front(), 0xA000, 0xC000, 300);
}

// Presents the frame, then waits if needed. The wait comes after the swap, so a finished picture
// is not held back by it.
void SdlWindow::swap() {
    Impl& m = *impl_;
    if (!m.window) return;
    SDL_GL_SwapWindow(m.window);
    auto now = std::chrono::steady_clock::now();
    // Some drivers accept a swap interval and never wait (offscreen, some remote displays): frames far
    // quicker than the display's rate mean the vsync is not there.
    constexpr int kProbeSwaps = 30;
    if (m.vsync == 1 && !m.vsyncMissing && m.probeSwaps <= kProbeSwaps) {
        // The clock starts after the first swap, so the time taken at the probe's end spans 30
        // whole intervals.
        if (m.probeSwaps == 0) m.probeStart = now;
        if (m.probeSwaps == kProbeSwaps) {
            double seconds = std::chrono::duration<double>(now - m.probeStart).count();
            // At 60 Hz, 30 intervals should take 0.5 s; under 0.25 s, twice the display's rate,
            // vsync counts as missing.
            m.vsyncMissing = seconds < kProbeSwaps * 0.5 / m.rate;
        }
        ++m.probeSwaps;
    }
    // Without a working vsync the display's rate stands in for it rather than spinning flat out. In a
    // browser the page's animation frames pace the game, and a wait here would hold the page up.
    int cap = m.frameCap > 0 ? m.frameCap : (m.vsyncMissing ? m.rate : 0);
    if (kInBrowser) cap = 0;
    if (cap > 0) {
        auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(1.0 / cap));
        // A cap of 50 makes the next frame due 20 ms after the last one.
        auto due = m.lastSwap + period;
        if (due > now) {
            std::this_thread::sleep_until(due);
            // The due time is kept rather than the waking time, so oversleeping does not add up
            // over frames. A late frame keeps its real time instead, so the ones after it do not
            // rush to catch up.
            now = due;
        }
    }
    m.lastSwap = now;
}

// The order matters: the panel state decides where the events go, and the mapper runs last, when
// all presses and sticks are in. A quit request still lets the poll finish before false is
// returned.
bool SdlWindow::pollEvents(Engine& engine) {
    Impl& m = *impl_;
    if (!m.window) return false;
    InputState& input = engine.input();
    const Settings& settings = engine.services().settings;
    Log& log = engine.log();
    m.applySettings(settings);
    m.mapper.setBindings(settings.bindings);

    // The flag flips as panels come and go; in between the game may flip it too (a journal shows the
    // cursor), and the window follows.
    bool panel = panelWithButtonsUp(engine);
    if (!m.panelKnown || panel != m.panelUp) {
        // Written only when a panel comes or goes, which leaves the game free to change the flag
        // in between.
        input.lookCaptured = !panel;
        // Back in play after a panel: the mouse looks again without a click on the view.
        if (m.panelKnown && !panel && m.focused) m.wantCapture = true;
        m.panelUp = panel;
        m.panelKnown = true;
    }
    m.lookCaptured = input.lookCaptured && !panel;
    m.applyMouseMode(log);

    float sensitivity = settings.lookSensitivity;
    Vec2 lookScale{sensitivity, settings.invertY ? -sensitivity : sensitivity};
    Vec2 windowPx = m.drawableSize();
    Vec2 pointScale = m.drawableScale();
    m.wentDown.fill(false);
    bool quit = false;

    // Focus steps are dropped while the look is captured, so keys and buttons of play do not move
    // the interface's focus.
    auto nav = [&](UiNav n) {
        if (ui_ && !m.lookCaptured) ui_->navigate(engine, n, windowPx);
    };
    // Tells whether the interface took the event; without an interface nothing is taken.
    auto toUi = [&](UiPointerEvent::Kind kind, std::int64_t id, Vec2 pos) {
        return ui_ && ui_->pointer(engine, {kind, id, pos}, windowPx);
    };

    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            quit = true;
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
                quit = true;
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                m.focused = true;
                if (onFocusGained) onFocusGained();
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                m.focused = false;
                // Regaining the focus does not seize the mouse by itself; a click on the view, or
                // a panel closing, brings the look back.
                m.wantCapture = false;
                m.letGo();
                if (ui_) ui_->releaseAll();
                m.applyMouseMode(log);
                if (onFocusLost) onFocusLost();
                break;
            case SDL_WINDOWEVENT_LEAVE:
                if (ui_) ui_->clearHover();
                break;
            case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                m.rate = m.displayRate();
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                // Events later in this same loop are then passed on with the new size.
                windowPx = m.drawableSize();
                break;
            default:
                break;
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            bool down = e.type == SDL_KEYDOWN;
            if (down) m.keysLast = true;
            SDL_Scancode sc = e.key.keysym.scancode;
            if (sc < 0 || sc >= SDL_NUM_SCANCODES) break;
            // The state before this event; together with the repeat flag it tells a fresh press
            // from one already held.
            bool was = m.devices.keys[static_cast<std::size_t>(sc)];
            if (down && !was && !e.key.repeat && input.captureNextKey) {
                // Named only: it is not held either, so it cannot act until pressed again.
                const char* name = SDL_GetScancodeName(sc);
                input.capturedKey = name ? name : "";
                input.captureNextKey = false;
                break;
            }
            m.devices.keys[static_cast<std::size_t>(sc)] = down;
            if ((sc == SDL_SCANCODE_LALT || sc == SDL_SCANCODE_RALT) && !m.mapper.boundToAny(sc)) {
                // Reads both keys, so letting go of one Alt while the other is down keeps the
                // cursor free.
                m.cursorHeld = m.devices.keys[SDL_SCANCODE_LALT] || m.devices.keys[SDL_SCANCODE_RALT];
                m.applyMouseMode(log);
                if (!m.cursorHeld && ui_) ui_->clearHover();
            }
            // The held state is stored by now; what follows is for fresh presses only.
            if (!down || was || e.key.repeat) break;
            m.mapper.keyWentDown(sc, m.wentDown);
            if (auto step = focusStepOfKey(sc, (e.key.keysym.mod & KMOD_SHIFT) != 0)) {
                nav(*step);
                // A key that steps the focus stops here and is not also tried as a hotkey.
                break;
            }
            switch (sc) {
            case SDL_SCANCODE_ESCAPE:
                // Escape means Back whether or not the mouse looks; while it looks, the cursor is
                // let go as well.
                m.wentDown[actionSlot(Action::Back)] = true;
                if (m.mouseLook()) {
                    m.wantCapture = false;
                    m.applyMouseMode(log);
                }
                break;
            case SDL_SCANCODE_F11:
                // The settings' owner switches and keeps the setting; the window follows it at once.
                if (onFullscreenKey) onFullscreenKey();
                // settings is a reference, so a change made by the callback is already seen here.
                m.applyFullscreen(settings.fullscreen);
                break;
            default:
                // A key the player bound to an action keeps that meaning only.
                if (ui_ && !m.mapper.boundToAny(sc)) {
                    const char* name = SDL_GetScancodeName(sc);
                    if (name) ui_->pressHotkey(engine, name, windowPx);
                }
                break;
            }
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) break; // fingers come as finger events
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            m.keysLast = false;
            Vec2 pos{static_cast<float>(e.button.x) * pointScale.x,
                     static_cast<float>(e.button.y) * pointScale.y};
            int button = e.button.button;
            if (button <= 0 || button >= static_cast<int>(m.devices.mouseButtons.size())) break;
            auto held = static_cast<std::size_t>(button);
            if (down && input.captureNextKey) {
                static constexpr std::array<const char*, 6> names{
                    "", "Mouse Left", "Mouse Middle", "Mouse Right", "Mouse X1", "Mouse X2"};
                input.capturedKey = names[held];
                input.captureNextKey = false;
                break;
            }
            // A bound button's press, as the keys'.
            auto pressActions = [&] { m.mapper.buttonWentDown(button, m.wentDown); };
            if (button != SDL_BUTTON_LEFT) {
                if (down && !m.devices.mouseButtons[held]) pressActions();
                m.devices.mouseButtons[held] = down;
            } else {
                // The left button clicks the interface unless the mouse looks.
                if (down && m.mouseLook()) {
                    if (!m.devices.mouseButtons[held]) pressActions();
                    m.devices.mouseButtons[held] = true;
                } else if (down) {
                    bool taken = toUi(UiPointerEvent::Kind::Down, UiPointerEvent::kMouse, pos);
                    // A click on the bare view takes the mouse back for looking, as after Escape.
                    // It is not recorded as held, so it does not also fire the action bound to the
                    // button.
                    if (!taken && m.lookCaptured) {
                        m.wantCapture = true;
                        if (ui_) ui_->clearHover();
                        m.applyMouseMode(log);
                    }
                } else if (m.devices.mouseButtons[held]) {
                    // This release ends a press made while looking, so the interface, which never
                    // saw that press, is not told.
                    m.devices.mouseButtons[held] = false;
                } else {
                    toUi(UiPointerEvent::Kind::Up, UiPointerEvent::kMouse, pos);
                }
            }
            break;
        }
        case SDL_MOUSEMOTION: {
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            if (m.mouseLook()) {
                // SDL counts y downwards, so it is negated to make upward motion positive.
                input.addLook(Vec2(static_cast<float>(e.motion.xrel), -static_cast<float>(e.motion.yrel)) *
                              kMouseDegreesPerPixel * lookScale);
            } else {
                Vec2 pos{static_cast<float>(e.motion.x) * pointScale.x,
                         static_cast<float>(e.motion.y) * pointScale.y};
                toUi(UiPointerEvent::Kind::Move, UiPointerEvent::kMouse, pos);
            }
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // SDL gives finger positions as shares of the window, 0 to 1: 0.5 on a drawable 1600
            // wide is pixel 800.
            Vec2 pos{e.tfinger.x * windowPx.x, e.tfinger.y * windowPx.y};
            // Clearing the top bit keeps the id from being negative.
            auto id = static_cast<std::int64_t>(e.tfinger.fingerId & 0x7fffffffffffffffLL);
            input.touchSeen = true;
            m.keysLast = false;
            if (e.type == SDL_FINGERDOWN) {
                // A finger the interface does not take starts turning the view, if play has the
                // look; its later moves go through toUi like those of other fingers.
                if (!toUi(UiPointerEvent::Kind::Down, id, pos) && m.lookCaptured && ui_)
                    ui_->beginLookDrag(id, pos, windowPx);
            } else {
                toUi(e.type == SDL_FINGERUP ? UiPointerEvent::Kind::Up : UiPointerEvent::Kind::Move, id, pos);
            }
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            m.openPad(e.cdevice.which, log);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            m.closePad(e.cdevice.which);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
            if (down) m.keysLast = true;
            auto b = static_cast<SDL_GameControllerButton>(e.cbutton.button);
            if (b < 0 || b >= SDL_CONTROLLER_BUTTON_MAX) break;
            bool was = m.devices.padButtons[static_cast<std::size_t>(b)];
            m.devices.padButtons[static_cast<std::size_t>(b)] = down;
            // A button already down does not count as a new press.
            if (!down || was) break;
            for (const PadBinding& p : kPadBindings) {
                if (p.button != b) continue;
                // With a panel up, a binding meant for play only skips its action and falls
                // through to its focus step, so one button can serve both.
                if (p.action && (m.lookCaptured || !p.inPlayOnly))
                    m.wentDown[actionSlot(*p.action)] = true;
                else if (p.nav)
                    nav(*p.nav);
            }
            break;
        }
        case SDL_CONTROLLERAXISMOTION:
            // SDL reports an axis only when it changes, so the value is kept and a stick held
            // still goes on working in later polls.
            if (e.caxis.axis < SDL_CONTROLLER_AXIS_MAX)
                m.devices.padAxes[e.caxis.axis] = axisValue(e.caxis.value);
            break;
        default:
            break;
        }
    }
    // Covers changes whose branch did not switch the mode itself, such as regaining the focus.
    m.applyMouseMode(log);

    // SDL's stick axes are negative upwards, so y is turned to make up positive.
    Vec2 leftStick = deadzoned(
        {m.devices.padAxes[SDL_CONTROLLER_AXIS_LEFTX], -m.devices.padAxes[SDL_CONTROLLER_AXIS_LEFTY]},
        kMoveDeadzone);
    Vec2 rightStick = deadzoned(
        {m.devices.padAxes[SDL_CONTROLLER_AXIS_RIGHTX], -m.devices.padAxes[SDL_CONTROLLER_AXIS_RIGHTY]},
        kLookDeadzone);
    if (!m.lookCaptured) {
        // The stick walks the focus a step each time it is pushed past the threshold.
        float y = leftStick.y;
        // Let go below 0.3 but taken at 0.6, so a stick trembling around the threshold does not
        // step again and again.
        if (std::abs(y) < kNavThreshold * 0.5f) m.navStickLatched = false;
        if (!m.navStickLatched && std::abs(y) >= kNavThreshold) {
            nav(y > 0 ? UiNav::Up : UiNav::Down);
            m.navStickLatched = true;
        }
    }

    // Played with keys or a gamepad, a panel that comes up shows where the focus is.
    if (m.keysLast && !m.lookCaptured && panelWithButtonsUp(engine)) nav(UiNav::Show);

    OnScreenInput screen = ui_ ? ui_->takeOnScreenInput(engine) : OnScreenInput{};
    // Unscaled time keeps the turning speed the same when game time is slowed or stopped; a frame
    // without a duration counts as a sixtieth of a second.
    float dt = engine.time().unscaledDeltaTime > 0 ? engine.time().unscaledDeltaTime : 1.0f / 60.0f;
    // Full deflection at 60 frames a second and sensitivity 1 turns 2.5 degrees a frame. The cap
    // on dt holds a one-second hitch to 15 degrees instead of 150.
    input.addLook(rightStick * lookScale * (kStickDegreesPerSecond * std::min(dt, 0.1f)));
    input.addLook(screen.lookPixels * lookScale * kTouchDegreesPerPixel);
    m.mapper.apply(m.devices, leftStick, screen, m.lookCaptured, m.wentDown, input);
    return !quit;
}

} // namespace nn::platform
