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
    ObjectRef banner;
    CompRef<Image> bannerPicture;
    CompRef<Label> bannerLine;
    ObjectRef interstitial;
    CompRef<Image> interstitialPicture;
    CompRef<Label> interstitialLine;
    CompRef<Button> interstitialClose;
    CompRef<Label> closeCountdown;
    ObjectRef rewarded;
    CompRef<Image> rewardedPicture;
    CompRef<Label> rewardedLine;
    CompRef<Button> rewardedClose;
    CompRef<Image> progress;
    CompRef<Label> rewardStatus;
    std::vector<std::string> pictures;
    std::vector<std::string> lines;
    // "{s}" stands for the whole seconds left.
    std::string closeInText = "Close in {s}";
    std::string rewardInText = "Reward in {s}";
    std::string rewardEarnedText = "Reward earned";

    void start() override;
    void update() override;
    // The player closes what covers the screen (when the network lets it close).
    void Close();

    // Whether the object belongs to an advert screen.
    static bool holds(const SceneObject& object);

    template <class D>
    static void describe(D& d) {
        using A = AdvertScreen;
        d.field("banner", &A::banner)
            .field("bannerPicture", &A::bannerPicture)
            .field("bannerLine", &A::bannerLine)
            .field("interstitial", &A::interstitial)
            .field("interstitialPicture", &A::interstitialPicture)
            .field("interstitialLine", &A::interstitialLine)
            .field("interstitialClose", &A::interstitialClose)
            .field("closeCountdown", &A::closeCountdown)
            .field("rewarded", &A::rewarded)
            .field("rewardedPicture", &A::rewardedPicture)
            .field("rewardedLine", &A::rewardedLine)
            .field("rewardedClose", &A::rewardedClose)
            .field("progress", &A::progress)
            .field("rewardStatus", &A::rewardStatus)
            .field("pictures", &A::pictures)
            .field("lines", &A::lines)
            .field("closeInText", &A::closeInText)
            .field("rewardInText", &A::rewardInText)
            .field("rewardEarnedText", &A::rewardEarnedText)
            .op("Close", &A::Close);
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
