/*
 * Holds the GLSL text of the renderer's passes and turns it into linked programs whose uniform
 * locations are kept in the renderer's Impl. The lit, depth and outline programs share one vertex
 * preamble, so a shape is deformed alike in all three. The lit, outline and particle shaders write
 * tone-mapped display values; the bright and blur shaders make a glow from such values, the
 * composite adds it, and the upscale shader enlarges a finished image. Constants that the C++ side
 * and the shaders must agree on are pasted in as #define lines. buildPrograms() needs a current GL
 * context and has to succeed before anything draws with these programs or locations.
 */
#include "platform/render/gl_scene_internal.h"

#include <initializer_list>
#include <string>

namespace nn::platform {

namespace {

// Put in front of the lit, depth and outline vertex shaders; its attribute locations must match
// the vertex array setup. For the capsule, k is the body's width over its height. With a scale of
// (1, 2, 1), k is 0.5: on the half where aCap is 1, the pole at y 0.5 stays at 0.5 and the rim at
// y 0 moves to 0.25, which the scale makes 1.0 and 0.5, a cap as high as the body's radius. A
// capsule wider than tall has k clamped to 1 and becomes a squashed sphere. The lower clamp keeps
// the normal's division by k finite.
constexpr const char* kInstanceInputs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in float aCap;
layout(location = 4) in vec4 iModel0;
layout(location = 5) in vec4 iModel1;
layout(location = 6) in vec4 iModel2;
layout(location = 7) in vec4 iModel3;
layout(location = 8) in vec4 iColor;
layout(location = 9) in vec4 iEmissive;
layout(location = 10) in vec4 iHighlight;
layout(location = 12) in vec4 aColor;     // a model's material (white on the basic shapes)
layout(location = 13) in vec2 aLayerGlow; // x: a model's texture layer or -1, y: its share of the emission
uniform mat4 uViewProj;
uniform int uShape; // 0: box-mapped uv, 1: mesh uv, 2: capsule

// The capsule keeps round caps: the unit sphere's halves move apart along y so that, after the model
// scale, the caps have the radius of the body.
void shapeVertex(mat4 model, out vec3 p, out vec3 n) {
    p = aPos;
    n = aNormal;
    if (uShape == 2) {
        vec3 s = vec3(length(model[0].xyz), length(model[1].xyz), length(model[2].xyz));
        float k = s.y > 0.0 ? clamp(max(s.x, s.z) / s.y, 1e-3, 1.0) : 1.0;
        p.y = aPos.y * k + aCap * 0.5 * (1.0 - k);
        n.y = aNormal.y / k;
    }
}
)";

// Each instance carries up to three lamps besides the moon, picked on the CPU, and is drawn by a program
// whose fixed, unrolled loop runs over as many (on a software rasteriser a loop of varying length, or an
// empty uniform loop, costs about as much as the lights themselves); missing ones point at the table's
// black entry.
constexpr const char* kSceneVertex = R"(
layout(location = 11) in uvec2 iLights; // x: four 5-bit indices into the light table, y: how many
invariant gl_Position;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
flat out vec4 vColor;
flat out vec3 vEmissive;
flat out float vLayer;
flat out vec3 vHighlight;
flat out uvec4 vLights;
void main() {
    for (uint k = 0u; k < 4u; ++k)
        vLights[k] = k < iLights.y ? (iLights.x >> (5u * k)) & 31u : NO_LIGHT;
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vec3 p, n;
    shapeVertex(model, p, n);
    vec4 world = model * vec4(p, 1.0);
    vec3 a = model[0].xyz, b = model[1].xyz, c = model[2].xyz;
    // Cofactor matrix: the inverse transpose up to the determinant, whose sign keeps mirrored normals out.
    mat3 cof = mat3(cross(b, c), cross(c, a), cross(a, b));
    float det = dot(a, cross(b, c));
    vNormal = cof * n * (det < 0.0 ? -1.0 : 1.0);
    vWorld = world.xyz;
    float scale = iHighlight.w;
    if (uShape == 0) {
        vec3 m = p * vec3(length(a), length(b), length(c)) * scale;
        vec3 an = abs(aNormal);
        vUv = an.x > 0.5 ? vec2(-m.z * sign(aNormal.x), m.y)
                         : (an.y > 0.5 ? vec2(m.x, -m.z * sign(aNormal.y)) : vec2(m.x * sign(aNormal.z), m.y));
    } else {
        vUv = aUv * scale;
    }
    vColor = iColor * aColor;
    vEmissive = iEmissive.rgb * aLayerGlow.y;
    vLayer = aLayerGlow.x >= 0.0 ? aLayerGlow.x : iEmissive.w;
    vHighlight = iHighlight.rgb;
    gl_Position = uViewProj * (model * vec4(p, 1.0));
}
)";

