#pragma once
// The frame loop and the services every component reaches: the active scene, the preference
// store, the routine scheduler and the subsystems (input, physics, rendering, audio, scene
// switching) that plug into fixed stages of the frame.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Routine.h"
#include "platform/core/Scene.h"

namespace tw {

class PreferenceStore;

// A platform service with work at fixed stages of the frame. Each stage is called for every
// subsystem in the order they were added.
class Subsystem {
public:
    virtual ~Subsystem() = default;
    // Stage 2: platform events become input; UI events are dispatched.
    virtual void input() {}
    // Stage 3, once per fixed step after every onPhysicsStep: step the world and deliver its
    // recorded trigger and collision events.
    virtual void physicsStep(float /*step*/) {}
    // Stage 7: draw.
    virtual void render() {}
    // Stage 9, after destroyed objects are gone: scene switches and other work that reshapes the
    // world.
    virtual void deferred() {}
    // The scene is about to be replaced (its objects are still alive).
    virtual void sceneClosing(Scene& /*scene*/) {}
};

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine running this process's frame loop; one at a time. current() aborts, with a
    // message, when there is none.
    static Engine& current();
    static Engine* currentOrNull();

    // One frame, in this order (every stage runs its callbacks inside a guard: an exception from
    // one component is logged with the object's path and the frame goes on):
    //  1. Time: the unscaled delta, clamped to Time::kMaximumDelta; scaled delta = delta x scale.
    //  2. Input: each subsystem's input() (platform events, UI dispatch, scripted actions).
    //  3. Fixed steps: an accumulator of scaled time runs whole fixed steps, at most
    //     kMaxStepsPerFrame of them: every enabled component's onPhysicsStep, then each
    //     subsystem's physicsStep() (the world steps, then its trigger and collision callbacks).
    //  4. onStart for enabled components not yet started, then onFrame for every enabled one.
    //  5. Routines and delayed invocations whose wait has elapsed.
    //  6. onAfterFrame.
    //  7. Each subsystem's render(), then the routines waiting for the end of the frame.
    //  8. The preference store commits what the frame changed, in one transaction.
    //  9. Destroyed objects go; then each subsystem's deferred() (a requested scene switch).
    void frame(float unscaledDelta);
    static constexpr int kMaxStepsPerFrame = 8;

    Scene& scene() { return *activeScene; }
    // Replaces the active scene: the old one's routines and delayed calls end, its objects are
    // destroyed (onDisable, onDestroy), then the new scene goes live. Not from inside a hook of
    // the old scene (the caller would be freed under its own feet): hooks ask SceneManager, which
    // switches after the frame.
    void replaceScene(std::unique_ptr<Scene> next);

    void setPrefs(PreferenceStore* store);
    PreferenceStore& prefs();

    // Subsystems are not owned; they must outlive their registration.
    void addSubsystem(Subsystem* s);
    void removeSubsystem(Subsystem* s);
    template <class T>
    T* subsystem() const {
        for (Subsystem* s : subsystems)
            if (auto* t = dynamic_cast<T*>(s)) return t;
        return nullptr;
    }

    void requestQuit() { quit = true; }
    bool quitRequested() const { return quit; }
    // Withdraws a quit request (a soak run starts the game over when its random player quits).
    void cancelQuit() { quit = false; }
    // Frames per second the windowed runner aims at (0: as fast as the display allows).
    int targetFrameRate = 60;

    // Runs `fn` inside the callback guard; a thrown exception is logged against `context`.
    template <class F>
    static void guarded(const Component* context, const char* hook, F&& fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            reportException(context, hook, e.what());
        } catch (...) {
            reportException(context, hook, "unknown exception");
        }
    }
    static void reportException(const Component* context, const char* hook, const char* what);

    // Component lifecycle plumbing (Component and SceneObject only).
    void enlist(Component& c);
    void unlist(Component& c);
    void schedule(Component& owner, Routine::Handle h);
    void scheduleCall(Component& owner, std::function<void()> fn, float seconds);
    // Counts for benches and tests: the components on list 0 (onFrame), 1 (onAfterFrame) or
    // 2 (onPhysicsStep), 0 for any other number; the routines waiting.
    size_t listedCount(int list) const;
    size_t routineCount() const { return routines.size(); }

    // Where the last frame's time went on this thread, milliseconds of the steady clock, stage by
    // stage (the render stage includes presenting the picture). Read by the window loop's
    // frame statistics and by benches; costs a clock read per stage.
    struct StageTimes {
        double input = 0, steps = 0, update = 0, routines = 0, afterFrame = 0, render = 0, endOfFrame = 0, commit = 0,
               deferred = 0;
        double total() const {
            return input + steps + update + routines + afterFrame + render + endOfFrame + commit + deferred;
        }
    };
    const StageTimes& stageTimes() const { return lastStages; }

private:
    struct ScheduledRoutine {
        Routine::Handle handle;
        std::weak_ptr<Liveness> owner;
        const Component* ownerPtr;
    };
    struct ScheduledCall {
        std::function<void()> fn;
        double at;
        std::weak_ptr<Liveness> owner;
        const Component* ownerPtr;
    };
    void runList(int list, void (Component::*hook)(), const char* name);
    void compact(int list);
    void runStarts();
    void runRoutines(bool endOfFrame);
    void runCalls();
    void resume(const Component* owner, Routine::Handle h);
    void dropAllRoutines();
    // Ends the routines and calls whose owners are destroyed, before the sweep frees the owners.
    void dropDeadRoutines();

    std::unique_ptr<Scene> activeScene;
    PreferenceStore* store = nullptr;
    std::unique_ptr<PreferenceStore> fallbackStore;
    std::vector<Subsystem*> subsystems;

    // 0: onFrame, 1: onAfterFrame, 2: onPhysicsStep; null slots are compacted between passes.
    std::vector<Component*> lists[3];
    bool listDirty[3] = {false, false, false};
    // Components waiting for onStart; `starting` is the batch being started (kept, with its
    // capacity, so the start stage allocates nothing in a steady game).
    std::vector<Ref<Component>> startQueue, starting;
    std::vector<ScheduledRoutine> routines;
    std::vector<ScheduledCall> calls;
    double accumulator = 0;
    bool quit = false;
    StageTimes lastStages;
};

} // namespace tw
