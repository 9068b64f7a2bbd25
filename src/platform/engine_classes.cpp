/*
 * Hands the engine's own component types to a registry, each under a fixed string name.
 */
#include "platform/engine_classes.h"

#include "platform/core/advert_screen.h"
#include "platform/core/audio.h"
#include "platform/core/reflect.h"
#include "platform/core/render_components.h"
#include "platform/core/ui.h"
#include "platform/core/world_components.h"
#include "platform/physics/character.h"
#include "platform/physics/hinge.h"
#include "platform/physics/physics.h"

namespace nn::platform {

void registerEngineClasses(Registry& r) {
    // Each name is a plain string, separate from the C++ type, so renaming a type leaves the
    // registered name as it was.
    r.add<Canvas>("Canvas");
    r.add<UiRect>("UiRect");
    r.add<Label>("Label");
    r.add<Image>("Image");
    r.add<Button>("Button");
    r.add<Toggle>("Toggle");
    r.add<Slider>("Slider");
    r.add<SoundSource>("SoundSource");
    r.add<AnimationController>("AnimationController");
    r.add<Light>("Light");
    r.add<ParticleSystem>("ParticleSystem");
    // Only concrete shapes are added, not Collider itself; BoxCollider brings in the isTrigger
    // field through inherit<Collider>() in its describe().
    r.add<BoxCollider>("BoxCollider");
    r.add<SphereCollider>("SphereCollider");
    r.add<CapsuleCollider>("CapsuleCollider");
    r.add<MeshCollider>("MeshCollider");
    r.add<Rigidbody>("Rigidbody");
    r.add<FirstPersonController>("FirstPersonController");
    r.add<MeshRenderer>("MeshRenderer");
    r.add<SkinnedMeshStandIn>("SkinnedMeshStandIn");
    r.add<Camera>("Camera");
    r.add<HingeMotion>("HingeMotion");
    r.add<AdvertScreen>("AdvertScreen");
}

} // namespace nn::platform
