/*
 * Owns the scene objects in numbered slots and drives them frame by frame. Objects enter through
 * adopt, wake through activationChanged, and leave through freeTree; ids carry a generation, so
 * resolve can tell a freed object from the slot's next tenant. Work that would upset a running
 * frame is put off: destroy and loadScene only record requests, and endFrame carries them out. A
 * frame runs beginFrame, updateWorld and endFrame in that order, since the first sets the clock
 * and the suspended flag that the second reads. Starts wait in startQueue_ and updates run from
 * updaters_.
 */
#include "platform/core/engine.h"

#include <algorithm>

#include "platform/core/world_components.h"
#include "platform/scene/scene_loader.h"
#include "platform/services/log.h"

namespace nn::platform {

namespace {
// The scheduler's test of whether a sequence's owner is active; a null component counts as
// inactive.
bool ownerActive(Component* c) {
    return c && c->object().activeInHierarchy();
}
} // namespace

Engine::Engine(Services& services, const Registry& registry)
    : services_(services), registry_(registry), scheduler_(&services.log), tweens_(*this) {
    scheduler_.setActiveTest(&ownerActive);
}

Engine::~Engine() {
    // A copy, because freeTree erases each root from roots_ while this loop runs.
    std::vector<SceneObject*> all = roots_;
    for (SceneObject* r : all)
        freeTree(*r);
    roots_.clear();
    scheduler_.cancelAll();
    physics_.reset();
}

// An id is good only while its generation matches the slot's. If slot 5 is freed at generation 2,
// the slot moves to 3, so an old id {5, 2} yields null even after the slot is reused.
SceneObject* Engine::resolve(ObjectId id) const {
    if (id.index >= slots_.size()) return nullptr;
    const Slot& s = slots_[id.index];
    return s.generation == id.generation ? s.object.get() : nullptr;
}

SceneObject* Engine::createObject(std::string name, SceneObject* parent) {
    auto obj = std::make_unique<SceneObject>(*this, std::move(name));
    SceneObject* raw = obj.get();
    adopt(std::move(obj), parent);
    // Waking comes after adoption, so the object already has its id and its place in the tree when
    // its callbacks run.
    wakeTree(*raw);
    return raw;
}

// Gives the object a slot, an id and a place in the tree, without waking it. Freed slots are
// reused before the table grows; instanceId_ is a running counter instead, so it differs even
// between two tenants of one slot.
void Engine::adopt(std::unique_ptr<SceneObject> object, SceneObject* parent) {
    SceneObject* raw = object.get();
    std::uint32_t index;
    if (!freeSlots_.empty()) {
        index = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    slots_[index].object = std::move(object);
    raw->id_ = {index, slots_[index].generation};
    raw->instanceId_ = nextInstanceId_++;
    raw->inScene_ = true;
    raw->parent_ = parent;
    SceneObject::transformsChanged();
    if (parent) {
        // A parent staged by the loader may list this child already; adding it again would make
        // tree walks visit it twice.
        if (std::find(parent->children_.begin(), parent->children_.end(), raw) == parent->children_.end())
            parent->children_.push_back(raw);
    } else {
        roots_.push_back(raw);
    }
    // Children staged by the loader are owned through their parent's tree until now.
    registerTree(*raw);
}

void Engine::registerTree(SceneObject& object) {
    for (auto& c : object.components_) {
        c->object_ = &object;
        Component& component = *c;
        if (!c->class_) c->class_ = registry_.find(std::type_index(typeid(component)));
        // A class the registry does not know is assumed to have updates, so its update() still
        // runs.
        if (!c->class_ || c->class_->updates) updaters_.push_back(c.get());
    }
}

void Engine::wakeTree(SceneObject& object) {
    object.refreshActive(false);
}

// On an active object in the scene the component wakes and is enabled before this returns. On a
// hidden object it waits for activationChanged, and on an object not yet in the scene registerTree
// lists it for updates later.
Component* Engine::attach(SceneObject& object, std::unique_ptr<Component> component) {
    Component* raw = component.get();
    raw->object_ = &object;
    if (!raw->class_) raw->class_ = registry_.find(std::type_index(typeid(*raw)));
    object.components_.push_back(std::move(component));
    if (object.watched_) object.queueWatchedChange();
    if (object.inScene_) {
        if (!raw->class_ || raw->class_->updates) updaters_.push_back(raw);
        if (object.activeInHierarchy_) {
            raw->awoken_ = true;
            raw->awake();
            // Checked afresh because awake() may have disabled the component or hidden its object.
            if (raw->enabled_ && object.activeInHierarchy_ && !raw->destroyed_) componentTakesPart(*raw);
        }
    }
    return raw;
}

// Tells an object's components that it became active or hidden. The first activation also runs
// awake(), once per component. With holdSequences, hiding pauses the sequences for a later return;
// without it they are stopped for good.
void Engine::activationChanged(SceneObject& object, bool active, bool holdSequences) {
    // Index loop: a component may add another while it wakes.
    for (std::size_t i = 0; i < object.components_.size(); ++i) {
        Component& c = *object.components_[i];
        if (active) {
            if (!c.awoken_) {
                c.awoken_ = true;
                c.awake();
                if (!object.activeInHierarchy_) return; // it hid its own object while waking
            }
            c.holdSequences(false);
            if (c.enabled_ && !c.destroyed_) componentTakesPart(c);
        } else {
            componentLeaves(c, holdSequences);
        }
        // A callback may have switched the object the other way; going on would give the remaining
        // components out-of-date news.
        if (object.activeInHierarchy_ != active) return;
    }
}

void Engine::componentTakesPart(Component& c) {
    if (c.takingPart_) return;
    // Set before onEnable(), so a nested call from inside the callback returns at once instead of
    // enabling twice.
    c.takingPart_ = true;
    c.onEnable();
    // startQueued_ keeps a component that is switched off and on within a frame from being queued
    // twice.
    if (!c.started_ && !c.startQueued_) {
        c.startQueued_ = true;
        startQueue_.push_back(&c);
    }
}

void Engine::componentLeaves(Component& c, bool holdSequences) {
    if (c.takingPart_) {
        c.takingPart_ = false;
        c.onDisable();
    }
    if (holdSequences)
        c.holdSequences(true);
    else
        c.stopAllSequences();
}

// Marks the whole subtree but queues only its top; the memory goes in flushDestroyed. Until then
// pointers to these objects stay valid, while searches and updates pass over them. A second call
// on a marked object does nothing.
void Engine::destroy(SceneObject* object) {
    if (!object || object->pendingDestroy_) return;
    std::vector<SceneObject*> stack{object};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        o->pendingDestroy_ = true;
        // The physics world lets go of it at its next look, as of anything hidden.
        if (o->watched_) o->queueWatchedChange();
        // Its updates stop at once; so do its sequences, rather than running steps until the frame ends.
        for (auto& c : o->components_)
            c->stopAllSequences();
        for (SceneObject* c : o->children_)
            stack.push_back(c);
    }
    destroyQueue_.push_back(object->id_);
}

// Frees a tree at once, in passes: onDisable for all, then onDestroy for all, then removal from
// the parent and the engine's lists, then the memory. The lists must be purged before the memory
// goes, as they hold plain pointers.
void Engine::freeTree(SceneObject& root) {
    // Every callback of the tree runs before any of it is freed, so onDestroy may still look at siblings.
    std::vector<SceneObject*> order;
    std::vector<SceneObject*> stack{&root};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        order.push_back(o);
        // Pushed in reverse so that the stack pops children in their own order, with each parent
        // ahead of its children.
        for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it)
            stack.push_back(*it);
    }
    for (SceneObject* o : order) {
        for (auto& c : o->components_) {
            if (c->takingPart_) {
                c->takingPart_ = false;
                c->onDisable();
            }
            c->stopAllSequences();
        }
    }
    for (SceneObject* o : order) {
        for (auto& c : o->components_) {
            if (!c->destroyed_) {
                c->destroyed_ = true;
                // A component that never woke gets no onDestroy(), so the two calls stay paired.
                if (c->awoken_) c->onDestroy();
            }
            // Repeated because onDestroy() itself may have started a sequence.
            c->stopAllSequences();
        }
        tweens_.killAll(*o);
    }
    if (root.parent_) {
        SceneObject::transformsChanged();
        std::erase(root.parent_->children_, &root);
    } else {
        std::erase(roots_, &root);
    }
    // One pass over each list, not one per component: a big tree freed before its starts ran (two loads
    // without a frame between) would otherwise cost its size times the queue's.
    bool anyComponent = false, anyQueued = false;
    for (SceneObject* o : order) {
        for (auto& c : o->components_) {
            anyComponent = true;
            anyQueued = anyQueued || c->startQueued_;
        }
    }
    auto destroyed = [](Component* c) { return c->destroyed_; };
    if (anyQueued) std::erase_if(startQueue_, destroyed);
    if (anyComponent) std::erase_if(updaters_, destroyed);
    // Free children before their parents: a slot's object owns nothing but itself.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        SceneObject* o = *it;
        Slot& s = slots_[o->id_.index];
        // From here on every id handed out for this object resolves to null.
        ++s.generation;
        freeSlots_.push_back(o->id_.index);
        // Moved out first, so the slot is already empty while the destructor runs.
        std::unique_ptr<SceneObject> gone = std::move(s.object);
        gone->children_.clear();
    }
}