// Shared by the lit passes: the tone curve and the display encoding, applied before the 8-bit target.
constexpr const char* kDisplayFunctions = R"(
// Linear in the darks where this game lives, a soft shoulder above.
vec3 toDisplay(vec3 c) {
    const float a = 0.6;
    vec3 over = max(c - a, 0.0);
    c = min(c, vec3(a)) + over * (1.0 - a) / (over + (1.0 - a));
    return sqrt(c);
}
)";

// Falloff works on x, the squared distance over the squared range. At half the range x is 0.25,
// the window 0.9375 and the strength 0.879 / 7.25, about 0.12; from the full range on it is zero.
// The further division by len makes up for toLight being unnormalised in the diffuse dot product.
// A directional entry has w = 0, so x stays 0 and nothing is lost to its distance. Texels are
// squared to make them roughly linear, the counterpart of the square root in toDisplay(). Ambient
// light is full on faces looking up and half on faces looking down.
constexpr const char* kSceneFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
flat in vec4 vColor;
flat in vec3 vEmissive;
flat in float vLayer;
flat in vec3 vHighlight;
flat in uvec4 vLights;
uniform sampler2DArray uTextures;
uniform vec4 uLightA[LIGHT_TABLE_SIZE]; // xyz: position, w: 1 / range^2 (0: directional, placed far away)
uniform vec4 uLightB[LIGHT_TABLE_SIZE]; // rgb: linear colour * intensity, w: cos of a spot's outer angle, else -2
uniform vec4 uLightC[LIGHT_TABLE_SIZE]; // xyz: where a spot faces, w: 1 / (cos inner - cos outer); SPOTS only
uniform vec3 uCameraPos;
uniform vec3 uAmbient;
uniform vec3 uMoonDir;   // towards the first directional light, which lights every shape
uniform vec3 uMoonColor; // linear colour * intensity; black without one
uniform vec3 uFogColor;
uniform float uFogDensity;
uniform int uTwoSided;
uniform float uPulse;
layout(location = 0) out vec4 oColor;
void main() {
    vec3 n = normalize(vNormal);
    vec3 toEye = uCameraPos - vWorld;
    float dist = length(toEye);
    vec3 v = toEye / max(dist, 1e-4);
    if (uTwoSided == 1 && dot(n, v) < 0.0) n = -n;
    vec3 texel = texture(uTextures, vec3(vUv, vLayer)).rgb;
    vec3 albedo = vColor.rgb * texel * texel;
    vec3 diffuse = uAmbient * (0.75 + 0.25 * n.y);
    // Blinn-Phong to the 32nd power: the squared cosine to the 16th, by squaring (pow() is costly on a
    // software rasteriser).
    vec3 moon = uMoonColor * max(dot(n, uMoonDir), 0.0);
    diffuse += moon;
    vec3 hm = uMoonDir + v;
    float nhm = max(dot(n, hm), 0.0);
    float sm = nhm * nhm / max(dot(hm, hm), 1e-12);
    sm *= sm;
    sm *= sm;
    sm *= sm;
    sm *= sm;
    vec3 specular = moon * sm;
    for (int i = 0; i < LIGHTS; ++i) {
        uint li = vLights[i];
        vec4 la = uLightA[li], lb = uLightB[li];
        // The direction stays unnormalised: one square root serves the falloff, the cosine and the
        // half vector, with fewer operations than normalising twice.
        vec3 toLight = la.xyz - vWorld;
        float d2 = max(dot(toLight, toLight), 1e-6);
        float len = sqrt(d2);
        float x = d2 * la.w;
        float window = clamp(1.0 - x * x, 0.0, 1.0);
        float att = window * window / ((1.0 + 25.0 * x) * len);
#ifdef SPOTS
        if (lb.w > -1.5) att *= clamp((dot(-toLight, uLightC[li].xyz) / len - lb.w) * uLightC[li].w, 0.0, 1.0);
#endif
        vec3 lc = lb.rgb * (att * max(dot(n, toLight), 0.0));
        diffuse += lc;
        // As the moon's; h is the half vector times len.
        vec3 h = toLight + v * len;
        float nh = max(dot(n, h), 0.0);
        float s = nh * nh / max(dot(h, h), 1e-12);
        s *= s;
        s *= s;
        s *= s;
        s *= s;
        specular += lc * s;
    }
    vec3 colour = albedo * diffuse + specular * 0.15 + vEmissive;
    colour = mix(uFogColor, colour, exp(-uFogDensity * dist));
    // After the fog, so an interactable reads even across a dark room.
    float rim = 1.0 - max(dot(n, v), 0.0);
    colour += vHighlight * (0.3 + 1.6 * rim * rim) * uPulse;
    oColor = vec4(toDisplay(colour), vColor.a);
}
)";

