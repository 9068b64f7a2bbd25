/*
 * Draws the laid-out UI nodes over the window's framebuffer, back to front, as single quads whose
 * outline a fragment shader computes from the distance to a shape. Images, toggles, sliders,
 * labels and the focus ring all end in the same quad call, which picks the program for the shape
 * and sets its uniforms. Texts and pictures become textures on first use and are kept in caches;
 * texts are evicted at the end of a draw. Until init has succeeded, draw returns without drawing.
 * Construction makes no OpenGL calls, but init, draw and the destructor need the context to be
 * current.
 */
#include "platform/render/gl_ui_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/render/gl_api.h"
#include <SDL.h>
#include <SDL_ttf.h>

#include "platform/core/engine.h"
#include "platform/core/ui.h"
#include "platform/render/gl_program.h"
#include "platform/scene/scene_loader.h"
#include "platform/services/log.h"
#include "platform/services/settings.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_FAILURE_USERMSG
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace nn::platform {

namespace {

// The fragment shader compares against these values as bare numbers (Picture is 14 there), so a
// new shape goes just before Count and needs its own branch in the shader. Plain has no branch and
// covers the whole quad. Count sizes the table of programs.
enum class Shape : int {
    Plain = 0,
    Text,
    Disc,
    Ring,
    RoundedRect,
    Outline,
    Badge,
    Pause,
    Stick,
    Mouse,
    Cross,
    Arrow,
    Tap,
    Lens,
    Picture,
    Count
};

// Radius is multiplied by the node's scale before drawing, so corners and lines grow with the
// layout. Side reaches the shader through the knob uniform.
struct SpriteLook {
    Shape shape = Shape::Plain;
    float radius = 0; // reference pixels: corner radius, or line width for rings and outlines
    float side = 0;   // which way: -1 left, 1 right (the mouse button, the arrow)
};

// Procedural stand-ins for the sprite art, by name; anything else is a plain quad.
SpriteLook spriteLook(std::string_view name) {
    if (name == "dot") return {Shape::Disc, 0};
    if (name == "button") return {Shape::RoundedRect, 18};
    if (name == "panel" || name == "popup") return {Shape::RoundedRect, 28};
    if (name == "stick") return {Shape::Stick, 6};
    if (name == "pause") return {Shape::Pause, 5};
    // The on-screen buttons say what they do: a tap for interact, a lens for examine.
    if (name == "interact") return {Shape::Tap, 5};
    if (name == "examine") return {Shape::Lens, 5};
    if (name == "hint" || name == "hand" || name == "reset") return {Shape::Badge, 5};
    if (name == "hint_interact") return {Shape::Mouse, 4, -1};
    if (name == "hint_examine") return {Shape::Mouse, 4, 1};
    if (name == "close") return {Shape::Cross, 5};
    if (name == "arrow_left") return {Shape::Arrow, 0, -1};
    if (name == "arrow_right") return {Shape::Arrow, 0, 1};
    return {};
}

// Makes the four corners of a triangle strip from the vertex number alone: 0 to 3 give (0,0),
// (1,0), (0,1), (1,1), so no vertex buffer is needed. uRect is in window pixels from the
// bottom-left corner; in a window 1280 wide, x = 320 becomes 320 / 1280 * 2 - 1 = -0.5.
constexpr const char* kVertexShader = R"(
uniform vec4 uRect;
uniform vec2 uViewport;
out vec2 vLocal;
void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    vLocal = corner;
    vec2 p = mix(uRect.xy, uRect.zw, corner);
    gl_Position = vec4(p / uViewport * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Compiled once per shape, the shape a constant (SHAPE, defined before this): a software rasteriser
// runs every branch of a per-pixel choice on every pixel, so one program for all shapes paid for all.
constexpr const char* kFragmentShader = R"(
in vec2 vLocal;
const int uShape = SHAPE;
uniform vec4 uColor;
uniform vec2 uSize;
uniform float uRadius;
uniform float uFill;
uniform vec2 uKnob;
uniform sampler2D uText;
out vec4 fragColor;

float box(vec2 p, vec2 halfSize, float r) {
    vec2 q = abs(p) - halfSize + vec2(r);
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}
float cover(float d) { return clamp(0.5 - d, 0.0, 1.0); }

void main() {
    if (vLocal.x > uFill) discard;
    if (uShape == 14) {
        vec4 t = texture(uText, vec2(vLocal.x, 1.0 - vLocal.y));
        fragColor = vec4(uColor.rgb * t.rgb, uColor.a * t.a);
        return;
    }
    vec2 p = (vLocal - 0.5) * uSize;
    float r = min(uSize.x, uSize.y) * 0.5;
    float ring = cover(abs(length(p) - (r - uRadius * 0.5)) - uRadius * 0.5);
    float a = 1.0;
    if (uShape == 1) {
        a = texture(uText, vec2(vLocal.x, 1.0 - vLocal.y)).r;
    } else if (uShape == 2) {
        a = cover(length(p) - r);
    } else if (uShape == 3) {
        a = ring;
    } else if (uShape == 4) {
        a = cover(box(p, uSize * 0.5, min(uRadius, r)));
    } else if (uShape == 5) {
        float line = 1.5;
        a = cover(abs(box(p, uSize * 0.5 - vec2(line), min(uRadius, r))) - line);
    } else if (uShape == 6) {
        a = max(ring, 0.18 * cover(length(p) - r));
    } else if (uShape == 7) {
        vec2 q = vec2(abs(p.x) - r * 0.22, p.y);
        float bars = cover(box(q, vec2(r * 0.1, r * 0.38), 0.0));
        a = max(ring, max(bars, 0.18 * cover(length(p) - r)));
    } else if (uShape == 8) {
        float knob = cover(length(p - uKnob * r * 0.5) - r * 0.38);
        a = max(ring, 0.8 * knob);
    } else if (uShape == 9) {
        float body = box(p, uSize * 0.5 - vec2(uRadius), min(uSize.x, uSize.y) * 0.45);
        bool side = uKnob.x < 0.0 ? p.x < 0.0 : p.x > 0.0;
        float button = side && p.y > 0.0 ? 0.9 * cover(body) : 0.0;
        a = max(cover(abs(body) - uRadius * 0.5), button);
    } else if (uShape == 10) {
        vec2 q = abs(p);
        float bar = abs(q.x - q.y) * 0.7071 - uRadius * 0.6;
        a = max(ring, cover(max(bar, max(q.x, q.y) - r * 0.42)));
    } else if (uShape == 11) {
        vec2 q = vec2(p.x * uKnob.x, p.y);
        float hw = uSize.x * 0.35;
        float hh = uSize.y * 0.4;
        a = cover(max(-hw - q.x, abs(q.y) - hh * (hw - q.x) / (2.0 * hw)));
    } else if (uShape == 12) {
        a = max(ring, max(0.18 * cover(length(p) - r), 0.85 * cover(length(p) - r * 0.3)));
    } else if (uShape == 13) {
        vec2 c = vec2(-0.12, 0.12) * r;
        float glass = cover(abs(length(p - c) - r * 0.3) - uRadius * 0.6);
        vec2 pa = p - vec2(0.1, -0.1) * r, ba = vec2(0.3, -0.3) * r;
        float h = clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0);
        float handle = cover(length(pa - ba * h) - uRadius * 0.9);
        a = max(ring, max(0.18 * cover(length(p) - r), max(glass, handle)));
    }
    fragColor = vec4(uColor.rgb, uColor.a * a);
}
)";

// Moves each channel the given part of the way to 1, so it cannot overshoot for an amount up to 1:
// 0.4 by 0.25 gives 0.55. Alpha is kept.
Color lighten(Color c, float amount) {
    return {c.r + (1 - c.r) * amount, c.g + (1 - c.g) * amount, c.b + (1 - c.b) * amount, c.a};
}

// Darkens for k below 1; alpha is left alone so that a pressed button does not turn transparent.
Color scaled(Color c, float k) {
    return {c.r * k, c.g * k, c.b * k, c.a};
}

// Greyed out and faded, for what cannot be used now.
Color unusable(Color c) {
    // The weights add up to 1, so a colour that is already grey keeps its brightness.
    float grey = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
    return {grey, grey, grey, c.a * 0.45f};
}

// Tried in this order when init is given no font path; the first that exists is used.
constexpr const char* kFontCandidates[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans.ttf",
};

// A sprite that names a PNG file under the scene folder ("pictures/kitchen.png") is drawn as that
// picture. Only plain relative paths inside the folder are read.
bool namesPicture(std::string_view sprite) {
    // Five characters is the least that leaves a name before the ending. The match is
    // case-sensitive, so a.PNG is not taken for a picture.
    if (sprite.size() < 5 || sprite.substr(sprite.size() - 4) != ".png") return false;
    std::filesystem::path path(sprite);
    if (path.is_absolute()) return false;
    // Compares whole path parts: a/../b.png is refused, while a..b.png passes.
    return std::none_of(path.begin(), path.end(),
                        [](const std::filesystem::path& part) { return part == ".."; });
}

// Texts unused for this many draws are freed: the countdown alone makes a new one every second.
constexpr std::uint64_t kTextIdleDraws = 90;
// A limit on top of the idle rule, for many different texts within a short time.
constexpr std::size_t kMaxTexts = 256;

} // namespace

