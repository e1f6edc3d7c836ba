#include "platform/core/Engine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/core/Time.h"
#include "platform/log/Log.h"
#include "platform/prefs/PreferenceStore.h"

namespace tw {

namespace {
Engine* instance = nullptr;
constexpr int kFrameList = 0, kAfterList = 1, kPhysicsList = 2;
constexpr HookMask kListHooks[3] = {HookFrame, HookAfterFrame, HookPhysicsStep};
// Frame times are floats a hair off their nominal value (0.02f is just under 0.02), so a wait
// that is due within this many seconds counts as due; far below any frame's length.
constexpr double kWaitSlack = 1e-4;
} // namespace

Engine::Engine() : activeScene(std::make_unique<Scene>()) {
    instance = this;
    Time::reset();
    activeScene->makeLive();
}

Engine::~Engine() {
    // Routines go while their owners are still there (their locals may reach them), then the
    // objects, then whatever the objects' last hooks started.
    dropAllRoutines();
    activeScene->clear();
    dropAllRoutines();
    if (instance == this) instance = nullptr;
}

Engine& Engine::current() {
    if (!instance) {
        std::fputs("tarnwick: no engine is running (Engine::current)\n", stderr);
        std::abort();
    }
    return *instance;
}
Engine* Engine::currentOrNull() { return instance; }

void Engine::reportException(const Component* context, const char* hook, const char* what) {
    // Guarded calls run on components whose memory is there (one being destroyed included: its
    // onDisable and onDestroy run before it goes), so the path can always be read.
    std::string where = context && context->owner ? context->object().path() : std::string("?");
    Log::error(std::string(hook) + " of " + (context ? context->typeName() : "?") + " on " + where + " threw: " + what);
}

void Engine::setPrefs(PreferenceStore* s) {
    store = s;
    if (store) store->makeCurrent();
}

PreferenceStore& Engine::prefs() {
    if (!store) {
        fallbackStore = std::make_unique<PreferenceStore>();
        setPrefs(fallbackStore.get());
    }
    return *store;
}

void Engine::addSubsystem(Subsystem* s) {
    if (s && std::find(subsystems.begin(), subsystems.end(), s) == subsystems.end()) subsystems.push_back(s);
}

void Engine::removeSubsystem(Subsystem* s) {
    subsystems.erase(std::remove(subsystems.begin(), subsystems.end(), s), subsystems.end());
}

void Engine::replaceScene(std::unique_ptr<Scene> next) {
    for (Subsystem* s : subsystems)
        s->sceneClosing(*activeScene);
    // Every routine and delayed call belongs to a component of the old scene. They end first,
    // while their owners are still there, then the objects go, then anything their last hooks
    // started.
    dropAllRoutines();
    activeScene->clear();
    dropAllRoutines();
    // Start-up work queued by the old scene cannot matter any more.
    startQueue.clear();
    activeScene = std::move(next);
    activeScene->makeLive();
}

void Engine::enlist(Component& c) {
    for (int l = 0; l < 3; ++l) {
        if (!(c.hooks & kListHooks[l]) || c.slot[l] >= 0) continue;
        c.slot[l] = static_cast<int>(lists[l].size());
        lists[l].push_back(&c);
    }
    if (!c.started) startQueue.emplace_back(&c);
}

void Engine::unlist(Component& c) {
    for (int l = 0; l < 3; ++l) {
        if (c.slot[l] < 0) continue;
        auto& list = lists[l];
        size_t at = static_cast<size_t>(c.slot[l]);
        // The slot is right unless the component was listed by another engine (a second engine
        // made while the first still had objects); then look rather than write out of bounds.
        if (at >= list.size() || list[at] != &c)
            at = static_cast<size_t>(std::find(list.begin(), list.end(), &c) - list.begin());
        if (at < list.size()) {
            list[at] = nullptr;
            listDirty[l] = true;
        }
        c.slot[l] = -1;
    }
}

size_t Engine::listedCount(int l) const {
    if (l < 0 || l >= 3) return 0;
    // Entries of components taken off during this frame stay as null until the frame's end.
    auto missing = std::count(lists[l].begin(), lists[l].end(), nullptr);
    return lists[l].size() - static_cast<size_t>(missing);
}

void Engine::compact(int l) {
    auto& list = lists[l];
    size_t out = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        if (!list[i]) continue;
        list[i]->slot[l] = static_cast<int>(out);
        list[out++] = list[i];
    }
    list.resize(out);
    listDirty[l] = false;
}

