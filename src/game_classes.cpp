#include "game_classes.h"

#include "ads/tarn_ads_network.h"
#include "audio/audio_manager.h"
#include "flow/camera_helpers.h"
#include "flow/concent_and_policy.h"
#include "flow/game_manager.h"
#include "flow/game_play_manager.h"
#include "flow/levelcompletead.h"
#include "flow/loading_screen.h"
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

void registerGameClasses(platform::Registry& r) {
    r.add<GameManager>("GameManager");
    r.add<TimeCount>("TimeCount");
    r.add<LoadingScreen>("LoadingScreen");
    r.add<Tutorial>("Tutorial");
    r.add<Level>("Level");
    r.add<LevelFiveScript>("LevelFiveScript");
    r.add<MainMenu>("MainMenu");
    r.add<MainMenuCanvas>("MainMenuCanvas");
    r.add<PanelSwitch>("PanelSwitch");
    r.add<NightCaption>("NightCaption");
    r.add<EndingMark>("EndingMark");
    r.add<RateUsScript>("RateUsScript");
    r.add<OptionsMenu>("OptionsMenu");
    r.add<BrightnessCalibration>("BrightnessCalibration");
    r.add<BackKeyNavigation>("BackKeyNavigation");
    r.add<KeyRebinder>("KeyRebinder");
    r.add<levelcompletead>("levelcompletead");
    r.add<ConcentAndPolicy>("ConcentAndPolicy");
    r.add<AudioManager>("AudioManager");
    r.add<TarnAdsNetwork>("TarnAdsNetwork");
    r.add<GamePlayManager>("GamePlayManager");
    r.add<KelInteractableStaticScript>("KelInteractableStaticScript");
    r.add<KelInteractableActivateScript>("KelInteractableActivateScript");
    r.add<KelInteractableInventoryItemScript>("KelInteractableInventoryItemScript");
    r.add<KelInventoryManagerScript>("KelInventoryManagerScript");
    r.add<KelInteractablePickupScript>("KelInteractablePickupScript");
    r.add<KelPutBackScript>("KelPutBackScript");
    r.add<KelInteractionManagerScript>("KelInteractionManagerScript");
    r.add<KelInteractableJournalScript>("KelInteractableJournalScript");
    r.add<KelInteractableAudioDiaryScript>("KelInteractableAudioDiaryScript");
    r.add<DemoCabinetScript>("DemoCabinetScript");
    r.add<DemoCabinetInteractionScript>("DemoCabinetInteractionScript");
    r.add<DemoSlidingDoorScript>("DemoSlidingDoorScript");
    r.add<DemoDoorCardScannerScript>("DemoDoorCardScannerScript");
    r.add<DemoIdolPickupScript>("DemoIdolPickupScript");
    r.add<DemoRadioSimpleScript>("DemoRadioSimpleScript");
    r.add<DemoRadioComplexScript>("DemoRadioComplexScript");
    r.add<DemoSwitchActivationScript>("DemoSwitchActivationScript");
    r.add<DemoToiletScript>("DemoToiletScript");
    r.add<DemoToiletFlushScript>("DemoToiletFlushScript");
    r.add<DemoToiletSeatScript>("DemoToiletSeatScript");
    r.add<DemoLevelBoxTriggerIndicator>("DemoLevelBoxTriggerIndicator");
    r.add<DemoDebugHelperScript>("DemoDebugHelperScript");
    r.add<CustomLookAt>("CustomLookAt");
    r.add<NeckRotate>("NeckRotate");
    r.add<IKControl>("IKControl");
    r.add<BabyMesh>("BabyMesh");
    r.add<BabyScript>("BabyScript");
    r.add<ArrowDestination>("ArrowDestination");
    r.add<ArrowDirection>("ArrowDirection");
    r.add<Quest_Direction>("Quest_Direction");
    r.add<TaskGuide>("TaskGuide");
    r.add<StartDrive>("StartDrive");
    r.add<LockedDoor>("LockedDoor");
    registerLevelClasses(r);
}

void registerGameContent(platform::Engine& engine) {
    registerProps(engine.props());
    registerEffects(engine.particleEffects());
    answerCarryingFromPickups();
}

} // namespace nn::game