// Replaces the contents of out with the watched objects changed since the last call. Objects freed
// in the meantime no longer resolve and drop out; clearing changeQueued_ lets the others be queued
// again.
void Engine::takeWatchedChanges(std::vector<SceneObject*>& out) {
    out.clear();
    // Each object is queued once at most: room for all of them keeps a steady frame from allocating.
    if (watchedChanges_.capacity() < slots_.size()) watchedChanges_.reserve(slots_.size());
    if (out.capacity() < slots_.size()) out.reserve(slots_.size());
    for (ObjectId id : watchedChanges_) {
        if (SceneObject* o = resolve(id)) {
            o->changeQueued_ = false;
            out.push_back(o);
        }
    }
    watchedChanges_.clear();
}

void Engine::flushDestroyed() {
    // Callbacks run by freeTree may destroy more objects. Those land in the emptied queue and are
    // handled by another round, so nothing is left pending on return.
    while (!destroyQueue_.empty()) {
        destroyBatch_.clear();
        destroyBatch_.swap(destroyQueue_);
        for (ObjectId id : destroyBatch_) {
            // An earlier entry may have freed it already, with its parent.
            if (SceneObject* o = resolve(id)) freeTree(*o);
        }
    }
}

namespace {
// The walks below recurse rather than keep a stack vector: game code runs them every frame, and a frame
// should not allocate. Depth first, parents before children, in child order.
template <class Pred>
SceneObject* firstActive(SceneObject& o, const Pred& pred) {
    // A hidden or dying object rules out its whole subtree, so children below it are not looked
    // at.
    if (!o.activeInHierarchy() || o.pendingDestroy()) return nullptr;
    if (pred(o)) return &o;
    for (SceneObject* c : o.children()) {
        if (SceneObject* found = firstActive(*c, pred)) return found;
    }
    return nullptr;
}

void visitTree(SceneObject& o, const std::function<void(SceneObject&)>& fn) {
    fn(o);
    // By index: the callback may add children.
    for (std::size_t i = 0; i < o.children().size(); ++i)
        visitTree(*o.children()[i], fn);
}
} // namespace