void Engine::runList(int l, void (Component::*hook)(), const char* name) {
    auto& list = lists[l];
    // Components listed during this pass wait for the next one.
    const size_t n = list.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = list[i];
        if (!c || c->pendingDestroy || !c->started) continue;
        guarded(c, name, [&] { (c->*hook)(); });
    }
}

void Engine::runStarts() {
    // This batch only: components enabled by an onStart start in the next frame's start stage.
    // The batch is a vector of its own, so a scene replaced by a hook (which empties the queue)
    // leaves nothing to walk off the end of.
    starting.swap(startQueue);
    for (size_t i = 0; i < starting.size(); ++i) {
        Component* c = starting[i].get();
        if (!c || !c->live || c->started) continue;
        c->started = true;
        guarded(c, "onStart", [&] { c->onStart(); });
    }
    starting.clear();
}

void Engine::resume(const Component* owner, Routine::Handle h) {
    guarded(owner, "routine", [&] {
        h.resume();
        // An exception ended the routine; report it here, with the owner's path.
        if (std::exception_ptr e = std::exchange(h.promise().error, nullptr)) std::rethrow_exception(e);
    });
}

void Engine::schedule(Component& owner, Routine::Handle h) {
    // A routine runs at once up to its first wait.
    resume(&owner, h);
    if (h.done() || !owner.isAlive()) {
        h.destroy();
        return;
    }
    routines.push_back({h, owner.livenessRecord(), &owner});
}

void Engine::scheduleCall(Component& owner, std::function<void()> fn, float seconds) {
    if (!owner.isAlive()) return; // it could never run
    calls.push_back({std::move(fn), Time::sinceStart() + std::max(0.0f, seconds), owner.livenessRecord(), &owner});
}

void Engine::runRoutines(bool endOfFrameStage) {
    // Routines started during this pass wait for the next one.
    const size_t n = routines.size();
    bool removed = false;
    for (size_t i = 0; i < n && i < routines.size(); ++i) {
        if (!routines[i].handle) continue;
        Routine::Handle h = routines[i].handle;
        const Component* ownerPtr = routines[i].ownerPtr;
        auto owner = routines[i].owner.lock();
        if (!owner || !owner->alive) {
            h.destroy();
            routines[i].handle = nullptr;
            removed = true;
            continue;
        }
        RoutineWait& w = h.promise().wait;
        bool ready = false;
        switch (w.kind) {
        case RoutineWait::Kind::Seconds:
            ready =
                !endOfFrameStage && Time::frameCount() > w.setInFrame && Time::sinceStart() + kWaitSlack >= w.resumeAt;
            break;
        case RoutineWait::Kind::NextFrame: ready = !endOfFrameStage && Time::frameCount() > w.setInFrame; break;
        case RoutineWait::Kind::EndOfFrame: ready = endOfFrameStage; break;
        case RoutineWait::Kind::Until:
            if (!endOfFrameStage) guarded(ownerPtr, "routine", [&] { ready = !w.predicate || w.predicate(); });
            break;
        case RoutineWait::Kind::None: ready = !endOfFrameStage; break;
        }
        if (!ready) continue;
        w = RoutineWait{};
        resume(ownerPtr, h);
        // Index again: the routine may have started others, and the list may have moved.
        if (i < routines.size() && h.done()) {
            h.destroy();
            routines[i].handle = nullptr;
            removed = true;
        }
    }
    if (removed)
        routines.erase(std::remove_if(routines.begin(), routines.end(), [](auto& r) { return !r.handle; }),
                       routines.end());
}