// Owns the OpenGL and SDL_ttf resources and the state that lasts between draws.
struct GlUiRenderer::Impl {
    Log& log;
    // One program per shape, built the first time the shape is drawn: most screens use a few.
    struct ShapeProgram {
        // The uniform locations below are valid only once this has been built.
        GlProgram program;
        // Set before the build, so a shape whose shader fails is not compiled again on every quad.
        bool tried = false;
        // A uniform that a shape does not use may be compiled away. OpenGL reports it as -1 and
        // glUniform ignores that location, so quad can set the same uniforms for every shape.
        GLint uRect = -1, uViewport = -1, uColor = -1, uSize = -1, uRadius = -1, uFill = -1, uKnob = -1;
        // Zero by zero matches no window that draw accepts, so the first use always uploads the
        // real size.
        Vec2 viewport{0, 0}; // the uViewport it holds
    };
    std::array<ShapeProgram, static_cast<std::size_t>(Shape::Count)> programs;
    // The program known to be bound, which saves rebinding between quads of one shape. Null means
    // unknown and makes the next quad bind its own; reset it whenever other code may have called
    // glUseProgram.
    ShapeProgram* current = nullptr;
    // Holds no attributes, but a core profile refuses to draw without a vertex array bound. It
    // also marks a finished init: draw returns early while it is 0.
    GLuint vao = 0;
    bool ttfStarted = false;
    std::string fontPath;
    // One open font per pixel size, kept until the renderer is destroyed.
    std::map<int, TTF_Font*> fonts;
    // Once set, no font is opened again and labels are skipped, badges and backings included.
    bool fontFailed = false;

