#include "levels/level_classes.h"

#include "flow/captions.h"
#include "flow/cutscenes.h"
#include "levels/l1_first.h"
#include "levels/l1_last.h"
#include "levels/l1_script.h"
#include "levels/l5_almari.h"
#include "levels/l5_baby.h"
#include "platform/core/reflect.h"

namespace nn::game {

void registerLevelClasses(platform::Registry& r) {
    r.add<CutScene>("CutScene");
    r.add<CutLvl2>("CutLvl2");
    r.add<CamCut1>("CamCut1");
    r.add<BachaCut>("BachaCut");
    r.add<StartCutNeck>("StartCutNeck");
    r.add<StartCutScript>("StartCutScript");
    r.add<SoundCaption>("SoundCaption");
    r.add<CaptionLine>("CaptionLine");
    r.add<L1first>("L1first");
    r.add<L1Script>("L1Script");
    r.add<L1Last>("L1Last");
    r.add<L5Almari>("L5Almari");
    r.add<L5Baby>("L5Baby");
}

} // namespace nn::game
