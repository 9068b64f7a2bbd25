/*
 * Builds the house's furniture and the baby out of simple shapes and hands each one to the prop
 * library under its name. Each block fills a list of pieces of its own and moves it into the
 * library, so the blocks share no state and one prop can be changed without touching another.
 * Positions and sizes are fractions of a box that runs from -0.5 to 0.5 on each axis, with y up
 * and the front towards +z. The last number of a piece picks one of the renderer's materials.
 */
#include "scenery/props.h"

#include "platform/core/prop_library.h"

namespace nn::game {

namespace {

using Shape = platform::MeshShape;
using platform::PropPiece;

// The c values are the piece's centre and the s values its full extents, not half of them. The
// table top, for example, is centred at y 0.46 and 0.08 high, so it runs from 0.42 to 0.5, the top
// of the box.
PropPiece piece(Shape shape, float cx, float cy, float cz, float sx, float sy, float sz, int material) {
    return PropPiece::at(shape, {cx, cy, cz}, {sx, sy, sz}, material);
}

} // namespace

void registerProps(platform::PropLibrary& props) {
    {
        std::vector<PropPiece> p;
        // Corner posts over the full height: centred at 0.47 and 0.06 thick, their outer faces lie
        // exactly on the box at 0.5.
        for (float x : {-0.47f, 0.47f})
            for (float z : {-0.47f, 0.47f})
                p.push_back(piece(Shape::Box, x, 0, z, 0.06f, 1, 0.06f, 0));
        // Two rings of rails, the upper at the post tops and the lower just under the mattress
        // top. Each rail is 0.94 long, from post centre to post centre, so its ends are buried in
        // the posts and leave no gap.
        for (float y : {0.47f, -0.12f}) {
            for (float z : {-0.47f, 0.47f})
                p.push_back(piece(Shape::Box, 0, y, z, 0.94f, 0.05f, 0.05f, 0));
            for (float x : {-0.47f, 0.47f})
                p.push_back(piece(Shape::Box, x, y, 0, 0.05f, 0.05f, 0.94f, 0));
        }
        // The mattress reaches 0.44 to each side and the rails' inner faces are at 0.445, so it
        // fits inside them without the surfaces meeting.
        p.push_back(piece(Shape::Box, 0, -0.05f, 0, 0.88f, 0.1f, 0.88f, 1));
        // Seven bars from x -0.36 to 0.36. Each runs from y -0.11 to 0.47, so both ends are hidden
        // inside the rails at -0.12 and 0.47; moving a rail means changing the bars too.
        for (int i = 0; i < 7; ++i) {
            float x = -0.36f + 0.12f * static_cast<float>(i);
            for (float z : {-0.47f, 0.47f})
                p.push_back(piece(Shape::Cylinder, x, 0.18f, z, 0.025f, 0.58f, 0.025f, 0));
        }
        // The ends get five bars over the same span, 0.18 apart instead of 0.12.
        for (int i = 0; i < 5; ++i) {
            float z = -0.36f + 0.18f * static_cast<float>(i);
            for (float x : {-0.47f, 0.47f})
                p.push_back(piece(Shape::Cylinder, x, 0.18f, z, 0.025f, 0.58f, 0.025f, 0));
        }
        props.add("crib", std::move(p));
    }
    {
        std::vector<PropPiece> p;
        p.push_back(piece(Shape::Box, 0, -0.25f, 0.05f, 1, 0.3f, 0.9f, 0));
        // The back starts at y -0.1, which is where the base below it ends (-0.25 + 0.15).
        p.push_back(piece(Shape::Box, 0, 0.2f, -0.38f, 1, 0.6f, 0.24f, 0));
        for (float x : {-0.45f, 0.45f})
            p.push_back(piece(Shape::Box, x, -0.05f, 0.05f, 0.12f, 0.5f, 0.9f, 0));
        // The two seats run from 0.005 to 0.395 either side of the middle: a 0.01 seam between
        // them, and outer edges tucked just inside the arms, which begin at 0.39.
        for (float x : {-0.2f, 0.2f}) {
            p.push_back(piece(Shape::Box, x, -0.03f, 0.1f, 0.39f, 0.14f, 0.75f, 1));
            p.push_back(piece(Shape::Box, x, 0.15f, -0.22f, 0.38f, 0.4f, 0.12f, 1));
        }
        // The legs stand at uneven depths, -0.38 and 0.44, because the base above them is centred
        // at z 0.05 rather than 0.
        for (float x : {-0.44f, 0.44f})
            for (float z : {-0.38f, 0.44f})
                p.push_back(piece(Shape::Cylinder, x, -0.45f, z, 0.06f, 0.1f, 0.06f, 2));
        props.add("sofa", std::move(p));
    }
    {
        std::vector<PropPiece> p;
        p.push_back(piece(Shape::Box, 0, 0, -0.02f, 1, 1, 0.96f, 0));
        // The body stops at z 0.46 and the doors fill the rest up to 0.5. The upper door ends at y
        // 0.13 and the lower begins at 0.11, leaving a 0.02 seam.
        p.push_back(piece(Shape::Box, 0, 0.31f, 0.48f, 0.98f, 0.36f, 0.04f, 0));
        p.push_back(piece(Shape::Box, 0, -0.19f, 0.48f, 0.98f, 0.6f, 0.04f, 0));
        p.push_back(piece(Shape::Box, 0.4f, 0.2f, 0.52f, 0.04f, 0.16f, 0.03f, 2));
        p.push_back(piece(Shape::Box, 0.4f, -0.05f, 0.52f, 0.04f, 0.3f, 0.03f, 2));
        p.push_back(piece(Shape::Box, 0, -0.48f, 0.46f, 0.9f, 0.04f, 0.02f, 2));
        props.add("fridge", std::move(p));
    }
    {
        std::vector<PropPiece> p;
        p.push_back(piece(Shape::Box, 0, -0.3f, 0, 1, 0.2f, 1, 0));
        p.push_back(piece(Shape::Box, 0, -0.1f, 0.02f, 0.96f, 0.2f, 0.94f, 1));
        // The cover is slightly wider than the mattress and rises 0.01 above it, so the two
        // surfaces never coincide and flicker.
        p.push_back(piece(Shape::Box, 0, -0.02f, 0.12f, 0.98f, 0.06f, 0.72f, 2));
        p.push_back(piece(Shape::Box, 0, 0.04f, -0.36f, 0.6f, 0.08f, 0.16f, 1));
        p.push_back(piece(Shape::Box, 0, 0, -0.48f, 1, 1, 0.04f, 0));
        for (float x : {-0.46f, 0.46f})
            for (float z : {-0.46f, 0.46f})
                p.push_back(piece(Shape::Box, x, -0.45f, z, 0.06f, 0.1f, 0.06f, 0));
        props.add("bed", std::move(p));
    }
    {
        std::vector<PropPiece> p;
        p.push_back(piece(Shape::Box, 0, 0.46f, 0, 1, 0.08f, 1, 0));
        // The legs run from -0.5 to 0.42, the underside of the top.
        for (float x : {-0.44f, 0.44f})
            for (float z : {-0.44f, 0.44f})
                p.push_back(piece(Shape::Box, x, -0.04f, z, 0.07f, 0.92f, 0.07f, 0));
        props.add("table", std::move(p));
    }
    {
        std::vector<PropPiece> p;
        p.push_back(piece(Shape::Box, 0, -0.02f, 0.05f, 1, 0.06f, 0.9f, 0));
        p.push_back(piece(Shape::Box, 0, 0.27f, -0.44f, 1, 0.5f, 0.06f, 0));
        for (float x : {-0.44f, 0.44f})
            for (float z : {-0.36f, 0.44f})
                p.push_back(piece(Shape::Box, x, -0.27f, z, 0.08f, 0.46f, 0.08f, 0));
        props.add("chair", std::move(p));
    }
    {
        std::vector<PropPiece> p;
        p.push_back(piece(Shape::Box, 0, 0, 0, 1, 1, 1, 0));
        // Each panel is centred on a face of the leaf, half sunk into it, so 0.1 of its 0.2 depth
        // stands out on both sides of the door.
        for (float y : {0.23f, -0.23f})
            for (float z : {-0.5f, 0.5f})
                p.push_back(piece(Shape::Box, 0, y, z, 0.66f, 0.36f, 0.2f, 1));
        // The knob's uneven sizes come out round when the box is scaled to twice as high as wide
        // and a tenth as thick.
        for (float z : {-0.6f, 0.6f})
            p.push_back(piece(Shape::Sphere, 0.38f, -0.02f, z, 0.08f, 0.04f, 0.8f, 2));
        props.add("door", std::move(p));
    }
    {
        std::vector<PropPiece> p;
        p.push_back(piece(Shape::Cylinder, 0, -0.47f, 0, 0.5f, 0.06f, 0.5f, 0));
        p.push_back(piece(Shape::Cylinder, 0, -0.05f, 0, 0.06f, 0.8f, 0.06f, 0));
        p.push_back(piece(Shape::Sphere, 0, 0.26f, 0, 0.2f, 0.2f, 0.2f, 2));
        p.push_back(piece(Shape::Cylinder, 0, 0.33f, 0, 0.7f, 0.34f, 0.7f, 1));
        props.add("lamp", std::move(p));
    }
    {
        std::vector<PropPiece> p;
        p.push_back(piece(Shape::Box, 0, -0.4f, 0, 1, 0.2f, 1, 0));
        for (float x : {-0.46f, 0.46f})
            p.push_back(piece(Shape::Box, x, 0.05f, 0, 0.08f, 0.7f, 1, 0));
        // The end walls are 0.84 wide, exactly the space between the side walls, whose inner faces
        // are at 0.42.
        for (float z : {-0.46f, 0.46f})
            p.push_back(piece(Shape::Box, 0, 0.05f, z, 0.84f, 0.7f, 0.08f, 0));
        for (float x : {-0.4f, 0.4f})
            for (float z : {-0.4f, 0.4f})
                p.push_back(piece(Shape::Sphere, x, -0.47f, z, 0.12f, 0.1f, 0.12f, 2));
        p.push_back(piece(Shape::Cylinder, 0, 0.45f, -0.44f, 0.05f, 0.15f, 0.05f, 2));
        props.add("tub", std::move(p));
    }
    {
        std::vector<PropPiece> p;
        p.push_back(piece(Shape::Box, 0, 0.05f, 0, 1, 0.9f, 0.6f, 0));
        p.push_back(piece(Shape::Box, 0, 0.07f, 0.31f, 0.86f, 0.74f, 0.02f, 2));
        p.push_back(piece(Shape::Box, 0, -0.47f, 0, 0.5f, 0.06f, 0.4f, 0));
        props.add("tv", std::move(p));
    }
    {
        std::vector<PropPiece> p;
        p.push_back(piece(Shape::Box, 0, 0, 0, 1, 1, 1, 0));
        for (float x : {-0.25f, 0.25f})
            p.push_back(piece(Shape::Box, x, 0.02f, 0.5f, 0.48f, 0.92f, 0.02f, 1));
        for (float x : {-0.04f, 0.04f})
            p.push_back(piece(Shape::Box, x, 0.05f, 0.52f, 0.02f, 0.12f, 0.03f, 2));
        props.add("wardrobe", std::move(p));
    }
    {
        // The baby: a swaddled bundle along the box's height with its head at the top, facing +z like the
        // other props (lying on its back means turning it -90 degrees about x), the hood wrapped round the
        // back of the head and a ribbon round the middle. 0 the swaddle, 1 the skin, 2 the ribbon.
        std::vector<PropPiece> p;
        p.push_back(piece(Shape::Capsule, 0, -0.13f, -0.02f, 0.96f, 0.74f, 0.92f, 0));
        p.push_back(piece(Shape::Sphere, 0, 0.3f, -0.1f, 0.9f, 0.36f, 0.86f, 0));
        // The face is smaller than the hood but sits further forward: its front reaches z 0.45
        // against the hood's 0.33, so it shows in front while the hood covers the sides and back.
        p.push_back(piece(Shape::Sphere, 0, 0.29f, 0.1f, 0.7f, 0.28f, 0.7f, 1));
        p.push_back(piece(Shape::Sphere, 0, 0.29f, 0.44f, 0.12f, 0.04f, 0.1f, 1));
        // The ribbon is 1.0 wide round a 0.96 body, so it stands out by 0.02 at each side.
        p.push_back(piece(Shape::Cylinder, 0, -0.06f, -0.02f, 1.0f, 0.07f, 0.95f, 2));
        for (float x : {-0.22f, 0.22f})
            p.push_back(piece(Shape::Sphere, x, 0.06f, 0.38f, 0.26f, 0.1f, 0.26f, 0));
        props.add("baby", std::move(p));
    }
}

} // namespace nn::game
