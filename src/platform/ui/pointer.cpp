/*
 * Turns pointer events and navigation keys into button presses, slider and stick movement, and one
 * keyboard focus. Nearly every entry point lays the interface out afresh and works on that node
 * list, so a change between two events is picked up by the next. A Down stores what it landed on
 * in held_ under the pointer's id; later Moves and the Up act on that entry, not on what is then
 * under the pointer. Stick, taps and look gather in members until takeOnScreenInput hands them
 * over. navigate keeps focus_, focusAt_ and the panels_ stack in step, and followHover updates the
 * same three.
 */
#include "platform/ui/pointer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <unordered_map>

#include "platform/core/engine.h"
#include "platform/core/ui.h"

namespace nn::platform {

namespace {

// Mirrors y about the window's height: in a window 1080 high, y 100 from the top becomes 980 from
// the bottom.
Vec2 toYUp(Vec2 yDown, Vec2 windowSize) {
    return {yDown.x, windowSize.y - yDown.y};
}

// Null when the object is not in this layout, which callers must expect: a held control can vanish
// between two events.
const UiNode* nodeOf(const std::vector<UiNode>& nodes, const SceneObject* o) {
    for (const UiNode& n : nodes) {
        if (n.object == o) return &n;
    }
    return nullptr;
}

// Nothing and Blocked both carry no object, but pointer() leaves the first to the window and
// swallows the second.
enum class HitKind { Nothing, Blocked, Target, Stick, Interact, Examine };
struct Hit {
    HitKind kind = HitKind::Nothing;
    SceneObject* object = nullptr;
};

// Walks the draw order backwards, so the first box containing the point that gives an answer is
// the topmost. Elements that neither react nor block are passed over.
Hit hitTest(const std::vector<UiNode>& nodes, Vec2 p) {
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        if (!it->box.contains(p)) continue;
        SceneObject* o = it->object;
        SceneObject* parent = o->parent();
        // Only direct children of Controls count here, and one that is itself a button or toggle
        // falls through to be handled as an ordinary target.
        if (parent && parent->name() == "Controls" && uiTargetOf(o) != o) {
            if (o->name() == "Stick") return {HitKind::Stick, o};
            if (o->name() == "Interact") return {HitKind::Interact, o};
            if (o->name() == "Examine") return {HitKind::Examine, o};
        }
        if (SceneObject* t = uiTargetOf(o)) {
            if (uiTargetHidden(*t)) continue;
            if (uiTargetUsable(*t)) return {HitKind::Target, t};
            // An unusable target ends the search, so a press on a greyed button cannot reach a
            // button behind it.
            return {HitKind::Blocked, nullptr};
        }
        if (uiBlocksPointer(*o)) return {HitKind::Blocked, nullptr};
    }
    return {};
}

} // namespace

SceneObject* UiInteraction::targetAt(const std::vector<UiNode>& nodes, Vec2 pointYUp) const {
    Hit h = hitTest(nodes, pointYUp);
    return h.kind == HitKind::Target ? h.object : nullptr;
}

bool UiInteraction::pressHotkey(Engine& engine, std::string_view keyName, Vec2 windowSize) {
    auto same = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) ==
                          std::tolower(static_cast<unsigned char>(y));
               });
    };
    // Without this an empty key name would match the first button that has no hotkey.
    if (keyName.empty()) return false;
    std::vector<UiNode> nodes = layoutUi(engine, windowSize);
    for (std::size_t i = uiFirstUncovered(nodes, windowSize); i < nodes.size(); ++i) {
        auto* b = nodes[i].object->get<Button>();
        // A button that fails here or below is skipped rather than ending the search, so two
        // buttons may share a hotkey and the one that can be reached gets it.
        if (!b || !same(b->hotkey, keyName) || !b->canPress()) continue;
        // Under a panel or an advert the key does nothing, as a click there would.
        if (targetAt(nodes, nodes[i].box.center()) != nodes[i].object) continue;
        return b->press();
    }
    return false;
}