    // Everything that changes the rendered glyphs. Colour is not part of it, as it is applied
    // while drawing; any new setting that alters the pixels must be added here and to the
    // comparison.
    struct TextKey {
        std::string text;
        int pixelSize;
        int wrapWidth;
        int align;
        // The numbers are compared first, so the strings matter only between texts of equal size,
        // width and alignment.
        bool operator<(const TextKey& o) const {
            return std::tie(pixelSize, wrapWidth, align, text) <
                   std::tie(o.pixelSize, o.wrapWidth, o.align, o.text);
        }
    };
    struct TextTexture {
        GLuint texture = 0;
        int width = 0, height = 0;
        // Where the glyphs lie across it: a wrapped text is as wide as its box, its one line aligned in it.
        int inkLeft = 0, inkWidth = 0;
        // The value of drawCount when the text was last asked for; eviction goes by it.
        std::uint64_t lastUsed = 0;
    };
    // label holds a pointer to one entry while it adds another, which a std::map allows: inserting
    // does not move existing entries.
    std::map<TextKey, TextTexture> texts;
    struct PictureTexture {
        GLuint texture = 0; // 0: it could not be read (said once in the log)
    };
    // Unlike texts, pictures are not evicted; they last as long as the renderer.
    std::map<std::string, PictureTexture, std::less<>> pictures;
    // The clock for text ages. It counts calls to draw, including those that return early.
    std::uint64_t drawCount = 0;
    Vec2 viewport{1, 1};
    // Points at the renderer's own statistics. draw sets it before the first quad, which writes
    // through it unchecked.
    Stats* stats = nullptr;

    explicit Impl(Log& l) : log(l) {}

    ~Impl() {
        for (auto& [key, t] : texts)
            glDeleteTextures(1, &t.texture);
        // An entry may hold 0, for a picture that was not loaded.
        for (auto& [name, p] : pictures)
            if (p.texture) glDeleteTextures(1, &p.texture);
        // Fonts must be closed before TTF_Quit shuts the library down.
        for (auto& [size, f] : fonts)
            TTF_CloseFont(f);
        if (ttfStarted) TTF_Quit();
        if (vao) glDeleteVertexArrays(1, &vao);
    }

    // Opens the font at a size on first use. One failure, at whatever size, turns labels off for
    // good, which also keeps the warning from coming back every frame.
    TTF_Font* font(int pixelSize) {
        if (fontFailed) return nullptr;
        auto it = fonts.find(pixelSize);
        if (it != fonts.end()) return it->second;
        TTF_Font* f = TTF_OpenFont(fontPath.c_str(), pixelSize);
        if (!f) {
            log.warning("UI: cannot open the font " + fontPath + " (" + TTF_GetError() +
                        "); labels are left out");
            fontFailed = true;
            return nullptr;
        }
        fonts[pixelSize] = f;
        return f;
    }

