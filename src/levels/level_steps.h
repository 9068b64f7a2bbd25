#pragma once

// The moves every level script shares, so that a script holds only its story: the contact filter, the
// prompt label, the task line, the three ways a task is announced, the HUD and controls taken away and
// given back, the own volume disarmed, the guarded sound and vibration, and the level-complete step.
// All of them reach the live game manager; without one (a bare test scene) they do nothing.

#include <string>
#include <string_view>

#include "flow/game_manager.h"
#include "platform/core/audio.h"
#include "platform/core/component.h"

namespace nn::game::steps {

using platform::Component;
using platform::ObjectRef;
using platform::SceneObject;
using Source = platform::CompRef<platform::SoundSource>;

GameManager* manager();

// Contact filter. A contact counts only while the night's attempt lets its steps fire: not paused,
// closing, after the time-out or once won; a refused contact leaves the volume armed.
bool tagged(const SceneObject& body, std::string_view tag);
// A "Baby" contact counts once the baby has been set down: the flag of the pickup on the body that
// entered, not of whichever pickup was made last.
bool babyPutDown(const SceneObject& body);

// Objects
void show(const ObjectRef& o);
void hide(const ObjectRef& o);
// An object by name, active or not: a script may look up what an earlier step hid.
SceneObject* findNamed(const Component& from, std::string_view name);
// Takes a carried object out of the game: the player's hands let go of it first, so the next pick-up
// is not refused.
void removeCarried(const Component& from, SceneObject& body);
void hideCarried(const Component& from, SceneObject& body);

// The task line (shown only by a hint) and the prompt label "LockedText".
void setTask(const std::string& text);
void clearTask();
void setPrompt(const Component& from, const std::string& text);
void clearPrompt(const Component& from);

// Announcements on the start popup.
void announce(const std::string& text);
void hidePopup();
// Empties the popup's text and leaves the popup as it is.
void clearPopupText();
// Closed by the game manager: the popup's text goes, the task is written, play is given back.
void closeAnnouncementByManager(const std::string& task);
// Closed directly: the popup goes and the task is written; the HUD is left as it is.
void closeAnnouncementDirectly(const std::string& task);

// Scripted moments (a cut): the HUD, the movement controls and the aiming dot go, and with them movement
// from every device. A closing scene never gives them back.
void hideHud();
void showHud();
// The game manager's resume, unless paused, closing, lost or won: a late call from a script must not
// hide a failure panel or give the controls back during a closing scene. After the time-out it only
// closes the popup, and more time then gives play back.
void popUpOk();

// The camera's scripted move of the player's camera.
void playerCamMove(bool on);

// A door of the house swung shut by the story: afterwards it reads "Open the door.", as one the player
// shut. False when the object is no door (no cabinet script).
bool slamShut(SceneObject* door);

// The step's own volume: disarmed once it ran, so it runs once.
void disarm(Component& script);

void vibrate(const Component& from);
// Played only when "Sounds" is 1.
void playIfSoundsOn(const Source& s);
void play(const Source& s);
void stop(const Source& s);
// The game manager's own sources: play(&GameManager::thunder).
using ManagerSource = Source GameManager::*;
void playIfSoundsOn(ManagerSource s);
void play(ManagerSource s);
void stop(ManagerSource s);

// A closing step has fired: the countdown stops, so a time-out can no longer land on a won level.
// Refused (false) unless the night is being played: after the time-out the night is not closed.
bool beginClosing();
bool closing();
// The level-complete step: HUD and controls hidden, the level index raised, "levelAt" raised, the panel
// shown, the completion reported. Runs once per level attempt.
void completeLevel();
// The last night's end: the game-ended panel, with no level raised and no completion reported. Runs once
// per level attempt; a time-out that came first stands.
void endGame();

// Story effects several nights share (flow/story_effects.h).
// The game manager's feeder, hidden at the night's start or shown when the baby is set down.
void hideFeeder(Component& where);
void showFeeder(Component& where);
// The upstairs door's scream, once a night attempt (the store's "Ekbaar", cleared at each start).
void screamOnce(Component& where);

} // namespace nn::game::steps