// True for as long as the pointer is down, even after it has been dragged off the element;
// releasing there presses nothing.
bool UiInteraction::isPressed(const SceneObject* object) const {
    if (!object) return false;
    for (const auto& [id, h] : held_) {
        if ((h.role == Role::Target || h.role == Role::Slide) && h.object.get() == object) return true;
    }
    return false;
}

void UiInteraction::slide(const Held& h, const std::vector<UiNode>& nodes) {
    const UiNode* n = nodeOf(nodes, h.object.get());
    auto* slider = h.object ? h.object->get<Slider>() : nullptr;
    if (!n || !slider || !slider->canUse()) return;
    // The knob's centre travels between half a knob from either end, as it is drawn.
    float knob = n->box.size().y * 0.32f;
    // For a box 200 wide and 50 high the knob inset is 16 and the span 168, so a pointer 100 from
    // the left edge gives (100 - 16) / 168 = 0.5. Beyond the insets the fraction passed on is
    // below 0 or above 1.
    float span = n->box.size().x - 2 * knob;
    if (span <= 0) return;
    slider->setFraction((h.last.x - n->box.min.x - knob) / span);
}

void UiInteraction::updateStick(const Held& h, const std::vector<UiNode>& nodes) {
    const UiNode* n = nodeOf(nodes, h.object.get());
    if (!n) {
        stickMove_ = {0, 0};
        return;
    }
    // Half the shorter side gives full deflection, and the floor of 1 keeps an empty box from
    // dividing by zero. On a 200 pixel square, 50 pixels right of centre gives 0.5, and 300 pixels
    // gives 1, since longer vectors are cut to unit length.
    float radius = std::max(1.0f, std::min(n->box.size().x, n->box.size().y) * 0.5f);
    Vec2 d = (h.last - n->box.center()) / radius;
    float len = glm::length(d);
    stickMove_ = len > 1 ? d / len : d;
}

bool UiInteraction::pointer(Engine& engine, const UiPointerEvent& event, Vec2 windowSize) {
    Vec2 p = toYUp(event.position, windowSize);
    if (event.id == UiPointerEvent::kMouse) hover_ = {true, p};
    auto it = held_.find(event.id);
    switch (event.kind) {
    // Must come before the layout below, so that the very finger that brings the controls up can
    // also land on one of them.
    case UiPointerEvent::Kind::Down: {
        // The on-screen controls show from the first finger on.
        if (event.id != UiPointerEvent::kMouse) engine.input().touchSeen = true;
        std::vector<UiNode> nodes = layoutUi(engine, windowSize);
        Hit hit = hitTest(nodes, p);
        Held h;
        h.object = hit.object;
        h.last = p;
        switch (hit.kind) {
        case HitKind::Nothing:
            return false;
        case HitKind::Blocked:
            return true;
        case HitKind::Target:
            h.role = Role::Target;
            break;
        case HitKind::Stick:
            h.role = Role::Stick;
            break;
        case HitKind::Interact:
            h.role = Role::Interact;
            // Latched on the way down, so a tap that starts and ends between two calls of
            // takeOnScreenInput is still reported.
            interactTapped_ = true;
            break;
        case HitKind::Examine:
            h.role = Role::Examine;
            examineTapped_ = true;
            break;
        }
        // A slider follows the pointer from the first touch and gets no press on release, which is
        // why it leaves the Target role.
        if (h.role == Role::Target && h.object && h.object->get<Slider>()) h.role = Role::Slide;
        held_[event.id] = h;
        if (h.role == Role::Stick) updateStick(h, nodes);
        if (h.role == Role::Slide) slide(h, nodes);
        return true;
    }
    case UiPointerEvent::Kind::Move: {
        if (it == held_.end()) {
            if (event.id == UiPointerEvent::kMouse && focus_) followHover(engine, windowSize);
            return false;
        }
        Held& h = it->second;
        // The look takes the difference from the last position, so it must be added before h.last
        // is overwritten; the stick and slider read the new h.last, so they come after.
        if (h.role == Role::Look) look_ += p - h.last;
        h.last = p;
        if (h.role == Role::Stick) updateStick(h, layoutUi(engine, windowSize));
        if (h.role == Role::Slide) slide(h, layoutUi(engine, windowSize));
        return true;
    }
    case UiPointerEvent::Kind::Up: {
        if (it == held_.end()) return false;
        Held h = it->second;
        // Taken out of held_ before any press, so isPressed no longer reports this pointer while
        // the button's action runs.
        held_.erase(it);
        if (h.role == Role::Stick) stickMove_ = {0, 0};
        if (h.role == Role::Look) look_ += p - h.last;
        if (h.role == Role::Target) {
            SceneObject* released = targetAt(layoutUi(engine, windowSize), p);
            // The press counts only if the topmost target at the release point is the one first
            // pressed. The null check matters because a held object that is gone could otherwise
            // equal a release over nothing.
            if (released && released == h.object.get()) pressUiTarget(*released);
        }
        return true;
    }
    }
    return false;
}