// Position must be computed by the same expression, from the same inputs, as in kSceneVertex.
// Together with the invariant qualifier in both, that gives bit-identical depths in the two
// programs; a change to only one of them would make walls fail or flicker against their own depth
// from the earlier pass.
constexpr const char* kDepthVertex = R"(
invariant gl_Position;
void main() {
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vec3 p, n;
    shapeVertex(model, p, n);
    gl_Position = uViewProj * (model * vec4(p, 1.0));
}
)";

// No colour output is needed: the rasteriser writes the depth by itself. Without a discard or a
// written gl_FragDepth, the depth test can also run before this stage.
constexpr const char* kDepthFragment = R"(
void main() {}
)";

// The shape is redrawn slightly swollen. The push grows with the distance to the camera, so the
// rim keeps about the same width on screen: a vertex at 10 metres moves twice as far as one at 5.
// uOutline is thus an offset per metre of distance. A vertex at the very centre has no direction
// to normalise and is sent straight up instead.
constexpr const char* kOutlineVertex = R"(
uniform vec3 uCameraPos;
uniform float uOutline;
uniform float uPulse;
flat out vec3 vColour;
void main() {
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vec3 p, n;
    shapeVertex(model, p, n);
    vec3 world = (model * vec4(p, 1.0)).xyz;
    // Out from the centre in the object's unscaled frame: every face moves out, and shared corners stay shared.
    mat3 rot = mat3(normalize(model[0].xyz), normalize(model[1].xyz), normalize(model[2].xyz));
    vec3 dir = length(p) > 1e-5 ? normalize(rot * normalize(p)) : vec3(0.0, 1.0, 0.0);
    world += dir * uOutline * distance(uCameraPos, world);
    vColour = iHighlight.rgb * (1.4 + 0.6 * uPulse);
    gl_Position = uViewProj * vec4(world, 1.0);
}
)";

// The colour goes through toDisplay() because the target holds display values, like those of the
// lit shapes beside it. A highlight channel of 1 at a pulse of 1 arrives as 2.0 and is written as
// about 0.95. No fog is applied, so an outline reads equally well at any distance.
constexpr const char* kOutlineFragment = R"(
flat in vec3 vColour;
layout(location = 0) out vec4 oColor;
void main() { oColor = vec4(toDisplay(vColour), 1.0); }
)";

