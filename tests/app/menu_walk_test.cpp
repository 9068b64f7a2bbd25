// A walk of the menu of a first run with the stand-in network online (tests/fixtures/play/menu_walk.txt):
// the consent question, the policy, the brightness screen, the pages of nights, Settings, the quit
// dialog, then the loading screen into the first night and two pauses. Each of those places asks for an
// interstitial; the pacing decides.

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/run_game.h"
#include "support/temp_dir.h"

namespace nn::app {
namespace {

namespace fs = std::filesystem;

struct Walk {
    double consentAnswered = -1;
    double firstAdvert = -1;           // any advert: banner or interstitial
    std::vector<double> interstitials; // run times at which one covered the screen
};

Walk walk(const fs::path& dir, const std::string& settings) {
    std::ofstream(dir / "settings.json") << settings;
    test::GameRun r =
        test::runGame("--headless --online yes --scene 0 --data-dir '" + dir.string() +
                      "' --play-script '" NINENIGHTS_TEST_FIXTURES "/play/menu_walk.txt' --trace");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    Walk w;
    const std::regex stamped(R"(^\[([0-9.]+)s\] (.*)$)");
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, stamped)) continue;
        const double at = std::stod(m[1]);
        const std::string what = m[2];
        if (what == "hidden Canvas/ConsentPanel" && w.consentAnswered < 0) w.consentAnswered = at;
        if (what.rfind("advert: ", 0) == 0 && w.firstAdvert < 0) w.firstAdvert = at;
        if (what.rfind("advert: interstitial ", 0) == 0) w.interstitials.push_back(at);
    }
    return w;
}

TEST(MenuWalk, NoAdvertBeforeConsentAndNoInterstitialInAFirstRunsFirstMinutes) {
    platform::test::TempDir temp;
    Walk w = walk(temp.path(), "{}");
    ASSERT_GT(w.consentAnswered, 2) << "the walk leaves the question open for a while";
    ASSERT_GT(w.firstAdvert, 0) << "the banner comes once the question is answered";
    EXPECT_GT(w.firstAdvert, w.consentAnswered);
    EXPECT_TRUE(w.interstitials.empty()) << "first at " << w.interstitials.front() << " s";
}

TEST(MenuWalk, EachPlacementAsksThePacingSoTwoInterstitialsAreAGapApart) {
    platform::test::TempDir temp;
    Walk w = walk(temp.path(), R"({"interstitialGapSeconds": 10, "interstitialFirstRunQuietSeconds": 0})");
    // Asked for at the quit dialog, the loading screen and two pauses: two fit the gap.
    ASSERT_EQ(w.interstitials.size(), 2u);
    EXPECT_GT(w.interstitials.front(), w.consentAnswered);
    EXPECT_GE(w.interstitials[1] - w.interstitials[0], 10);
}

} // namespace
} // namespace nn::app