    // Finds or renders a text and marks it as used in this draw. Null means there is no font or
    // rendering failed; failures here are not cached, so a later call tries again. The pointer
    // stays good until evictTexts, which runs after the nodes are drawn.
    const TextTexture* text(const TextKey& key) {
        auto it = texts.find(key);
        if (it != texts.end()) {
            it->second.lastUsed = drawCount;
            return &it->second;
        }
        TTF_Font* f = font(key.pixelSize);
        if (!f) return nullptr;
        // Alignment is a setting of the font, and one font serves texts of different alignments,
        // so it is set before each rendering.
        TTF_SetFontWrappedAlign(f, key.align);
        // White glyphs: the label's colour is applied when drawing, so a fading text keeps one texture.
        SDL_Surface* rendered =
            TTF_RenderUTF8_Blended_Wrapped(f, key.text.c_str(), SDL_Color{255, 255, 255, 255},
                                           static_cast<Uint32>(std::max(1, key.wrapWidth)));
        if (!rendered) return nullptr;
        // A fixed pixel format puts alpha in the top 8 bits of each 32-bit pixel, which the loop
        // below relies on.
        SDL_Surface* s = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(rendered);
        if (!s) return nullptr;
        // Just the alpha is kept, one byte per pixel, since the glyphs are all white: a quarter of
        // the memory of the full surface.
        std::vector<unsigned char> alpha(static_cast<std::size_t>(s->w) * static_cast<std::size_t>(s->h));
        SDL_LockSurface(s);
        for (int y = 0; y < s->h; ++y) {
            // Surface rows may be padded, so each is found through pitch; the copy in alpha has no
            // padding.
            const auto* row = reinterpret_cast<const Uint32*>(static_cast<const unsigned char*>(s->pixels) +
                                                              static_cast<std::ptrdiff_t>(y) * s->pitch);
            for (int x = 0; x < s->w; ++x)
                alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(s->w) +
                      static_cast<std::size_t>(x)] = static_cast<unsigned char>(row[x] >> 24);
        }
        SDL_UnlockSurface(s);
        TextTexture t;
        t.width = s->w;
        t.height = s->h;
        // Until measured otherwise, the glyphs count as filling the whole width, as they do for a
        // text with line breaks.
        t.inkWidth = s->w;
        // Measures the text as one unbroken line. Narrower than the surface means that it did not
        // wrap: a 100 pixel line centred in 400 has inkWidth 100 and inkLeft 150. A text at least
        // as wide as the surface keeps the full width.
        if (int w = 0, h = 0; key.text.find('\n') == std::string::npos &&
                              TTF_SizeUTF8(f, key.text.c_str(), &w, &h) == 0 && w < s->w) {
            t.inkWidth = w;
            t.inkLeft = key.align == TTF_WRAPPED_ALIGN_LEFT    ? 0
                        : key.align == TTF_WRAPPED_ALIGN_RIGHT ? s->w - w
                                                               : (s->w - w) / 2;
        }
        t.lastUsed = drawCount;
        SDL_FreeSurface(s);
        glGenTextures(1, &t.texture);
        glBindTexture(GL_TEXTURE_2D, t.texture);
        // Rows of single bytes are tightly packed: under the default alignment of 4, a 5 pixel row
        // would be read as 8 bytes and the glyphs would come out slanted.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, t.width, t.height, 0, GL_RED, GL_UNSIGNED_BYTE, alpha.data());
        // The default minifying filter wants mip levels, and this texture has only level 0, so it
        // would not be usable without this.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return &texts.emplace(key, t).first->second;
    }

    // The picture's texture, read once; 0 when it cannot be read.
    GLuint picture(const Engine& engine, const std::string& sprite) {
        // A stored 0 is an answer too: the picture is not looked for again.
        if (auto it = pictures.find(sprite); it != pictures.end()) return it->second.texture;
        // The entry goes in before the file is read, so a failed read leaves 0 behind and is
        // neither repeated nor logged on every draw.
        PictureTexture& p = pictures[sprite];
        const SceneLibrary* library = engine.sceneLibrary();
        if (!library) return 0;
        const std::string file = (library->dir() / sprite).string();
        int width = 0, height = 0, channels = 0;
        // The last argument asks for four channels whatever the file holds, matching the GL_RGBA
        // upload. Rows come top first, and the shader flips v to suit.
        unsigned char* pixels = stbi_load(file.c_str(), &width, &height, &channels, 4);
        if (!pixels) {
            log.warning("UI: cannot read the picture " + file + " (" + stbi_failure_reason() + ")");
            return 0;
        }
        glGenTextures(1, &p.texture);
        glBindTexture(GL_TEXTURE_2D, p.texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        stbi_image_free(pixels);
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return p.texture;
    }

    // Frees idle texts, then the least recently used while too many remain. It must run after the
    // last label of a draw, as the pointers from text would otherwise dangle.
    void evictTexts() {
        for (auto it = texts.begin(); it != texts.end();) {
            // lastUsed is never ahead of drawCount, so the unsigned difference cannot wrap. At
            // draw 100, a text last used at draw 9 goes and one used at 10 stays.
            if (drawCount - it->second.lastUsed > kTextIdleDraws) {
                glDeleteTextures(1, &it->second.texture);
                it = texts.erase(it);
            } else {
                ++it;
            }
        }
        while (texts.size() > kMaxTexts) {
            auto oldest = std::min_element(texts.begin(), texts.end(), [](const auto& a, const auto& b) {
                return a.second.lastUsed < b.second.lastUsed;
            });
            glDeleteTextures(1, &oldest->second.texture);
            texts.erase(oldest);
        }
    }

    // The shape's program, built if it was not; nullptr when it cannot be (said once in the log).
    ShapeProgram* built(Shape shape) {
        ShapeProgram& sp = programs[static_cast<std::size_t>(shape)];
        // A shape already tried gives its program or, after a failed build, null without another
        // attempt.
        if (sp.tried) return sp.program ? &sp : nullptr;
        sp.tried = true;
        // Goes in ahead of the fragment shader, which reads it into uShape: for Picture the line
        // is #define SHAPE 14.
        const std::string define = "#define SHAPE " + std::to_string(static_cast<int>(shape)) + "\n";
        if (!sp.program.build(log, "UI", "quad", {kVertexShader}, {define.c_str(), kFragmentShader}))
            return nullptr;
        const GlProgram& p = sp.program;
        sp.uRect = p.loc("uRect");
        sp.uViewport = p.loc("uViewport");
        sp.uColor = p.loc("uColor");
        sp.uSize = p.loc("uSize");
        sp.uRadius = p.loc("uRadius");
        sp.uFill = p.loc("uFill");
        sp.uKnob = p.loc("uKnob");
        glUseProgram(p.id());
        // Texture unit 0, the one draw makes active. The value stays with the program, so once is
        // enough.
        glUniform1i(p.loc("uText"), 0);
        // The new program has just been bound behind the back of this record, so the next use must
        // bind afresh.
        current = nullptr;
        return &sp;
    }

    // Makes the shape's program the bound one and brings its window size up to date, skipping the
    // calls that would change nothing.
    ShapeProgram* use(Shape shape) {
        ShapeProgram* sp = built(shape);
        if (!sp) return nullptr;
        if (sp != current) {
            glUseProgram(sp->program.id());
            current = sp;
        }
        // Uniforms belong to a program, not to the context, so after a resize each program needs
        // the new size; it gets it when it is next used.
        if (sp->viewport.x != viewport.x || sp->viewport.y != viewport.y) {
            glUniform2f(sp->uViewport, viewport.x, viewport.y);
            sp->viewport = viewport;
        }
        return sp;
    }

    // Draws one shape into box, in window pixels. For Text and Picture the caller must bind the
    // texture first. fill is the part of the width kept from the left: at 0.25 the shader discards
    // the right three quarters.
    void quad(const UiBox& box, Shape shape, Color color, float radiusPx = 0, float fill = 1,
              Vec2 knob = {0, 0}) {
        // Nothing would show. This also covers a slider at zero, whose filled part has no width.
        if (color.a <= 0.001f || box.size().x <= 0 || box.size().y <= 0) return;
        const ShapeProgram* sp = use(shape);
        if (!sp) return;
        glUniform4f(sp->uRect, box.min.x, box.min.y, box.max.x, box.max.y);
        glUniform4f(sp->uColor, color.r, color.g, color.b, color.a);
        // The size in pixels lets the shader measure distances in pixels, so edges are softened
        // over one pixel at any size: coverage is 0.5 on the edge and 0 half a pixel outside.
        glUniform2f(sp->uSize, box.size().x, box.size().y);
        glUniform1f(sp->uRadius, radiusPx);
        glUniform1f(sp->uFill, fill);
        glUniform2f(sp->uKnob, knob.x, knob.y);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        ++stats->quads;
    }

    // Draws from back to front: backing, key cap with its badge, outline, then the text itself.
    // alphaScale fades all of them together.
    void label(const UiNode& n, const Label& l, float alphaScale) {
        if (l.text.empty()) return;
        // The font is opened at the size it has on screen instead of stretching a texture: a
        // fontSize of 30 at scale 0.5 renders at 15 pixels. Below 4 the label is left out, and 400
        // is the upper limit.
        int px = static_cast<int>(std::lround(l.fontSize * n.scale.y));
        if (px < 4) return;
        px = std::min(px, 400);
        int align = l.alignment == TextAlign::Left    ? TTF_WRAPPED_ALIGN_LEFT
                    : l.alignment == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                      : TTF_WRAPPED_ALIGN_CENTER;
        // The box width in whole pixels is where lines break; it is part of the cache key, so a
        // resized box renders its text anew.
        int wrap = static_cast<int>(std::floor(n.box.size().x));
        const TextTexture* t = text({l.text, px, wrap, align});
        if (!t) return;
        float x = l.alignment == TextAlign::Left    ? n.box.min.x
                  : l.alignment == TextAlign::Right ? n.box.max.x - static_cast<float>(t->width)
                                                    : n.box.center().x - static_cast<float>(t->width) * 0.5f;
        float y = n.box.center().y - static_cast<float>(t->height) * 0.5f;
        // A key cap before the text: the pair sits where the text alone would.
        const TextTexture* cap = nullptr;
        float capW = 0, gap = 0;
        if (!l.badge.empty()) {
            // The badge is 80% of the text size, but not under 4 pixels. Its generous wrap width
            // keeps a key name on one line, and inkWidth then tells how wide it really is.
            const int capPx = std::max(4, static_cast<int>(std::lround(static_cast<float>(px) * 0.8f)));
            cap = text({l.badge, capPx, std::max(64, capPx * 16), TTF_WRAPPED_ALIGN_CENTER});
            if (cap) {
                // Padding of half the text size, with a minimum that keeps one-letter caps from
                // looking thin: at 20 pixels, a letter 10 wide would give 20 and gets 22, while a
                // word 30 wide gives 40.
                capW = std::max(static_cast<float>(cap->inkWidth) + static_cast<float>(px) * 0.5f,
                                static_cast<float>(px) * 1.1f);
                gap = static_cast<float>(px) * 0.35f;
                if (l.alignment == TextAlign::Center)
                    x += (capW + gap) * 0.5f;
                else if (l.alignment == TextAlign::Left)
                    x += capW + gap;
            }
        }
        // Whole pixels keep the glyphs sharp.
        x = std::floor(x);
        // The vertical position is rounded as well, for the same reason.
        y = std::floor(y);
        const float w = static_cast<float>(t->width), h = static_cast<float>(t->height);
        // From here positions go by the glyphs, not by the texture, which may have empty space on
        // either side.
        const float inkFrom = x + static_cast<float>(t->inkLeft);
        const float inkTo = inkFrom + static_cast<float>(t->inkWidth);
        // The cap ends one gap left of the first glyph. With right alignment the text keeps its
        // place and the cap extends to the left.
        const float capFrom = inkFrom - gap - capW;
        if (l.backing.a > 0) {
            // Snug round the words (and their key): a panel behind a short prompt is not as wide as its box.
            Vec2 pad{static_cast<float>(px) * 0.45f, static_cast<float>(px) * 0.12f};
            // Drawn before the text texture is bound, since this shape does not sample one.
            Color b = l.backing;
            b.a *= alphaScale;
            quad({{(cap ? capFrom : inkFrom) - pad.x, y - pad.y}, {inkTo + pad.x, y + h + pad.y}},
                 Shape::RoundedRect, b, static_cast<float>(px) * 0.35f);
        }
        if (cap) {
            // Slightly taller than the text size and centred on the whole text block, so beside
            // several lines it sits at half height.
            const float capH = static_cast<float>(px) * 1.15f;
            const float cy = y + h * 0.5f;
            UiBox box{{std::floor(capFrom), std::floor(cy - capH * 0.5f)},
                      {std::floor(capFrom + capW), std::floor(cy + capH * 0.5f)}};
            Color fill{0.08f, 0.07f, 0.08f, 0.85f * alphaScale}, rim{0.95f, 0.9f, 0.8f, alphaScale};
            quad(box, Shape::RoundedRect, fill, static_cast<float>(px) * 0.2f);
            quad(box, Shape::Outline, rim, static_cast<float>(px) * 0.2f);
            glBindTexture(GL_TEXTURE_2D, cap->texture);
            const float cw = static_cast<float>(cap->width), ch = static_cast<float>(cap->height);
            // The badge texture is wider than the cap, but its glyphs are centred in it, so
            // centring the texture centres the letters.
            const Vec2 at{std::floor(box.center().x - cw * 0.5f), std::floor(box.center().y - ch * 0.5f)};
            quad({at, {at.x + cw, at.y + ch}}, Shape::Text, {1, 1, 1, alphaScale});
        }
        // Bound only now: rendering or drawing the badge leaves its own texture bound.
        glBindTexture(GL_TEXTURE_2D, t->texture);
        if (l.outline > 0) {
            // At least one whole pixel, so a thin outline does not vanish in a small window.
            float o = std::max(1.0f, std::round(l.outline * n.scale.y));
            Color rim = l.outlineColor;
            // The outline also takes the text's alpha, so a fading text does not leave its rim
            // behind.
            rim.a *= alphaScale * l.color.a;
            static constexpr float kRing[8][2] = {{1, 0},       {-1, 0},       {0, 1},        {0, -1},
                                                  {0.7f, 0.7f}, {-0.7f, 0.7f}, {0.7f, -0.7f}, {-0.7f, -0.7f}};
            // The same glyphs in the outline colour, moved in eight directions. The diagonals use
            // 0.7 to keep about the same distance: for an outline of 3 they move by 2 pixels each
            // way.
            for (const auto& d : kRing) {
                float dx = std::round(d[0] * o), dy = std::round(d[1] * o);
                quad({{x + dx, y + dy}, {x + dx + w, y + dy + h}}, Shape::Text, rim);
            }
        }
        Color c = l.color;
        c.a *= alphaScale;
        // Last, so that the text covers the middle of the outline copies.
        quad({{x, y}, {x + w, y + h}}, Shape::Text, c);
        ++stats->labels;
    }
};