// Meant to follow a Down for which pointer() returned false, as that call leaves no entry in
// held_. The entry has no object; later Moves with this id feed look_.
void UiInteraction::beginLookDrag(std::int64_t id, Vec2 positionYDown, Vec2 windowSize) {
    Held h;
    h.role = Role::Look;
    h.last = toYUp(positionYDown, windowSize);
    held_[id] = h;
}

// Dropping the entries cancels the presses: a later Up finds no entry and does nothing. The focus
// is kept.
void UiInteraction::releaseAll() {
    held_.clear();
    stickMove_ = {0, 0};
    look_ = {0, 0};
    hover_.present = false;
}

OnScreenInput UiInteraction::takeOnScreenInput(const Engine& engine) {
    OnScreenInput in;
    in.visible = onScreenControls(engine) != nullptr;
    if (!in.visible) {
        // Hidden under a held finger: let go of the controls, keep button presses pending.
        std::erase_if(held_, [](const auto& kv) {
            Role r = kv.second.role;
            return r == Role::Stick || r == Role::Interact || r == Role::Examine;
        });
        stickMove_ = {0, 0};
        interactTapped_ = examineTapped_ = false;
    }
    for (const auto& [id, h] : held_) {
        if (h.role == Role::Interact) in.interactHeld = true;
        if (h.role == Role::Examine) in.examineHeld = true;
    }
    // The stick's value persists between calls, since a finger held still sends no events, while
    // taps and look are cleared once handed over.
    in.move = stickMove_;
    in.interactTapped = interactTapped_;
    in.examineTapped = examineTapped_;
    in.lookPixels = look_;
    interactTapped_ = examineTapped_ = false;
    look_ = {0, 0};
    return in;
}

// Also records the focus in the top panel's entry, so coming back to that panel restores the
// control the mouse chose, not the one the keys chose earlier.
void UiInteraction::followHover(Engine& engine, Vec2 windowSize) {
    std::vector<UiNode> nodes = layoutUi(engine, windowSize);
    SceneObject* under = targetAt(nodes, hover_.position);
    if (!under || under == focus_.get()) return;
    focus_ = ObjectRef(under);
    if (const UiNode* n = nodeOf(nodes, under)) focusAt_ = n->box.center();
    if (!panels_.empty()) panels_.back().second = focus_;
    walkingColumn_ = false;
}

