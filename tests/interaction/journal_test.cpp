// The nights' notebooks through the real scene files: one on every night, within reach where the night
// begins, read page by page with the keys or the buttons, and closed again with the player back in play.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "flow/camera_helpers.h"
#include "interaction/interaction_manager.h"
#include "interaction/journal.h"
#include "levels/night_fixture.h"
#include "platform/core/physics_world.h"
#include "platform/physics/character.h"
#include "support/named_case.h"

namespace nn::game {
namespace {

using platform::SceneObject;
using platform::Vec3;

// The parameter is the night's number, counted from 1. Tests written with TEST_F have no parameter
// and must not call GetParam.
class Notebook : public test::NightFixture, public ::testing::WithParamInterface<int> {
protected:
    KelInteractionManagerScript& hands() {
        return *at("KelInteractionManager")->get<KelInteractionManagerScript>();
    }
    std::string text(const std::string& path) { return at(path)->get<platform::Label>()->text; }
    std::string prompt() { return text("KelInteractionManager/UI/InteractionTextLabel/Text"); }
    std::string page() { return text("KelInteractionManager/UI/JournalPage/JournalText"); }
    std::string pageNumber() { return text("KelInteractionManager/UI/JournalPage/JournalPageNumber"); }
    platform::FirstPersonController& body() { return *at("Player")->get<platform::FirstPersonController>(); }