GlUiRenderer::GlUiRenderer(Log& log) : impl_(std::make_unique<Impl>(log)) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
GlUiRenderer::~GlUiRenderer() = default;

// False means only that the shaders cannot be built. Without a usable font it still returns true,
// and the UI is drawn without its labels.
bool GlUiRenderer::init(const std::string& fontPath) {
    Impl& m = *impl_;
    // The plain quad's program now, so that a driver that cannot build the shaders says so at once.
    if (!m.built(Shape::Plain)) return false;
    // Building leaves the program bound; it is released for whoever draws next.
    glUseProgram(0);
    glGenVertexArrays(1, &m.vao);

    m.fontPath = fontPath;
    if (m.fontPath.empty()) {
        for (const char* candidate : kFontCandidates) {
            // With an error code, a folder that cannot be looked into counts as no font instead of
            // throwing.
            std::error_code ec;
            if (std::filesystem::exists(candidate, ec)) {
                m.fontPath = candidate;
                break;
            }
        }
    }
    if (m.fontPath.empty()) {
        m.log.warning("UI: no DejaVu Sans font found; labels are left out");
        // Keeps font from trying to open an empty path.
        m.fontFailed = true;
    } else if (TTF_Init() != 0) {
        m.log.warning(std::string("UI: SDL_ttf does not start (") + TTF_GetError() +
                      "); labels are left out");
        m.fontFailed = true;
    } else {
        m.ttfStarted = true; // counted: other users of SDL_ttf keep theirs
    }
    return true;
}

