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
    NN_FIELDS(CutScene);
    using Object = platform::ObjectRef;

    NN_FIELD(bacha1, Object);
    NN_FIELD(bacha2, Object);
    NN_FIELD(cam1, Object);
    NN_FIELD(cam2, Object);
    NN_FIELD(door, Object);
    NN_FIELD(door2, Object);
    NN_FIELD(door3, Object);
    NN_FIELD(Cry, platform::CompRef<platform::SoundSource>);

    void start() override;
    // A cut hidden part-way leaves no cabinet standing open.
    void onDisable() override;

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }

private:
    platform::Sequence Play();
    bool doorOpen_ = false;
    bool door3Open_ = false;
};

// The light goes out, then comes back red.
class CutLvl2 : public platform::Component {
public:
    NN_FIELDS(CutLvl2);
    NN_FIELD(Lights, platform::CompRef<platform::Light>);

    void start() override;

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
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
    NN_FIELDS(StartCutScript);
    using Object = platform::ObjectRef;

    NN_FIELD(Neck, Object);
    NN_FIELD(Door, Object);
    NN_FIELD(mesh, Object);

    void start() override;

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }

private:
    platform::Sequence TurnNeck();
};

} // namespace nn::game
