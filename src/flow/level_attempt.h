#pragma once

// One attempt at a night, from the scene start to the panel that ends it. It alone decides whether the
// countdown runs, whether the player moves and sees the HUD, the controls and the aiming dot, whether a
// step's contact counts, whether a closing or a completion may start and whether a pause may open.
//
//   starting  --hand-over-->  playing  <--cut begins / cut ends-->  in a cut
//   playing, in a cut  --closing contact-->  closing  --completion-->  won
//   starting, playing, in a cut  --time-out-->  failed  --more time-->  what it was
//   playing, in a cut, closing  --pause-->  paused  --resume-->  exactly what it was
//   anywhere  --focus lost-->  suspended  --focus back-->  exactly what it was
//
// A closing contact after the time-out is refused (its volume stays armed, so more time leaves a night
// that can still be won); a closing contact before it wins, whatever the clock does afterwards.

#include <vector>

#include "platform/core/types.h"

namespace nn::platform {
class Engine;
}

namespace nn::game {

class GameManager;

class LevelAttempt {
public:
    enum class State { Starting, Playing, InCut, Paused, Suspended, Closing, Failed, Won };

    explicit LevelAttempt(GameManager& gm) : gm_(gm) {}

    // The state that decides now: suspended over paused over the rest.
    State state() const;
    static const char* name(State s);

    bool clockRuns() const;
    // Moves, sees the HUD, the movement controls, the aiming dot and its labels.
    bool playerActs() const;
    bool pauseButtonShows() const;
    bool stepCounts() const;
    bool mayClose() const;
    // Whether the pause panel may open by itself (a focus loss): not over a decision popup, an advert,
    // an outcome panel or the intro, and not on the last night, whose pause stops nothing.
    bool pauseAllowed() const;
    bool closing() const;
    // A step's contact refused after the time-out: more time gives it again to the volume the body still
    // stands in, so a player who walked on into a step is not made to walk out and back.
    void contactRefused(const platform::SceneObject& body);
    bool paused() const { return paused_; }
    bool suspended() const { return suspended_; }

    // The moves. Each returns whether it was taken; a refused move changes nothing.
    void begin();
    // A popup closed and play given back (the intro's, or a step's).
    bool handOver();
    void cutBegins();
    void cutEnds();
    // The pause keeps what showed: resume gives back the time scale, the listener and the level's group
    // as they were.
    bool pause();
    bool resume();
    void focusLost();
    void focusBack();
    void timeOut();
    bool moreTime();
    bool beginClosing();
    bool win();
    // A button that leaves the attempt (restart, next, menu, skip): nothing of it counts any more.
    void leave();

    // The HUD, the movement controls, the pause button and the player's body as the state wants them.
    void apply();

private:
    enum class Phase { Starting, Playing, Closing, Failed, Won, Leaving };
    struct BeforePause {
        float timeScale = 1;
        bool listenerPaused = false;
        bool groupShown = false;
    };

    GameManager& gm_;
    Phase phase_ = Phase::Starting;
    bool cut_ = false;
    // What a time-out interrupted, given back by more time.
    Phase beforeFailure_ = Phase::Playing;
    bool paused_ = false;
    bool suspended_ = false;
    BeforePause beforePause_;
    std::vector<platform::ObjectRef> refused_;

    void giveRefusedContactsAgain();

    friend class GameManager;
};

// The game's window or screen lost or regained the focus: the phone's background. The game holds still
// wherever it is, and a pause opens where one may; coming back gives back exactly what was.
void setApplicationFocus(platform::Engine& engine, bool focused);

} // namespace nn::game
