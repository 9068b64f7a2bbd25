/*
 * Fills a registry with the engine's component classes and then the game's, tying each C++ type to
 * the text name it is known by. It keeps no state of its own: everything goes into the registry
 * passed in, which has to be filled before names are looked up in it.
 */
#include "app/game_classes.h"

#include "ads/tarn_ads_network.h"
#include "audio/audio_manager.h"
#include "flow/camera_helpers.h"
#include "flow/concent_and_policy.h"
#include "flow/game_manager.h"
#include "flow/time_count.h"
#include "interaction/cabinet.h"
#include "interaction/demo_props.h"
#include "interaction/interactable_base.h"
#include "interaction/interaction_manager.h"
#include "interaction/inventory.h"
#include "interaction/journal.h"
#include "interaction/pickup.h"
#include "levels/l5_almari.h"
#include "levels/l5_baby.h"
#include "platform/engine_classes.h"
#include "platform/core/reflect.h"

namespace nn::app {

// Each game name is the type's own name without its namespace, odd spellings included. The names
// are data: scene files name component classes as text, so renaming a C++ type should leave its
// string alone unless the scenes change too. A new class needs a line here and its header among
// the includes.
void registerAllClasses(platform::Registry& r) {
    // The engine's own classes are added here as well, so one call is enough; a caller that has
    // already registered them on the same registry would add them a second time.
    platform::registerEngineClasses(r);
    r.add<game::GameManager>("GameManager");
    r.add<game::TimeCount>("TimeCount");
    r.add<game::ConcentAndPolicy>("ConcentAndPolicy");
    r.add<game::AudioManager>("AudioManager");
    r.add<game::TarnAdsNetwork>("TarnAdsNetwork");
    // Related types are listed one by one, since add handles exactly the type it is given;
    // registering one of them does not bring in the others.
    r.add<game::KelInteractableStaticScript>("KelInteractableStaticScript");
    r.add<game::KelInteractableActivateScript>("KelInteractableActivateScript");
    r.add<game::KelInteractableInventoryItemScript>("KelInteractableInventoryItemScript");
    r.add<game::KelInventoryManagerScript>("KelInventoryManagerScript");
    r.add<game::KelInteractablePickupScript>("KelInteractablePickupScript");
    r.add<game::KelPutBackScript>("KelPutBackScript");
    r.add<game::KelInteractionManagerScript>("KelInteractionManagerScript");
    r.add<game::KelInteractableJournalScript>("KelInteractableJournalScript");
    r.add<game::KelInteractableAudioDiaryScript>("KelInteractableAudioDiaryScript");
    r.add<game::DemoCabinetScript>("DemoCabinetScript");
    r.add<game::DemoCabinetInteractionScript>("DemoCabinetInteractionScript");
    r.add<game::DemoSlidingDoorScript>("DemoSlidingDoorScript");
    r.add<game::DemoDoorCardScannerScript>("DemoDoorCardScannerScript");
    r.add<game::DemoIdolPickupScript>("DemoIdolPickupScript");
    r.add<game::DemoRadioSimpleScript>("DemoRadioSimpleScript");
    r.add<game::DemoRadioComplexScript>("DemoRadioComplexScript");
    r.add<game::DemoSwitchActivationScript>("DemoSwitchActivationScript");
    r.add<game::DemoToiletScript>("DemoToiletScript");
    r.add<game::DemoToiletFlushScript>("DemoToiletFlushScript");
    r.add<game::DemoToiletSeatScript>("DemoToiletSeatScript");
    r.add<game::DemoLevelBoxTriggerIndicator>("DemoLevelBoxTriggerIndicator");
    r.add<game::DemoDebugHelperScript>("DemoDebugHelperScript");
    r.add<game::CustomLookAt>("CustomLookAt");
    r.add<game::NeckRotate>("NeckRotate");
    r.add<game::IKControl>("IKControl");
    r.add<game::BabyMesh>("BabyMesh");
    r.add<game::BabyScript>("BabyScript");
    r.add<game::ArrowDestination>("ArrowDestination");
    r.add<game::ArrowDirection>("ArrowDirection");
    r.add<game::Quest_Direction>("Quest_Direction");
    r.add<game::StartDrive>("StartDrive");
    r.add<game::LockedDoor>("LockedDoor");
    r.add<game::L5Almari>("L5Almari");
    r.add<game::L5Baby>("L5Baby");
}

} // namespace nn::app
