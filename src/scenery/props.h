#pragma once

#include "platform/core/prop_library.h"

namespace nn::game {

// The house's furniture as composed props, for MeshRenderers with shape "prop". Each fits the unit box
// and faces local +Z; its pieces wear the renderer's materials:
//   crib: 0 frame and bars, 1 mattress          sofa: 0 frame, 1 cushions, 2 legs
//   fridge: 0 body and doors, 2 handles, grille bed: 0 frame and headboard, 1 mattress, pillow, 2 cover
//   table, chair: 0 all                         door: 0 leaf, 1 panels, 2 knobs
//   lamp: 0 base and pole, 1 shade, 2 bulb      tub: 0 tub, 2 feet and tap
//   tv: 0 case and stand, 2 screen              wardrobe: 0 body, 1 doors, 2 handles
//   baby: 0 swaddle, 1 skin, 2 ribbon (a baby on its back is turned -90 degrees about x)
void registerProps(platform::PropLibrary& props);

} // namespace nn::game
