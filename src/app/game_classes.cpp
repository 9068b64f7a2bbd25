#include "app/game_classes.h"

#include "ads/tarn_ads_network.h"
#include "audio/audio_manager.h"
#include "flow/concent_and_policy.h"
#include "flow/game_manager.h"
#include "flow/time_count.h"
#include "interaction/interactable_base.h"
#include "interaction/inventory.h"
#include "platform/engine_classes.h"
#include "platform/reflect.h"

namespace nn::app {

void registerAllClasses(platform::Registry& r) {
    platform::registerEngineClasses(r);
    r.add<game::GameManager>("GameManager");
    r.add<game::TimeCount>("TimeCount");
    r.add<game::ConcentAndPolicy>("ConcentAndPolicy");
    r.add<game::AudioManager>("AudioManager");
    r.add<game::TarnAdsNetwork>("TarnAdsNetwork");
    r.add<game::KelInteractableStaticScript>("KelInteractableStaticScript");
    r.add<game::KelInteractableActivateScript>("KelInteractableActivateScript");
    r.add<game::KelInteractableInventoryItemScript>("KelInteractableInventoryItemScript");
    r.add<game::KelInventoryManagerScript>("KelInventoryManagerScript");
}

} // namespace nn::app
