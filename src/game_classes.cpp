/*
 * Hands the platform what the game defines, in two steps. One step enters the component classes in
 * a registry, partly here and partly through registerLevelClasses. The other fills the engine's
 * prop and particle libraries and links the flow code to the pickups.
 */
#include "game_classes.h"

#include "ads/tarn_ads_network.h"
#include "audio/audio_manager.h"
#include "flow/camera_helpers.h"
#include "flow/concent_and_policy.h"
#include "flow/game_manager.h"
#include "flow/game_play_manager.h"
#include "flow/levelcompletead.h"
#include "flow/loading_screen.h"
#include "flow/scare_staging.h"
#include "flow/scene_flow.h"
#include "flow/task_guide.h"
#include "flow/time_count.h"
#include "frontend/key_rebinder.h"
#include "frontend/main_menu.h"
#include "frontend/menu_helpers.h"
#include "frontend/options_menu.h"
#include "frontend/rate_us_script.h"
#include "interaction/cabinet.h"
#include "interaction/demo_props.h"
#include "interaction/feeding_place.h"
#include "interaction/interactable_base.h"
#include "interaction/interaction_manager.h"
#include "interaction/inventory.h"
#include "interaction/journal.h"
#include "interaction/pickup.h"
#include "levels/level_classes.h"
#include "platform/core/engine.h"
#include "platform/core/reflect.h"
#include "scenery/effects.h"
#include "scenery/props.h"

namespace nn::game {

// A new component class needs its header included above and its own line here, because add is a
// template that must see the whole class. Without an entry the game's classes in the registry lack
// it, and a scene naming it cannot be matched to its code.
void registerGameClasses(platform::Registry& r) {
    r.add<GameManager>();
    r.add<TimeCount>();
    r.add<LoadingScreen>();
    r.add<Tutorial>();
    r.add<Level>();
    r.add<LevelFiveScript>();
    r.add<MainMenu>();
    r.add<MainMenuCanvas>();
    r.add<PanelSwitch>();
    r.add<NightCaption>();
    r.add<EndingMark>();
    r.add<RateUsScript>();
    r.add<OptionsMenu>();
    r.add<BrightnessCalibration>();
    r.add<BackKeyNavigation>();
    r.add<KeyRebinder>();
    r.add<levelcompletead>();
    r.add<ConcentAndPolicy>();
    r.add<AudioManager>();
    r.add<TarnAdsNetwork>();
    r.add<GamePlayManager>();
    r.add<KelInteractableStaticScript>();
    r.add<KelFeedingPlaceScript>();
    r.add<KelInteractableActivateScript>();
    r.add<KelInteractableInventoryItemScript>();
    r.add<KelInventoryManagerScript>();
    r.add<KelInteractablePickupScript>();
    r.add<KelPutBackScript>();
    r.add<KelInteractionManagerScript>();
    r.add<KelInteractableJournalScript>();
    r.add<KelInteractableAudioDiaryScript>();
    r.add<DemoCabinetScript>();
    r.add<DemoCabinetInteractionScript>();
    r.add<DemoSlidingDoorScript>();
    r.add<DemoDoorCardScannerScript>();
    r.add<DemoIdolPickupScript>();
    r.add<DemoRadioSimpleScript>();
    r.add<DemoRadioComplexScript>();
    r.add<DemoSwitchActivationScript>();
    r.add<DemoToiletScript>();
    r.add<DemoToiletFlushScript>();
    r.add<DemoToiletSeatScript>();
    r.add<DemoLevelBoxTriggerIndicator>();
    r.add<DemoDebugHelperScript>();
    r.add<CustomLookAt>();
    r.add<TurnViewTo>();
    r.add<NeckRotate>();
    r.add<IKControl>();
    r.add<BabyMesh>();
    r.add<BabyScript>();
    r.add<ArrowDestination>();
    r.add<ArrowDirection>();
    r.add<Quest_Direction>();
    r.add<TaskGuide>();
    r.add<StartDrive>();
    r.add<LockedDoor>();
    // The level classes keep their own list, so a class used by a single level belongs there
    // rather than in the lines above.
    registerLevelClasses(r);
}

// The first two calls write into the libraries of the engine passed in, so that engine must
// already exist. The last call takes no engine: the link it makes is not tied to this one.
void registerGameContent(platform::Engine& engine) {
    registerProps(engine.props());
    registerEffects(engine.particleEffects());
    answerCarryingFromPickups();
}

} // namespace nn::game
