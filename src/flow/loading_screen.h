#pragma once

#include "platform/core/component.h"

namespace nn::game {

// The loading bar between the menu and play, both ways: in the loading scene it loads the house, inside
// the gameplay scene's loading group it goes back to the menu.
class LoadingScreen : public platform::Component {
public:
    platform::ObjectRef filling; // carries the bar's image
    bool isOk = false;           // the interstitial has been asked for
    platform::ObjectRef LoadingAD;
    platform::ObjectRef Loading;

    void update() override;

    template <class D>
    static void describe(D& d) {
        d.field("filling", &LoadingScreen::filling)
            .field("isOk", &LoadingScreen::isOk)
            .field("LoadingAD", &LoadingScreen::LoadingAD)
            .field("Loading", &LoadingScreen::Loading);
    }
};

} // namespace nn::game