// Vertices arrive already placed in world space, so there is no model matrix. Locations 0 to 3
// mean something else here than in kInstanceInputs, so particles need a vertex array of their own.
// The uv is remapped from 0..1 to -1..1, which puts the origin of the coverage shapes at the
// centre of the quad. aKind is passed on flat, from one vertex of each triangle, so all three
// should carry the same value.
constexpr const char* kParticleVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in float aKind;
uniform mat4 uViewProj;
uniform vec3 uCameraPos;
out vec2 vUv;
out vec4 vColor;
out float vDist;
flat out float vKind;
void main() {
    vUv = aUv * 2.0 - 1.0;
    vColor = aColor;
    vKind = aKind;
    vDist = distance(uCameraPos, aPos);
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// coverage() draws each kind by formula, without a texture. Kinds are floats compared at the
// halves, so 0, 1 and 2 are told apart without exact equality. Kind 0 is a soft disc: at half its
// radius the coverage is 0.75 squared, about 0.56. The last kind is a hard-edged silhouette whose
// lower wing edge has three arches from the centre to each tip, since 9.4 is about three times pi;
// max() keeps overlapping pieces from counting twice. Additive particles fade to black with
// distance rather than to the fog colour, which would otherwise be added again by each layer.
constexpr const char* kParticleFragment = R"(
in vec2 vUv;
in vec4 vColor;
in float vDist;
flat in float vKind;
uniform vec3 uFogColor;
uniform float uFogDensity;
uniform int uAdditive;
layout(location = 0) out vec4 oColor;
float coverage() {
    vec2 p = vUv;
    if (vKind < 0.5) {
        float r2 = min(dot(p, p), 1.0);
        return (1.0 - r2) * (1.0 - r2);
    }
    if (vKind < 1.5) return 1.0 - smoothstep(0.55, 0.9, length(vec2(p.x * 1.8, p.y + 0.25 * p.y * p.y)));
    float ax = abs(p.x);
    float body = step(length(vec2(p.x * 4.0, p.y * 1.8)), 1.0);
    float top = 0.3 - 0.25 * ax;
    float bottom = -0.1 - 0.3 * ax + 0.22 * abs(sin(ax * 9.4));
    float wing = step(ax, 1.0) * step(bottom, p.y) * step(p.y, top);
    float ears = step(ax, 0.14) * step(0.05, ax) * step(0.3, p.y) * step(p.y, 0.5);
    return max(max(body, wing), ears);
}
void main() {
    float a = coverage() * vColor.a;
    // A soft puff (smoke, gas, fire) thins out as it reaches the eye: standing in a cloud, the many
    // puffs right before the view would otherwise stack into a wall of colour.
    if (vKind < 0.5) a *= smoothstep(0.4, 2.2, vDist);
    if (a < 0.004) discard;
    float fog = exp(-uFogDensity * vDist);
    vec3 c = uAdditive == 1 ? vColor.rgb * fog : mix(uFogColor, vColor.rgb, fog);
    oColor = vec4(toDisplay(c), a);
}
)";

// Makes one triangle from the vertex number alone, so a draw of three vertices needs no buffer,
// though a core profile still wants a vertex array bound. Vertices 0, 1 and 2 land at (-1, -1),
// (3, -1) and (-1, 3) in clip space; the part inside the viewport covers it completely, with vUv
// running from 0 to 1, and has no diagonal seam.
constexpr const char* kFullscreenVertex = R"(
out vec2 vUv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Averages four diagonal taps before weighing them, so a single bright pixel flickers less in the
// glow. The weight follows the strongest channel, which lets a saturated red glow as readily as
// white: at 0.6 or less nothing passes, at 0.775 half does, from 0.95 on everything.
constexpr const char* kBrightFragment = R"(
in vec2 vUv;
uniform sampler2D uSource;
uniform vec2 uTexel; // tap offset
layout(location = 0) out vec4 oColor;
void main() {
    vec3 c = vec3(0.0);
    for (int i = 0; i < 4; ++i) {
        vec2 o = vec2(float(i & 1) * 2.0 - 1.0, float(i >> 1) * 2.0 - 1.0) * uTexel;
        c += texture(uSource, vUv + o).rgb;
    }
    c *= 0.25;
    // On display values: what comes near white glows.
    float lum = max(max(c.r, c.g), c.b);
    float weight = smoothstep(0.6, 0.95, lum);
    oColor = vec4(c * weight, 1.0);
}
)";

// Blurs along uStep only, so a round glow takes one run along each axis. With uStep at one texel
// and linear filtering, the fractional offsets make each side tap blend two neighbours, so five
// fetches cover nine texels. The weights add up to 0.227 + 2 * 0.316 + 2 * 0.070 = 0.999; keep the
// sum near one, or repeated runs brighten or darken the glow.
constexpr const char* kBlurFragment = R"(
in vec2 vUv;
uniform sampler2D uSource;
uniform vec2 uStep;
layout(location = 0) out vec4 oColor;
void main() {
    vec3 c = texture(uSource, vUv).rgb * 0.227;
    c += (texture(uSource, vUv + uStep * 1.385).rgb + texture(uSource, vUv - uStep * 1.385).rgb) * 0.316;
    c += (texture(uSource, vUv + uStep * 3.231).rgb + texture(uSource, vUv - uStep * 3.231).rgb) * 0.070;
    oColor = vec4(c, 1.0);
}
)";

