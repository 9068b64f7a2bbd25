/*
 * Makes the level scripts and their helper components known to the platform's registry, then
 * installs what each night adds to the shared house. Both happen in one call, with the classes
 * first and the stories after them. The two lists are independent: a class in the registry brings
 * no story effects with it, and a story function does not register the classes it mentions.
 */
#include "levels/level_classes.h"

#include "flow/captions.h"
#include "flow/clip_motion.h"
#include "flow/cutscenes.h"
#include "flow/game_manager.h"
#include "interaction/inventory.h"
#include "levels/game_end.h"
#include "levels/l1_first.h"
#include "levels/l1_last.h"
#include "levels/l1_script.h"
#include "levels/l1_sound.h"
#include "levels/l2_first.h"
#include "levels/l2_second.h"
#include "levels/l2_sound.h"
#include "levels/l3_end.h"
#include "levels/l3_first.h"
#include "levels/l3_second.h"
#include "levels/l4_end.h"
#include "levels/l4_first.h"
#include "levels/l4_fourth.h"
#include "levels/l4_second.h"
#include "levels/l4_third.h"
#include "levels/l4_toys.h"
#include "levels/l5_almari.h"
#include "levels/l5_baby.h"
#include "levels/l5_horror_baby.h"
#include "levels/l6_end.h"
#include "levels/l6_first.h"
#include "levels/l6_second.h"
#include "levels/l7_end.h"
#include "levels/l7_first.h"
#include "levels/l8_first.h"
#include "levels/l8_terror.h"
#include "levels/l8_trigger.h"
#include "levels/l9_endtrigger.h"
#include "levels/l9_first.h"
#include "levels/l9_washroom.h"
#include "levels/lightrening.h"
#include "levels/night_stories.h"
#include "levels/randomlight.h"
#include "levels/running_scrpit.h"
#include "levels/watersound.h"
#include "platform/core/reflect.h"

namespace nn::game {

// Both lists are kept by hand. A new script needs its include above and an add line here; a new
// night's story takes effect only once its function joins the loop at the end, which calls the
// functions in night order. The list has no entry for night two.
void registerLevelClasses(platform::Registry& r) {
    // The cut, caption and clip components come first; the level scripts follow from L1first on.
    r.add<CutScene>();
    r.add<CutLvl2>();
    r.add<CamCut1>();
    r.add<BachaCut>();
    r.add<StartCutNeck>();
    r.add<StartCutScript>();
    r.add<SoundCaption>();
    r.add<CaptionLine>();
    r.add<ClipMotion>();
    r.add<L1first>();
    r.add<L1Script>();
    r.add<L1Last>();
    r.add<L2First>();
    r.add<L2Second>();
    r.add<L3First>();
    r.add<L3Second>();
    r.add<L3End>();
    r.add<L4first>();
    r.add<L4Second>();
    r.add<L4third>();
    r.add<L4Fourth>();
    r.add<L4End>();
    r.add<L5Almari>();
    r.add<L5Baby>();
    r.add<L5HorrorBaby>();
    r.add<L6first>();
    r.add<L6Second>();
    r.add<L6End>();
    r.add<L7First>();
    r.add<L7End>();
    r.add<L8First>();
    r.add<L8Trigger>();
    r.add<L8Terror>();
    r.add<L9First>();
    r.add<L9endtrigger>();
    r.add<L9Washroom>();
    r.add<GameEnd>();
    r.add<Randomlight>();
    r.add<Lightrening>();
    r.add<RunningScrpit>();
    r.add<watersound>();
    r.add<l1Sound>();
    r.add<L2Sound>();

    // What each night adds to the shared house.
    for (void (*addStory)() : {addNightOneStory, addNightThreeStory, addNightFourStory, addNightFiveStory,
                               addNightSixStory, addNightSevenStory, addNightEightStory, addNightNineStory})
        addStory();
}

} // namespace nn::game