// A plain name is searched through the active trees at all depths. With a slash it is a path from
// a root, and only the first object found there is considered: if that one is hidden the result is
// null.
SceneObject* Engine::find(std::string_view nameOrPath) const {
    if (nameOrPath.find('/') != std::string_view::npos) {
        SceneObject* o = findByPath(nameOrPath);
        return o && o->activeInHierarchy() && !o->pendingDestroy() ? o : nullptr;
    }
    for (SceneObject* r : roots_) {
        if (SceneObject* o = firstActive(*r, [&](SceneObject& x) { return x.name() == nameOrPath; }))
            return o;
    }
    return nullptr;
}

// "Room/Table/Lamp" looks for a root "Room" and asks it for "Table/Lamp"; if that fails, the next
// root called "Room" is tried. Without a slash only roots are compared. Hidden objects are found
// too, unlike in find.
SceneObject* Engine::findByPath(std::string_view path) const {
    std::size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    for (SceneObject* r : roots_) {
        if (r->name() != first || r->pendingDestroy()) continue;
        if (slash == std::string_view::npos) return r;
        if (SceneObject* o = r->findChild(path.substr(slash + 1))) return o;
    }
    return nullptr;
}

SceneObject* Engine::findWithTag(std::string_view tag) const {
    for (SceneObject* r : roots_) {
        if (SceneObject* o = firstActive(*r, [&](SceneObject& x) { return x.tag() == tag; })) return o;
    }
    return nullptr;
}

