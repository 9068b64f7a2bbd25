#pragma once

namespace nn::platform {
class PropLibrary;
}

namespace nn::game {

// The house's furniture as composed props ("crib", "sofa", "fridge", "bed", "door", "lamp"...), for
// MeshRenderers with shape "prop".
void registerProps(platform::PropLibrary& props);

} // namespace nn::game