// Lays the UI out for this window size and draws it over what is already in the default
// framebuffer, which is not cleared. Without an interaction, nothing is shown as hovered, pressed
// or focused.
void GlUiRenderer::draw(Engine& engine, int width, int height, const UiInteraction* interaction) {
    Impl& m = *impl_;
    stats_ = Stats{};
    m.stats = &stats_;
    ++m.drawCount;
    // The statistics have been reset by now, so a skipped draw reports zeros and not the figures
    // of the one before.
    if (!m.vao || width <= 0 || height <= 0) return;
    Vec2 window{static_cast<float>(width), static_cast<float>(height)};
    m.viewport = window;
    // The last draw ended with no program bound, and other renderers may have bound theirs since.
    m.current = nullptr;
    std::vector<UiNode> nodes = layoutUi(engine, window);

    // The state needed is set here outright, whatever the scene left behind. With the depth test
    // off, the order of the nodes alone decides what covers what.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    // Alpha has factors of its own so that an opaque framebuffer stays opaque: drawing 0.5 over 1
    // gives 0.5 + 1 * 0.5 = 1, where the colour factors would give 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(m.vao);
    glActiveTexture(GL_TEXTURE0);

    // Found from the same nodes that are drawn below, so the highlight agrees with what is on
    // screen.
    SceneObject* hovered = nullptr;
    if (interaction && interaction->hover().present)
        hovered = interaction->targetAt(nodes, interaction->hover().position);
    SceneObject* focused = interaction ? interaction->focused() : nullptr;

    for (const UiNode& n : nodes) {
        SceneObject& o = *n.object;
        SceneObject* target = uiTargetOf(&o);
        bool targetUsable = target && uiTargetUsable(*target);
        // Everything that belongs to an unusable button fades with it.
        float alphaScale = target && !targetUsable ? 0.45f : 1.0f;
        // Background first: the toggle, slider and label of the same object are drawn over its
        // image.
        if (auto* img = o.get<Image>(); img && img->enabled()) {
            SpriteLook look = spriteLook(img->sprite);
            Color c = img->color;
            if (img->followsBrightness) {
                float b = engine.services().settings.brightness;
                c = {brightnessCurve(c.r, b), brightnessCurve(c.g, b), brightnessCurve(c.b, b), c.a};
            }
            // Only the image of the target object itself reacts, not those of its children.
            // Unusable wins over pressed, and pressed over hovered.
            if (target == &o) {
                if (!targetUsable)
                    c = unusable(c);
                else if (interaction && interaction->isPressed(&o))
                    c = scaled(c, 0.7f);
                else if (hovered == &o)
                    c = lighten(c, 0.25f);
            }
            Vec2 knob{look.side, 0};
            // The one uniform serves two ends: the side for mouse and arrow, and the stick's
            // deflection, which moves the knob up to half the radius per unit.
            if (look.shape == Shape::Stick && interaction) knob = interaction->stickDeflection();
            const float fill = std::clamp(img->fillAmount, 0.0f, 1.0f);
            // If the picture cannot be had, the look is drawn instead, and for a name ending in
            // .png that is the plain quad.
            GLuint picture = namesPicture(img->sprite) ? m.picture(engine, img->sprite) : 0;
            if (picture) {
                glBindTexture(GL_TEXTURE_2D, picture);
                m.quad(n.box, Shape::Picture, c, 0, fill);
            } else {
                m.quad(n.box, look.shape, c, look.radius * n.scale.y, fill, knob);
            }
        }
        if (auto* t = o.get<Toggle>()) {
            // The check box is a square at the left end of the box, with the same margin above,
            // below and to the left: in a box of 200 by 50 it is 30 wide with margins of 10.
            float side = std::min(n.box.size().y, n.box.size().x) * 0.6f;
            float inset = (n.box.size().y - side) * 0.5f;
            UiBox check{{n.box.min.x + inset, n.box.min.y + inset},
                        {n.box.min.x + inset + side, n.box.min.y + inset + side}};
            Color frame = t->usable ? Color{0.9f, 0.9f, 0.9f, 1} : unusable({0.9f, 0.9f, 0.9f, 1});
            m.quad(check, Shape::Outline, frame, 4 * n.scale.y);
            if (t->isOn) {
                // A quarter off every side: a frame of 30 holds a mark of 15.
                UiBox inner{check.min + side * 0.25f, check.max - side * 0.25f};
                m.quad(inner, Shape::RoundedRect, frame, 2 * n.scale.y);
            }
        }
        if (auto* sl = o.get<Slider>()) {
            // A track across the box, filled up to the value, and a knob on it.
            float h = n.box.size().y;
            float knobR = h * 0.32f;
            // The track is shorter by a knob radius at each end, so the knob stays inside the box
            // at both extremes. In a box 50 high the radius is 16.
            float x0 = n.box.min.x + knobR, x1 = n.box.max.x - knobR;
            float cy = n.box.center().y;
            float at = x0 + (x1 - x0) * sl->fraction();
            UiBox track{{x0, cy - h * 0.09f}, {x1, cy + h * 0.09f}};
            UiBox filled{track.min, {at, track.max.y}};
            Color trackColor{0.22f, 0.2f, 0.2f, 1}, fillColor{0.78f, 0.12f, 0.09f, 1},
                knob{0.92f, 0.9f, 0.88f, 1};
            if (!targetUsable) {
                trackColor = unusable(trackColor);
                fillColor = unusable(fillColor);
                knob = unusable(knob);
            } else if (hovered == &o || (interaction && interaction->isPressed(&o))) {
                knob = lighten(fillColor, 0.6f);
            }
            // The radius is far too large on purpose: the shader cuts it to half the shorter side,
            // which rounds the ends fully.
            m.quad(track, Shape::RoundedRect, trackColor, h);
            m.quad(filled, Shape::RoundedRect, fillColor, h);
            m.quad({{at - knobR, cy - knobR}, {at + knobR, cy + knobR}}, Shape::Disc, knob);
        }
        if (auto* l = o.get<Label>(); l && l->enabled()) m.label(n, *l, alphaScale);
        // Drawn after everything else of this node, and not for a target that cannot be used now.
        if (focused == &o && targetUsable) {
            UiBox ring{n.box.min - Vec2(4, 4), n.box.max + Vec2(4, 4)};
            SpriteLook look = o.get<Image>() ? spriteLook(o.get<Image>()->sprite) : SpriteLook{};
            // The ring lies 4 pixels outside the box, so a rounded corner needs 4 more to run
            // parallel: a button's 18 at scale 1 becomes 22. Other shapes get a fixed 6.
            float radius = look.shape == Shape::RoundedRect ? look.radius * n.scale.y + 4 : 6;
            m.quad(ring, Shape::Outline, {1.0f, 0.85f, 0.4f, 0.95f}, radius);
        }
    }
    m.evictTexts();
    // Counted after eviction, so it tells what stays in memory.
    stats_.cachedTexts = static_cast<int>(m.texts.size());

    // Leaves nothing of the UI bound and blending off; the depth test and face culling stay off,
    // so a renderer that needs them must enable them itself.
    glBindVertexArray(0);
    glUseProgram(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_BLEND);
}

} // namespace nn::platform