std::vector<SceneObject*> Engine::findAllWithTag(std::string_view tag) const {
    std::vector<SceneObject*> all;
    forEachObject([&](SceneObject& o) {
        if (o.activeInHierarchy() && !o.pendingDestroy() && o.tag() == tag) all.push_back(&o);
    });
    return all;
}

// Visits hidden objects and those awaiting destruction as well, so callers filter for themselves.
// The index loop allows the callback to create new roots, which are then visited too.
void Engine::forEachObject(const std::function<void(SceneObject&)>& fn) const {
    for (std::size_t i = 0; i < roots_.size(); ++i)
        visitTree(*roots_[i], fn);
}

void Engine::markSurvivesLoads(SceneObject* object) {
    if (!object) return;
    // Only whole trees survive: a child goes to the top first.
    if (object->parent()) object->setParent(nullptr, true);
    object->survivesLoads_ = true;
}

// The mark sits on the root, so a child is judged by the top of its tree; null gives false.
bool Engine::survivesLoads(const SceneObject* object) const {
    while (object && object->parent())
        object = object->parent();
    return object && object->survivesLoads_;
}

void Engine::loadScene(int buildIndex) {
    // Only noted here; the load happens in endFrame. Of several requests in a frame the last one
    // wins.
    pendingLoad_ = buildIndex;
}

// The name is looked up at once, so an unknown one is logged and recorded right here. A load
// already pending is left as it was.
void Engine::loadScene(std::string_view name) {
    int index = library_ ? library_->indexOf(name) : -1;
    if (index < 0) {
        std::string why =
            "Scene '" + std::string(name) + "' couldn't be loaded because it is not in the build order";
        log().error(why);
        ++failedLoads_;
        lastFailedLoad_ = {-1, std::string(name), {why}};
        return;
    }
    pendingLoad_ = index;
}

bool Engine::loadSceneNow(int buildIndex, std::vector<std::string>* errors) {
    std::vector<std::string> local;
    // Callers who pass no list still need somewhere for the messages to go.
    std::vector<std::string>& errs = errors ? *errors : local;
    if (!library_) {
        errs.push_back("no scene library");
        return false;
    }
    if (buildIndex < 0 || buildIndex >= static_cast<int>(library_->build().size())) {
        errs.push_back("build position " + std::to_string(buildIndex) + " is not in the build order");
        return false;
    }
    return loadSceneFile(*this, *library_, buildIndex, errs);
}

