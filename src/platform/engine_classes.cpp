/*
 * Hands the registry each engine component type by template argument, so a new component needs
 * both its header included above and an add line in this list.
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
    r.add<Canvas>();
    r.add<UiRect>();
    r.add<Label>();
    r.add<Image>();
    r.add<Button>();
    r.add<Toggle>();
    r.add<Slider>();
    r.add<SoundSource>();
    r.add<AnimationController>();
    r.add<Light>();
    r.add<ParticleSystem>();
    // Collider and PhysicsCollider get no line of their own: they are bases, and the four collider
    // classes added here each inherit Collider's description in their describe.
    r.add<BoxCollider>();
    r.add<SphereCollider>();
    r.add<CapsuleCollider>();
    r.add<MeshCollider>();
    r.add<Rigidbody>();
    r.add<FirstPersonController>();
    r.add<MeshRenderer>();
    r.add<SkinnedMeshStandIn>();
    r.add<Camera>();
    r.add<HingeMotion>();
    r.add<AdvertScreen>();
}

} // namespace nn::platform
