#pragma once

// Where an ad network drawn through the game's own interface shows its adverts: a banner strip, a
// full-screen interstitial with a close button that works once the network allows it, and a rewarded
// video with its progress bar. Every frame it follows what the network says is up. The pictures and
// lines it advertises with are scene data; it takes the next of each for every advert it shows.
//
// While an advert covers the screen, presses reach only the advert (pressButton refuses the rest).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/ui.h"

namespace nn::platform {

class AdvertScreen : public Component {
public:
    NN_FIELDS(AdvertScreen);
    NN_FIELD(banner, ObjectRef);
    NN_FIELD(bannerPicture, CompRef<Image>);
    NN_FIELD(bannerLine, CompRef<Label>);
    NN_FIELD(interstitial, ObjectRef);
    NN_FIELD(interstitialPicture, CompRef<Image>);
    NN_FIELD(interstitialLine, CompRef<Label>);
    NN_FIELD(interstitialClose, CompRef<Button>);
    NN_FIELD(closeCountdown, CompRef<Label>);
    NN_FIELD(rewarded, ObjectRef);
    NN_FIELD(rewardedPicture, CompRef<Image>);
    NN_FIELD(rewardedLine, CompRef<Label>);
    NN_FIELD(rewardedClose, CompRef<Button>);
    NN_FIELD(progress, CompRef<Image>);
    NN_FIELD(rewardStatus, CompRef<Label>);
    NN_FIELD(pictures, std::vector<std::string>);
    NN_FIELD(lines, std::vector<std::string>);
    // "{s}" stands for the whole seconds left.
    NN_FIELD(closeInText, std::string) = "Close in {s}";
    NN_FIELD(rewardInText, std::string) = "Reward in {s}";
    NN_FIELD(rewardEarnedText, std::string) = "Reward earned";

    void start() override;
    void update() override;
    // The player closes what covers the screen (when the network lets it close).
    void Close();

    // Whether the object belongs to an advert screen.
    static bool holds(const SceneObject& object);

    template <class D>
    static void describe(D& d) {
        using A = AdvertScreen;
        describeFields<NnSelf>(d);
        d.op("Close", &A::Close);
    }

private:
    void dress(const CompRef<Image>& picture, const CompRef<Label>& line);
    void setText(const CompRef<Label>& label, const std::string& text);

    std::uint32_t shownCover_ = 0;
    bool bannerShown_ = false;
    std::size_t next_ = 0;
    int lastSeconds_ = -1;
};

} // namespace nn::platform
