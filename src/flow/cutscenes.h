#pragma once

// The pieces of the short scripted scenes. Each acts once, the first time its object is active; a cut is
// played by showing the group that holds them, and hidden again by whoever showed it.

#include "platform/core/audio.h"
#include "platform/core/component.h"
#include "platform/core/world_components.h"

namespace nn::game {

// A cabinet opens on a baby figure, the view changes, a second cabinet opens on another, the baby cries.
class CutScene : public platform::Component {
public:
    using Object = platform::ObjectRef;

    Object bacha1;
    Object bacha2;
    Object cam1;
    Object cam2;
    Object door;
    Object door2;
    Object door3;
    platform::CompRef<platform::SoundSource> Cry;

    void start() override;
    // A cut hidden part-way leaves no cabinet standing open.
    void onDisable() override;

    template <class D>
    static void describe(D& d) {
        using C = CutScene;
        d.field("bacha1", &C::bacha1)
            .field("bacha2", &C::bacha2)
            .field("cam1", &C::cam1)
            .field("cam2", &C::cam2)
            .field("door", &C::door)
            .field("door2", &C::door2)
            .field("door3", &C::door3)
            .field("Cry", &C::Cry);
    }

private:
    platform::Sequence Play();
    bool doorOpen_ = false;
    bool door3Open_ = false;
};

// The light goes out, then comes back red.
class CutLvl2 : public platform::Component {
public:
    platform::CompRef<platform::Light> Lights;

    void start() override;

    template <class D>
    static void describe(D& d) {
        d.field("Lights", &CutLvl2::Lights);
    }

private:
    platform::Sequence Play();
};

// A camera glides down into the living room and looks up.
class CamCut1 : public platform::Component {
public:
    void start() override;
};

// A baby figure slides forward once and bobs up and down for ever.
class BachaCut : public platform::Component {
public:
    void start() override;
};

// A head turns a little, three seconds in.
class StartCutNeck : public platform::Component {
public:
    void start() override;

private:
    platform::Sequence Turn();
};

// A figure walks to its mark while its head turns to one side and back.
class StartCutScript : public platform::Component {
public:
    using Object = platform::ObjectRef;

    Object Neck;
    Object Door;
    Object mesh;

    void start() override;

    template <class D>
    static void describe(D& d) {
        d.field("Neck", &StartCutScript::Neck)
            .field("Door", &StartCutScript::Door)
            .field("mesh", &StartCutScript::mesh);
    }

private:
    platform::Sequence TurnNeck();
};

} // namespace nn::game