void Engine::runCalls() {
    // Calls made during this pass wait for the next one.
    const size_t n = calls.size();
    bool removed = false;
    for (size_t i = 0; i < n && i < calls.size(); ++i) {
        auto owner = calls[i].owner.lock();
        if (!owner || !owner->alive) {
            calls[i].fn = nullptr;
            removed = true;
            continue;
        }
        if (Time::sinceStart() + kWaitSlack < calls[i].at || !calls[i].fn) continue;
        auto fn = std::move(calls[i].fn);
        calls[i].fn = nullptr;
        removed = true;
        const Component* ownerPtr = calls[i].ownerPtr;
        guarded(ownerPtr, "invoke", fn);
    }
    if (removed) calls.erase(std::remove_if(calls.begin(), calls.end(), [](auto& c) { return !c.fn; }), calls.end());
}

void Engine::dropAllRoutines() {
    // Moved out first: a routine's locals may start or drop routines as they go.
    auto ending = std::move(routines);
    routines.clear();
    for (auto& r : ending)
        if (r.handle) r.handle.destroy();
    auto dropped = std::move(calls);
    calls.clear();
}

void Engine::dropDeadRoutines() {
    auto dead = [](const std::weak_ptr<Liveness>& w) {
        auto l = w.lock();
        return !l || !l->alive;
    };
    for (size_t i = 0; i < routines.size(); ++i)
        if (routines[i].handle && dead(routines[i].owner)) {
            Routine::Handle h = routines[i].handle;
            routines[i].handle = nullptr;
            h.destroy();
        }
    routines.erase(std::remove_if(routines.begin(), routines.end(), [](auto& r) { return !r.handle; }), routines.end());
    calls.erase(std::remove_if(calls.begin(), calls.end(), [&](auto& c) { return !c.fn || dead(c.owner); }),
                calls.end());
}

void Engine::frame(float unscaledDelta) {
    // Each stage's length on the steady clock, for the frame statistics.
    using Clock = std::chrono::steady_clock;
    StageTimes& st = lastStages;
    auto mark = Clock::now();
    auto lap = [&](double& into) {
        auto now = Clock::now();
        into = std::chrono::duration<double, std::milli>(now - mark).count();
        mark = now;
    };

    // 1. Time.
    Time::beginFrame(unscaledDelta);

    // 2. Input.
    for (size_t i = 0; i < subsystems.size(); ++i)
        guarded(nullptr, "input", [&] { subsystems[i]->input(); });
    lap(st.input);

    // 3. Fixed steps.
    const double step = Time::fixedStep();
    accumulator += Time::delta();
    int steps = 0;
    while (accumulator + 1e-9 >= step && steps < kMaxStepsPerFrame) {
        accumulator -= step;
        ++steps;
        runList(kPhysicsList, &Component::onPhysicsStep, "onPhysicsStep");
        for (size_t i = 0; i < subsystems.size(); ++i)
            guarded(nullptr, "physics step", [&] { subsystems[i]->physicsStep(static_cast<float>(step)); });
    }
    if (steps == kMaxStepsPerFrame) accumulator = std::min(accumulator, step);
    lap(st.steps);

    // 4. Start, then the frame.
    if (!startQueue.empty()) runStarts();
    runList(kFrameList, &Component::onFrame, "onFrame");
    lap(st.update);

    // 5. Routines and delayed invocations.
    if (!routines.empty()) runRoutines(false);
    if (!calls.empty()) runCalls();
    lap(st.routines);

    // 6. After the frame.
    runList(kAfterList, &Component::onAfterFrame, "onAfterFrame");
    lap(st.afterFrame);

    // 7. Render, then the end of the frame.
    for (size_t i = 0; i < subsystems.size(); ++i)
        guarded(nullptr, "render", [&] { subsystems[i]->render(); });
    lap(st.render);
    if (!routines.empty()) runRoutines(true);
    lap(st.endOfFrame);

    // 8. Saved state.
    if (store && store->hasPendingChanges()) store->commit();
    lap(st.commit);

    // 9. Deferred work. Routines of the destroyed end before their owners' memory goes.
    if (activeScene->hasPendingDestroy()) {
        if (!routines.empty() || !calls.empty()) dropDeadRoutines();
        activeScene->sweep();
    }
    for (size_t i = 0; i < subsystems.size(); ++i)
        guarded(nullptr, "deferred", [&] { subsystems[i]->deferred(); });
    for (int l = 0; l < 3; ++l)
        if (listDirty[l]) compact(l);
    lap(st.deferred);
}

} // namespace tw