// By the pixel of the framebuffer drawn to, so the grain stays as fine at any render scale. One
// multiply and shift after mixing the pixel and the frame in: noise enough for grain, and the cheapest
// hash a software rasteriser runs on every pixel of the window. Compiled in only where it is drawn:
// such a rasteriser pays for both sides of a branch.
constexpr const char* kGrainFunction = R"(
#ifdef GRAIN
uniform uint uGrainSeed;
vec3 grained(vec3 c) {
    // Through signed integers: a software rasteriser converts unsigned ones to and from floats the
    // long way, and the values fit either way.
    uvec2 p = uvec2(ivec2(gl_FragCoord.xy));
    uint h = (p.x * 0x8da6b343u) ^ (p.y * 0xd8163841u) ^ (uGrainSeed * 0x9e3779b9u);
    h *= 0x2c1b3c6du;
    h ^= h >> 15;
    return c + (float(int(h >> 16)) * (1.0 / 65535.0) - 0.5) * 0.05;
}
#else
vec3 grained(vec3 c) { return c; }
#endif
)";

// Drawn at the scene's size: into the caller's framebuffer, or when the scene is scaled, into a target
// that the upscale pass filters up and adds the grain to. A software rasteriser pays dearly for every
// pixel drawn at the viewport's size, so all it can of the finishing is done before.
constexpr const char* kCompositeFragment = R"(
in vec2 vUv;
uniform sampler2D uScene;
uniform sampler2D uBloom;
uniform float uBrightness; // k of the curve below
uniform float uAspect;
uniform int uVignette;
layout(location = 0) out vec4 oColor;
void main() {
    vec3 c = texelFetch(uScene, ivec2(gl_FragCoord.xy), 0).rgb;
    c = min(c + texture(uBloom, vUv).rgb * 0.7, 1.0);
    // Gamma-like: keeps black and white, lifts (k > 0) or sinks (k < 0) everything between.
    c = c * (1.0 + uBrightness) / (1.0 + uBrightness * c);
    if (uVignette == 1) {
        vec2 d = (vUv - 0.5) * vec2(uAspect, 1.0);
        float r = dot(d, d) / (0.25 * (uAspect * uAspect + 1.0));
        c *= 1.0 - 0.6 * smoothstep(0.12, 1.0, r);
    }
    oColor = vec4(clamp(grained(c), 0.0, 1.0), 1.0);
}
)";

// Samples by vUv because source and target differ in size, whereas the composite fetches the scene
// texel for texel. Grain comes after the filtering, which would otherwise smear it into blotches.
constexpr const char* kUpscaleFragment = R"(
in vec2 vUv;
uniform sampler2D uSource;
layout(location = 0) out vec4 oColor;
void main() {
    oColor = vec4(clamp(grained(texture(uSource, vUv).rgb), 0.0, 1.0), 1.0);
}
)";

} // namespace

