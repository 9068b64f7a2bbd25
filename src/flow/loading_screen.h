#pragma once

#include <string>

#include "platform/core/component.h"

namespace nn::game {

// The loading bar between the menu and play, both ways: in the loading scene it loads the house, inside
// the gameplay scene's loading group it goes back to the menu. A scene that cannot be loaded is asked
// for once: its panel names it and offers the menu (or quitting) instead of a bar that never ends.
class LoadingScreen : public platform::Component {
public:
    NN_FIELDS(LoadingScreen);
    NN_FIELD(filling, platform::ObjectRef); // carries the bar's image
    NN_FIELD(isOk, bool) = false;           // the interstitial has been asked for
    NN_FIELD(LoadingAD, platform::ObjectRef);
    NN_FIELD(Loading, platform::ObjectRef);
    NN_FIELD(LoadFailed, platform::ObjectRef);     // the panel shown when the scene cannot be loaded
    NN_FIELD(LoadFailedText, platform::ObjectRef); // carries the label that names it

    void update() override;
    void BackToMenu();
    void QuitGame();

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
        d.op("BackToMenu", &LoadingScreen::BackToMenu).op("QuitGame", &LoadingScreen::QuitGame);
    }

private:
    void showFailure();

    bool requested_ = false;
    int failedBefore_ = 0; // the engine's failed loads when the scene was asked for
    bool failed_ = false;
};

} // namespace nn::game