void UiInteraction::navigate(Engine& engine, UiNav nav, Vec2 windowSize) {
    // A key takes over from the mouse: the button under a pointer that has not moved since is not lit.
    if (nav != UiNav::Show) hover_.present = false;
    std::vector<UiNode> nodes = layoutUi(engine, windowSize);
    std::unordered_map<const SceneObject*, std::size_t> order;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        order[nodes[i].object] = i;
    struct Candidate {
        SceneObject* object;
        UiBox box;
        long panel; // draw position of its panel, -1 for none
    };
    std::vector<Candidate> all;
    for (std::size_t i = uiFirstUncovered(nodes, windowSize); i < nodes.size(); ++i) {
        const UiNode& n = nodes[i];
        if (!uiTargetUsable(*n.object)) continue;
        SceneObject* panel = uiPanelOf(*n.object);
        long at = panel && order.count(panel) ? static_cast<long>(order[panel]) : -1;
        all.push_back({n.object, n.box, at});
    }
    if (all.empty()) {
        focus_ = ObjectRef();
        return;
    }
    // The panel drawn last wins: with usable controls on panels at draw positions 3 and 12, only
    // those on 12 are kept. Controls on no panel count as -1, so they can be reached only when no
    // panel has a usable control.
    long top = -1;
    for (const Candidate& c : all)
        top = std::max(top, c.panel);
    SceneObject* topPanel = top >= 0 ? nodes[static_cast<std::size_t>(top)].object : nullptr;
    std::vector<Candidate> list;
    for (const Candidate& c : all) {
        if (c.panel == top) list.push_back(c);
    }
    std::stable_sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) {
        const Vec2 ca = a.box.center(), cb = b.box.center();
        // Centres within a pixel in height count as one row and go left to right, so rounding in
        // the layout does not upset the reading order.
        if (std::abs(ca.y - cb.y) > 1) return ca.y > cb.y;
        return ca.x < cb.x;
    });
    auto find = [&](const SceneObject* o) {
        return std::find_if(list.begin(), list.end(), [&](const Candidate& c) { return c.object == o; });
    };
    auto current = find(focus_.get());
    // Which panel is on top: the same as before, one come back to, or a new one.
    // Panels hidden under another stay (the start screen under Settings); those gone with their scene go.
    std::erase_if(panels_, [&](const auto& p) { return !p.first.get() && p.first.get() != topPanel; });
    bool cameBack = false, fresh = false;
    if (panels_.empty() || panels_.back().first.get() != topPanel) {
        auto below = std::find_if(panels_.rbegin(), panels_.rend(),
                                  [&](const auto& p) { return p.first.get() == topPanel; });
        if (below != panels_.rend()) {
            // base() of the reverse iterator points just past the match, so with A, B, C stacked
            // and A on top again, B and C go and A stays last.
            panels_.erase(below.base(), panels_.end());
            cameBack = true;
        } else {
            constexpr std::size_t kDeepest = 16;
            if (panels_.size() >= kDeepest) panels_.erase(panels_.begin());
            panels_.emplace_back(ObjectRef(topPanel), ObjectRef());
            fresh = true;
            // A panel new under a resting pointer lights its focused button alone.
            hover_.present = false;
        }
    }
    bool settled = false;
    // With no focus yet on a new panel, Next, Previous and Activate skip this and choose their own
    // starting control further down.
    if (current == list.end() && (focus_ || cameBack || nav == UiNav::Show || panels_.back().second)) {
        if (cameBack) current = find(panels_.back().second.get());
        if (!fresh && !cameBack && panels_.back().second) {
            // The focused control went, another came in its place (a switch's On for its Off).
            current = std::min_element(list.begin(), list.end(), [&](const Candidate& a, const Candidate& b) {
                return glm::length(a.box.center() - focusAt_) < glm::length(b.box.center() - focusAt_);
            });
        }
        if (current == list.end()) {
            current = std::find_if(list.begin(), list.end(), [](const Candidate& c) {
                auto* b = c.object->get<Button>();
                return b && b->focusFirst;
            });
        }
        if (current == list.end()) current = list.begin();
        focus_ = current->object;
        // The key is spent on placing the focus: arrows then move no further and Activate does not
        // press a control the player had not seen focused. Next and Previous still step on from
        // it.
        settled = true;
    }
    std::size_t n = list.size();
    Slider* slider = current == list.end() ? nullptr : current->object->get<Slider>();
    // The nearest control in a direction: within the column (Up, Down), or the row (Left, Right).
    auto step = [&](Vec2 dir) -> SceneObject* {
        const UiBox& from = current->box;
        const Vec2 c0 = from.center();
        const Candidate* best = nullptr;
        const Candidate* wrap = nullptr;
        float bestD = 0, wrapD = 0;
        const float x = walkingColumn_ ? columnX_ : c0.x;
        for (const Candidate& c : list) {
            if (c.object == current->object) continue;
            const bool column = c.box.min.x <= x && x <= c.box.max.x;
            const bool row = c.box.min.y < from.max.y && from.min.y < c.box.max.y;
            if (dir.x == 0 ? !column : !row) continue;
            const float d = glm::dot(c.box.center() - c0, dir);
            if (d > 1 && (!best || d < bestD)) best = &c, bestD = d;
            // Keeps the farthest control on the opposite side, for wrapping. With centres at
            // heights 300, 200 and 100, Down from 100 finds nothing below and measures -200 and
            // -100, so it goes to 300. Left and Right do not wrap.
            if (d < -1 && (!wrap || d < wrapD)) wrap = &c, wrapD = d;
        }
        if (best) return best->object;
        return dir.x == 0 && wrap ? wrap->object : nullptr;
    };
    if (nav == UiNav::Left || nav == UiNav::Right) {
        if (slider) {
            slider->stepBy(nav == UiNav::Left ? -1 : 1);
            return;
        }
        if (current != list.end() && !settled) {
            if (SceneObject* next = step({nav == UiNav::Left ? -1.0f : 1.0f, 0})) {
                focus_ = next;
                current = find(next);
            }
        }
    } else if ((nav == UiNav::Up || nav == UiNav::Down) && current != list.end() && !settled) {
        // Fixed at the start of the walk, so passing through a wide or off-centre control does not
        // shift the column. Starting at x 200 and crossing a button centred on 400, the next step
        // still looks for boxes spanning 200.
        if (!walkingColumn_) columnX_ = current->box.center().x;
        walkingColumn_ = true;
        if (SceneObject* next = step({0, nav == UiNav::Up ? 1.0f : -1.0f})) {
            focus_ = next;
            current = find(next);
        }
    } else if (!settled || nav == UiNav::Next || nav == UiNav::Previous) {
        switch (nav) {
        case UiNav::Next:
            focus_ = current == list.end()
                         ? list.front().object
                         : list[(static_cast<std::size_t>(current - list.begin()) + 1) % n].object;
            break;
        case UiNav::Previous:
            // Adding n - 1 instead of subtracting 1 keeps the unsigned index from going below
            // zero: from index 0 of 4 it gives 3.
            focus_ = current == list.end()
                         ? list.back().object
                         : list[(static_cast<std::size_t>(current - list.begin()) + n - 1) % n].object;
            break;
        case UiNav::Activate:
            if (current == list.end())
                focus_ = list.front().object;
            else
                pressUiTarget(*current->object);
            break;
        default:
            break;
        }
        if (nav == UiNav::Next || nav == UiNav::Previous) current = find(focus_.get());
    }
    // The focus may have moved above, or a press may have changed it, so current is looked up
    // again; if the focus is not in the list, nothing is recorded.
    if (current == list.end() || current->object != focus_.get()) current = find(focus_.get());
    if (current == list.end()) return;
    // Any other move starts a new column walk from where the focus lands.
    if (nav != UiNav::Up && nav != UiNav::Down && (nav != UiNav::Show || settled)) walkingColumn_ = false;
    // Remembered so that, if this control is later replaced, the nearest one to this spot can take
    // the focus.
    focusAt_ = current->box.center();
    panels_.back().second = focus_;
}

} // namespace nn::platform