// Stops at the first program that fails and returns false, before any uniform location is stored.
// Locations exist only once a program is linked, so the lookups have to stay below all the builds.
bool GlSceneRenderer::Impl::buildPrograms() {
    using Parts = std::initializer_list<const char*>;
    // Each stage is a list of text pieces joined in the order given, so a #define or function must
    // stand in a piece ahead of the one that uses it.
    auto build = [&](GlProgram& p, Parts vs, Parts fs, std::string_view what) {
        return p.build(log, "scene renderer", what, vs, fs);
    };
    // Both stages of the lit program get this same text, so the index the vertex shader picks for
    // a missing light fits the arrays the fragment shader declares. The u suffix is needed: GLSL
    // 3.30 does not convert a signed literal to match the unsigned index in the other arm of the
    // conditional. Indices of real lights must fit in five bits, at most 31, to survive the
    // packing in iLights.
    const std::string lightTable = "#define LIGHT_TABLE_SIZE " + std::to_string(kLightTableSize) +
                                   "\n#define NO_LIGHT " + std::to_string(kNoLight) + "u\n";
    // The first index is the number of lamps the fragment loop runs over, so program 0 is lit by
    // the ambient light and the moon alone. vLights has four slots, which caps n at 4.
    for (std::size_t n = 0; n < scenePrograms.size(); ++n) {
        const std::string count = "#define LIGHTS " + std::to_string(n) + "\n";
        // The second index says whether spot cones are tested. Program [n][1] also handles point
        // lights, which skip the cone through their w of -2, but in [n][0] a spot would shine in
        // all directions like a point light.
        for (std::size_t spots = 0; spots < 2; ++spots) {
            if (!build(scenePrograms[n][spots], {lightTable.c_str(), kInstanceInputs, kSceneVertex},
                       {lightTable.c_str(), count.c_str(), spots ? "#define SPOTS\n" : "", kDisplayFunctions,
                        kSceneFragment},
                       "scene"))
                return false;
        }
    }
    // In the composite and upscale pairs, index 1 is the variant with grain. Its GRAIN define must
    // come before kGrainFunction, whose #ifdef chooses between the noise and a pass-through. Only
    // shaders that start from linear colour include kDisplayFunctions; the later passes read
    // values already encoded, and encoding them again would wash the picture out.
    if (!build(depthProgram, {kInstanceInputs, kDepthVertex}, {kDepthFragment}, "depth") ||
        !build(outlineProgram, {kInstanceInputs, kOutlineVertex}, {kDisplayFunctions, kOutlineFragment},
               "outline") ||
        !build(particleProgram, {kParticleVertex}, {kDisplayFunctions, kParticleFragment}, "particle") ||
        !build(brightProgram, {kFullscreenVertex}, {kBrightFragment}, "bloom") ||
        !build(blurProgram, {kFullscreenVertex}, {kBlurFragment}, "blur") ||
        !build(compositePrograms[0], {kFullscreenVertex}, {kGrainFunction, kCompositeFragment},
               "composite") ||
        !build(compositePrograms[1], {kFullscreenVertex},
               {"#define GRAIN\n", kGrainFunction, kCompositeFragment}, "composite") ||
        !build(upscalePrograms[0], {kFullscreenVertex}, {kGrainFunction, kUpscaleFragment}, "upscale") ||
        !build(upscalePrograms[1], {kFullscreenVertex}, {"#define GRAIN\n", kGrainFunction, kUpscaleFragment},
               "upscale")) {
        return false;
    }
    for (std::size_t n = 0; n < scenePrograms.size(); ++n) {
        for (std::size_t spots = 0; spots < 2; ++spots) {
            const GlProgram& s = scenePrograms[n][spots];
            // Filled by position, so the order here must follow the fields of the struct; a swap
            // would compile and send values to the wrong uniform. Each variant is queried
            // separately because locations may differ between programs. A uniform that a variant
            // does not use, such as uLightC without SPOTS, has location -1 in OpenGL, and
            // glUniform calls ignore that.
            su[n][spots] = {s.loc("uViewProj"), s.loc("uShape"),      s.loc("uCameraPos"), s.loc("uAmbient"),
                            s.loc("uFogColor"), s.loc("uFogDensity"), s.loc("uTwoSided"),  s.loc("uPulse"),
                            s.loc("uLightA"),   s.loc("uLightB"),     s.loc("uLightC"),    s.loc("uTextures"),
                            s.loc("uMoonDir"),  s.loc("uMoonColor")};
        }
    }
    du = {depthProgram.loc("uViewProj"), depthProgram.loc("uShape")};
    const GlProgram& o = outlineProgram;
    ou = {o.loc("uViewProj"), o.loc("uShape"), o.loc("uCameraPos"), o.loc("uOutline"), o.loc("uPulse")};
    const GlProgram& p = particleProgram;
    pu = {p.loc("uViewProj"), p.loc("uCameraPos"), p.loc("uFogColor"), p.loc("uFogDensity"),
          p.loc("uAdditive")};
    brightSource = brightProgram.loc("uSource");
    brightTexel = brightProgram.loc("uTexel");
    blurSource = blurProgram.loc("uSource");
    blurStep = blurProgram.loc("uStep");
    // The composite's uBrightness must stay above -1, where its curve would collapse to black and
    // divide by zero at white. As an example, 1 lifts a value of 0.5 to 1.0 / 1.5, about 0.67. The
    // uAspect value scales the vignette so that r is exactly 1 in the corners, which are darkened
    // to 0.4 of their value, for any window shape.
    for (std::size_t i = 0; i < compositePrograms.size(); ++i) {
        const GlProgram& c = compositePrograms[i];
        // The grain seed is declared only under GRAIN, so index 0 has no such uniform here or in
        // the upscale pair below.
        cu[i] = {c.loc("uScene"),  c.loc("uBloom"),    c.loc("uBrightness"),
                 c.loc("uAspect"), c.loc("uVignette"), c.loc("uGrainSeed")};
        const GlProgram& u = upscalePrograms[i];
        uu[i] = {u.loc("uSource"), u.loc("uGrainSeed")};
    }
    return true;
}

} // namespace nn::platform