void Engine::performPendingLoad() {
    if (!pendingLoad_) return;
    int index = *pendingLoad_;
    // Cleared before loading, so that a load requested by a component waking in the new scene is
    // kept for the next frame's end.
    pendingLoad_.reset();
    std::vector<std::string> errors;
    if (!loadSceneNow(index, &errors)) {
        for (const std::string& e : errors)
            log().error(e);
        ++failedLoads_;
        lastFailedLoad_.buildIndex = index;
        // The record carries the scene's name where the index is within the build order, otherwise
        // the number as text.
        lastFailedLoad_.scene = library_ && index >= 0 && index < static_cast<int>(library_->build().size())
                                    ? library_->build()[static_cast<std::size_t>(index)].name
                                    : std::to_string(index);
        lastFailedLoad_.errors = std::move(errors);
    }
}

// Swaps the scene in fixed steps: free what was pending and each root not marked to survive, adopt
// the new objects, run beforeWake, settle the active flags, then wake. beforeWake therefore sees
// all new objects in place with none of their components woken by this load.
void Engine::replaceScene(std::vector<std::unique_ptr<SceneObject>> objects, int buildIndex,
                          const std::function<void()>& beforeWake) {
    flushDestroyed();
    std::vector<SceneObject*> old = roots_;
    for (SceneObject* r : old) {
        if (!r->survivesLoads_) freeTree(*r);
    }
    activeScene_ = buildIndex;
    ++sceneLoads_;
    // Parents come before their children; the staged parent and child links are kept.
    std::vector<ObjectRef> order;
    order.reserve(objects.size());
    for (auto& o : objects) {
        SceneObject* raw = o.get();
        adopt(std::move(o), raw->parent_);
        order.emplace_back(raw);
    }
    if (beforeWake) beforeWake();
    // The whole scene is active before anything wakes, so a component waking first can find any object.
    for (const ObjectRef& r : order) {
        SceneObject* o = r.get();
        // Parents are earlier in the order, so their flag is already settled and one pass is
        // enough. An object switched on under a hidden parent comes out inactive.
        o->activeInHierarchy_ = o->activeSelf_ && (!o->parent_ || o->parent_->activeInHierarchy_);
    }
    for (const ObjectRef& r : order) {
        // Resolved again and checked, since a component woken earlier in this loop may have
        // removed, hidden or destroyed this object.
        SceneObject* o = r.get();
        if (o && o->activeInHierarchy_ && !o->pendingDestroy_) activationChanged(*o, true, false);
    }
}

int Engine::layerIndex(std::string_view name) const {
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        if (layers_[i] == name) return static_cast<int>(i);
    }
    return -1;
}

const std::string& Engine::layerName(int index) const {
    // Static, so the reference returned for an index out of range stays valid.
    static const std::string none;
    return index >= 0 && index < static_cast<int>(layers_.size()) ? layers_[index] : none;
}

std::string Engine::activeSceneName() const {
    if (!library_ || activeScene_ < 0 || activeScene_ >= static_cast<int>(library_->build().size()))
        return {};
    return library_->build()[activeScene_].name;
}

void Engine::setTimeScale(float scale) {
    time_.timeScale = scale < 0 ? 0 : scale;
}

void Engine::addFrameHook(FramePhase phase, std::function<void(Engine&)> hook) {
    hooks_.emplace_back(phase, std::move(hook));
}

void Engine::runHooks(FramePhase phase) {
    // Hooks of one phase run in the order they were added.
    for (auto& [p, hook] : hooks_) {
        if (p == phase) hook(*this);
    }
}

void Engine::runFrame(float realDelta) {
    beginFrame(realDelta);
    runHooks(FramePhase::Input);
    updateWorld();
    runHooks(FramePhase::Render);
    endFrame();
}