    // Stands round the notebook with the eyes 1.8 m from it, where a body fits, until it prompts.
    bool promptsFromNearby(const SceneObject& book, const std::string& expected = "Read the notebook") {
        platform::PhysicsWorld* physics = world.engine().physics();
        const Vec3 c = book.position();
        // A thing higher than 2.5 m counts as upstairs, where the floor is at 3.9 m: a middle at
        // 4.7 gives 3.9, one at 0.8 gives 0.
        const float floor = c.y > 2.5f ? 3.9f : 0.0f;
        const float eyeY = floor + (at("Player/PlayerCam")->position().y - at("Player")->position().y);
        const float dy = c.y - eyeY;
        // The level distance that leaves the eyes 1.8 m away in a straight line: with the book 0.8
        // m below them, the root of 3.24 - 0.64 is about 1.61 m. The lower limit of 0.25 keeps the
        // root real and the body at least 0.5 m off when the height difference nearly uses up the
        // reach.
        const float flat = std::sqrt(std::max(1.8f * 1.8f - dy * dy, 0.25f));
        const std::uint32_t solid = physics->layerMask({"Default", "Interactable", "KelPickupObjects"});
        // Twenty-four steps of 15 degrees make one full circle.
        for (int i = 0; i < 24; ++i) {
            const float a = glm::radians(15.0f * static_cast<float>(i));
            const Vec3 feet{c.x + std::sin(a) * flat, floor + 0.02f, c.z + std::cos(a) * flat};
            // A push of more than 1 cm means the body would overlap something solid, so that place
            // is skipped. The player is left out of the query, or it could collide with itself.
            if (glm::length(physics->depenetrateCapsule(0.3f, 1.8f, feet + Vec3(0, 0.95f, 0), solid,
                                                        at("Player"))) > 0.01f)
                continue;
            // The aim is taken from where the eyes will be after the teleport, not from where they
            // are now.
            body().teleport(feet, lookRotation(c - (feet + Vec3(0, eyeY - floor, 0))));
            world.frames(3);
            // A tape starts playing when looked at, so becoming the current diary counts as well
            // as the prompt. On success the player is left standing there facing the thing, which
            // the callers rely on when they press Interact next.
            if (prompt() == expected || hands().currentAudioDiary.get() == &book) return true;
        }
        return false;
    }
    void press(platform::Action a) {
        world.engine().input().tap(a);
        world.frames(2);
    }
    // Here 1 goes forward a page and -1 back. The move returns to zero for a frame, so each call
    // is a separate push.
    void turn(float x) {
        world.engine().input().setMove({x, 0});
        world.frames(1);
        world.engine().input().setMove({0, 0});
        world.frames(1);
    }
};

TEST_P(Notebook, OnEveryNightIsWithinReachAndReadsPageByPage) {
    const int night = GetParam();
    // start counts levels from 0 while the scene paths count nights from 1: night 3 is start(2)
    // and "Levels/Night 3/Notebook".
    start(night - 1);
    SceneObject* book = at("Levels/Night " + std::to_string(night) + "/Notebook");
    ASSERT_TRUE(book->activeInHierarchy()) << "there from the night's start";
    auto* journal = book->get<KelInteractableJournalScript>();
    ASSERT_NE(journal, nullptr);
    const std::vector<std::string> pages = journal->journalPages;
    // Stops the test here if there are no pages, since pages[0] is read below.
    ASSERT_FALSE(pages.empty());
    for (const std::string& p : pages)
        EXPECT_GT(p.size(), 40u) << "a page says something";

    ASSERT_TRUE(promptsFromNearby(*book));
    press(platform::Action::Interact);
    ASSERT_EQ(hands().currentJournal.get(), book);
    EXPECT_EQ(page(), pages[0]) << "the press that opens it does not also turn its page";
    EXPECT_FALSE(body().movementEnabled);
    EXPECT_FALSE(body().lookEnabled);
    EXPECT_TRUE(at("KelInteractionManager/UI/JournalBackground")->get<platform::Image>()->enabled());
    EXPECT_NE(text("KelInteractionManager/UI/JournalKeys").find("X / Esc: close"), std::string::npos);

    // A notebook with a single page has nothing to turn, so its night skips this part.
    if (pages.size() > 1) {
        EXPECT_EQ(pageNumber(), "1 / " + std::to_string(pages.size()));
        turn(1);
        EXPECT_EQ(page(), pages[1]);
        EXPECT_EQ(pageNumber(), "2 / " + std::to_string(pages.size()));
        turn(-1);
        EXPECT_EQ(page(), pages[0]);
    }
    // Reading holds the night as a pause does, with no pause panel over the page.
    const float clock = gm->timestart;
    world.tick(5);
    EXPECT_EQ(gm->timestart, clock) << "the clock holds while the page is read";
    EXPECT_EQ(gm->attempt().state(), LevelAttempt::State::Paused);
    EXPECT_FALSE(active("Canvas/Pause"));
    // The Close key puts it away, and so does Escape, the key a reader tries first.
    press(night % 2 ? platform::Action::Close : platform::Action::Back);
    EXPECT_EQ(hands().currentJournal.get(), nullptr);
    EXPECT_FALSE(active("Canvas/Pause")) << "Escape closed the page, it did not pause";
    world.tick(1);
    EXPECT_LT(gm->timestart, clock) << "and the clock runs again";
    EXPECT_EQ(gm->attempt().state(), LevelAttempt::State::Playing);
    EXPECT_EQ(page(), "");
    EXPECT_EQ(text("KelInteractionManager/UI/JournalKeys"), "");
    EXPECT_FALSE(at("KelInteractionManager/UI/JournalPage")->get<platform::Image>()->enabled());
    EXPECT_TRUE(body().movementEnabled);
    EXPECT_TRUE(body().lookEnabled);
    // The prompt changes after a reading, so a later promptsFromNearby on this book would need
    // this text instead of its default.
    EXPECT_EQ(journal->interactionString, "Read it again");
}

// The page buttons do what the keys do, and stop at either end; a page naming a picture shows it.
TEST_F(Notebook, TheButtonsTurnThePagesAndStopAtTheEnds) {
    start(0);
    SceneObject* book = at("Levels/Night 1/Notebook");
    auto* journal = book->get<KelInteractableJournalScript>();
    // Set before the book is opened. Two pages are enough to meet both ends, and the second is a
    // path, which is shown as a sprite with the text left empty.
    journal->journalPages = {"First page, in ink.", "pictures/advert_kitchen.png"};
    ASSERT_TRUE(promptsFromNearby(*book));
    press(platform::Action::Interact);
    auto& m = hands();
    // Going back from page 0 stays at 0, and going on from page 1, the last, stays at 1.
    m.previousJournalPage();
    EXPECT_EQ(m.currentJournalPageIndex, 0);
    EXPECT_EQ(page(), "First page, in ink.");
    m.nextJournalPage();
    EXPECT_EQ(page(), "") << "a picture, not text";
    EXPECT_EQ(at("KelInteractionManager/UI/JournalPage")->get<platform::Image>()->sprite,
              "pictures/advert_kitchen.png");
    m.nextJournalPage();
    EXPECT_EQ(m.currentJournalPageIndex, 1);
    m.closeJournal(true);
    EXPECT_TRUE(at("KelJournalSFX")->get<platform::SoundSource>()->isPlaying()) << "the cover shuts";
}

struct TapeCase {
    const char* name;
    int night;
    const char* tape;
};

// Rows are picked by index, so a new tape also needs the range where the suite is instantiated to
// grow.
const TapeCase kTapes[] = {
    {"Night4PlayRoom", 4, "Levels/Night 4/Play room tape"},
    {"Night7Washroom", 7, "Levels/Night 7/Washroom tape"},
    {"Night9Study", 9, "Levels/Night 9/Study tape"},
};

// Reuses the notebook helpers, but here the parameter is a row of kTapes, not a night.
class Tape : public Notebook {};

// A tape plays the first time the player looks at it, its words captioned while it plays; looked at
// again it stays silent; Close fades it out.
TEST_P(Tape, PlaysOnceWhenFirstSeenWithItsWordsCaptioned) {
    const TapeCase c = kTapes[GetParam()];
    start(c.night - 1);
    SceneObject* tape = at(c.tape);
    auto* diary = tape->get<KelInteractableAudioDiaryScript>();
    ASSERT_NE(diary, nullptr);
    // The sound comes from this separate player object, not from the tape, so the clip's name is
    // compared to show that it is this tape playing.
    auto* player = at("KelAudioDiaryPlayer")->get<platform::SoundSource>();
    // Each tape has its own prompt, so it is passed in place of the notebook's.
    ASSERT_TRUE(promptsFromNearby(*tape, diary->interactionString));
    ASSERT_TRUE(player->isPlaying());
    EXPECT_EQ(player->clip.name, diary->audioDiaryClip.name);
    world.frames(2);
    // Searched for rather than compared whole, so other captions may be on screen too.
    EXPECT_NE(text("Canvas/Captions").find(diary->audioDiaryCaption), std::string::npos)
        << text("Canvas/Captions");
    EXPECT_EQ(text("KelInteractionManager/UI/AudioDiaryTitleLabel"),
              "Playing '" + diary->audioDiaryTitle + "' - Press 'X' to Skip");

    press(platform::Action::Close);
    world.tick(1.5);
    EXPECT_FALSE(player->isPlaying()) << "faded out";
    EXPECT_EQ(text("Canvas/Captions").find(diary->audioDiaryCaption), std::string::npos);
    // Moves the player 1 cm and keeps the rotation, so the tape is still in front of the eyes
    // while the silence is checked.
    body().teleport(at("Player")->position() + Vec3(0, 0, 0.01f), at("Player")->rotation());
    world.frames(3);
    EXPECT_FALSE(player->isPlaying()) << "not again";
}

// The end of the range is left out: the indices are 0, 1 and 2.
INSTANTIATE_TEST_SUITE_P(Nights, Tape, ::testing::Range(0, 3),
                         nn::testing::caseName.by([](int i) { return std::string(kTapes[i].name); }));

// Gives nights 1 to 9, as 10 is left out.
INSTANTIATE_TEST_SUITE_P(Nights, Notebook, ::testing::Range(1, 10),
                         nn::testing::caseName.by([](int night) { return "Night" + std::to_string(night); }));

} // namespace
} // namespace nn::game
