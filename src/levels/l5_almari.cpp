/*
 * The scare comes in two stages joined by L5Bool. The player entering the volume sets it and
 * starts the lightning; opening the cupboard, which arrives as a story effect and not through this
 * component, consumes it and swaps the baby and the walls. Both stages work on the one L5Almari
 * instance, whose references L5HorrorBaby later uses to turn the walls back.
 */
#include "levels/l5_almari.h"

#include "flow/story_effects.h"
#include "levels/l5_baby.h"
#include "levels/level_steps.h"
#include "levels/night_stories.h"
#include "platform/core/engine.h"
#include "platform/core/tween.h"
#include "platform/core/world_components.h"
#include "platform/services/log.h"

namespace nn::game {

using namespace steps;

void L5Almari::start() {
    // Moves up and down between its starting height and 5.13 until L5HorrorBaby::L5End kills the
    // tweens to let it glide away.
    if (HorrorBaby) engine().tweens().moveAxis(*HorrorBaby, platform::Axis::Y, 5.13f, 2).loopBackAndForth();
    L5Bool = false;
}

void L5Almari::onTriggerEnter(SceneObject& other) {
    if (!tagged(other, "Player")) return;
    play(&GameManager::shocksound);
    disarm(*this);
    show(next);
    L5Bool = true;
    startSequence(Lightening());
}

void L5Almari::lampIntensity(float intensity) {
    // Without a lamp, or with one that has no Light, the flicker keeps its timing but changes
    // nothing.
    if (auto* light = lamp ? lamp->get<platform::Light>() : nullptr) light->intensity = intensity;
}

platform::Sequence L5Almari::Lightening() {
    show(thunder);
    lampIntensity(0);
    co_await wait(0.5);
    lampIntensity(1);
    co_await wait(0.5);
    play(&GameManager::BGMSound);
    lampIntensity(0);
    // The lamp goes dark at 0 s, on at 0.5 and dark at 1, when the music starts. These three
    // flashes light it at 1.5, 2.5 and 3.5 s; it stays on from 4.5 s and the thunder is hidden at
    // 6.5 s.
    for (int flash = 0; flash < 3; ++flash) {
        co_await wait(0.5);
        lampIntensity(1);
        co_await wait(0.5);
        lampIntensity(0);
    }
    co_await wait(0.5);
    lampIntensity(1);
    co_await wait(2);
    hide(thunder);
}

namespace {

// The cupboard tagged "Almari" opened while its scare is armed: bats, the possessed baby in the real
// one's place, the walls turned, a sting and the music.
void cupboardScare(platform::Component& where) {
    L5Almari* level = L5Almari::instance;
    // A cupboard opened before the player has set off the volume, or opened again after the scare,
    // does nothing.
    if (!level || !level->L5Bool) return;
    if (GameManager* gm = manager()) {
        show(gm->feeder);
        setTask("Pacify the baby. Bring the feeder.");
    }
    show(level->Bats);
    level->L5Bool = false;
    hide(level->Realbaby);
    if (L5Baby::instance) hide(L5Baby::instance->dummy5);
    show(level->HorrorBaby);
    if (level->WallScary.size() < level->WallReal.size())
        where.services().log.error("L5Almari.WallScary has fewer entries than WallReal");
    // The walls pair up by index. With four real and three scary ones, all four real walls are
    // hidden but only three replacements appear; the bound check keeps the loop inside the shorter
    // list.
    for (std::size_t i = 0; i < level->WallReal.size(); ++i) {
        hide(level->WallReal[i]);
        if (i < level->WallScary.size()) show(level->WallScary[i]);
    }
    play(&GameManager::shocksound);
    play(&GameManager::BGMSound);
    level->startSequence(level->BatsAway());
}

} // namespace

platform::Sequence L5Almari::BatsAway() {
    co_await wait(5);
    hide(Bats);
}

void addNightFiveStory() {
    constexpr int night = 4;
    setStoryEffect(night, StoryMoment::NightStart, "", hideFeeder);
    setStoryEffect(night, StoryMoment::CabinetOpened, "Almari", cupboardScare);
    setStoryEffect(night, StoryMoment::DoorOpened, "UpdoorFree", screamOnce);
    setStoryEffect(night, StoryMoment::PickedUp, "Baby", [](platform::Component&) {
        if (GameManager* gm = manager()) show(gm->indicationl5);
    });
    setStoryEffect(night, StoryMoment::PutDown, "Baby", [](platform::Component& where) {
        if (GameManager* gm = manager()) hide(gm->indicationl5);
        showFeeder(where);
    });
}

} // namespace nn::game