void Engine::beginFrame(float realDelta) {
    if (realDelta < 0) realDelta = 0;
    ++time_.frame;
    time_.unscaledDeltaTime = realDelta;
    // Fixed for the whole frame: a suspension that begins during updates takes effect from the
    // next frame, so the parts of one frame agree.
    frameSuspended_ = suspended_ || background_;
    // With realDelta 0.02 and timeScale 0.5, game time moves by 0.01 and real time by 0.02. While
    // suspended game time stands still, but real time still moves by 0.02.
    time_.deltaTime = frameSuspended_ ? 0 : realDelta * time_.timeScale;
    time_.time += time_.deltaTime;
    time_.realTime += realDelta;
    scheduler_.setClock(time_.time, time_.realTime, time_.frame);
}

void Engine::updateWorld() {
    if (frameSuspended_) {
        // Clearing the input drops presses made while suspended; lookCaptured is carried across so
        // the capture outlasts the suspension.
        const bool captured = input_.lookCaptured;
        input_.clear();
        input_.lookCaptured = captured;
    }
    input_.beginFrame();

    startScratch_.clear();
    // Swapping empties the queue, so components queued by a start() below wait there for the next
    // frame, and both buffers keep their capacity.
    startScratch_.swap(startQueue_);
    for (Component* c : startScratch_) {
        // Cleared even when the start is skipped; otherwise componentTakesPart would refuse to
        // queue the component again.
        c->startQueued_ = false;
        if (c->destroyed_ || c->started_ || c->object_->pendingDestroy()) continue;
        if (!c->isActiveAndEnabled()) continue; // queued again when it next takes part
        c->started_ = true;
        c->start();
    }
    // Start may have run on components that woke this frame; their own starts are next frame's.

    updateScratch_.assign(updaters_.begin(), updaters_.end());
    // Walks a copy because update() may create components, which grows updaters_. A component
    // disabled or destroyed by an earlier update this frame is caught by the checks.
    for (Component* c : updateScratch_) {
        if (c->destroyed_ || !c->started_ || !c->takingPart_) continue;
        if (c->object_->pendingDestroy() || !c->isActiveAndEnabled()) continue;
        c->update();
    }

    // Physics moves after the updates, so it sees what they changed this frame. Due sequences
    // follow, then tweens, and end-of-frame waits resume after both.
    if (physics_) physics_->advance(time_.deltaTime);
    scheduler_.resumeDue();
    tweens_.advance(time_.deltaTime);
    scheduler_.resumeEndOfFrame();
    // Audio advances by real time, which keeps running under suspension, so the flag must be set
    // first to hold the sources still.
    audio_.setSuspended(frameSuspended_);
    audio_.advance(time_.unscaledDeltaTime);
}

void Engine::endFrame() {
    // Objects destroyed this frame get their callbacks while the old scene is still in place,
    // before a pending load replaces it.
    flushDestroyed();
    performPendingLoad();
}

namespace {
// Whether a trigger volume reports contacts. A disabled collider silences it, while an object with
// no collider counts as armed.
bool volumeArmed(SceneObject& volume) {
    if (!volume.activeInHierarchy() || volume.pendingDestroy()) return false;
    auto* box = volume.get<Collider>();
    return !box || box->enabled();
}
} // namespace

void Engine::notifyTriggerEnter(SceneObject& volume, SceneObject& other) {
    if (!volumeArmed(volume)) return;
    // A handler may remove the other object; the guard is tested before each further component, so
    // none is handed an object that is gone. The index loop copes with handlers that add
    // components to the volume.
    ObjectRef guard(&other);
    for (std::size_t i = 0; i < volume.components_.size() && guard; ++i) {
        Component& c = *volume.components_[i];
        if (c.isActiveAndEnabled()) c.onTriggerEnter(other);
    }
}

void Engine::notifyTriggerExit(SceneObject& volume, SceneObject& other) {
    // A volume that has been hidden or had its collider disabled reports no exit, so a component
    // cannot count on one exit for each enter.
    if (!volumeArmed(volume)) return;
    ObjectRef guard(&other);
    for (std::size_t i = 0; i < volume.components_.size() && guard; ++i) {
        Component& c = *volume.components_[i];
        if (c.isActiveAndEnabled()) c.onTriggerExit(other);
    }
}

} // namespace nn::platform
