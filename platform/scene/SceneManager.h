#pragma once
// The build list and scene switching. Positions in the build list are build indices (0 is the
// menu). A single-scene load takes effect after the frame that asked for it; an asynchronous load
// reads and parses on a worker thread (progress up to 0.9, where it waits), and builds the objects
// on the game thread once activation is allowed. The worker never touches live objects.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/describe/Describe.h"

namespace tw {

// One asynchronous scene load, shared between the game thread and its worker.
class SceneLoad {
public:
    // 0 .. 0.9 while reading and parsing; 0.9 once ready to activate; 1 when the scene is active.
    float progress() const { return progressValue.load(); }
    bool isDone() const { return done.load(); }
    bool failed() const { return failedFlag.load(); }
    int buildIndex() const { return index; }
    // While false, a ready load waits at 0.9.
    bool allowSceneActivation = true;

private:
    friend class SceneManager;
    int index = -1;
    std::atomic<float> progressValue{0};
    std::atomic<bool> done{false}, ready{false}, failedFlag{false};
    std::mutex lock;
    std::shared_ptr<const Json> document; // set by the worker under `lock`
    std::string error;
    std::thread worker;
};

class SceneManager : public Subsystem {
public:
    SceneManager(Engine& engine);
    ~SceneManager() override;

    static SceneManager* current();

    // Reads the build list file (a JSON array of scene paths under the assets folder).
    bool loadBuildList(const std::string& file, std::string& error);
    void setBuildList(std::vector<std::string> scenes) { buildList = std::move(scenes); }
    const std::vector<std::string>& scenes() const { return buildList; }
    int sceneCount() const { return static_cast<int>(buildList.size()); }
    std::string sceneFile(int index) const;

    // Loads and activates a scene now (start-up, tools). False with `error` set when it is bad.
    bool openNow(int index, std::string& error);
    // Replaces the active scene after this frame. False (logged) for an unknown index.
    bool loadScene(int index);
    // Starts loading in the background; null (logged) for an unknown index.
    std::shared_ptr<SceneLoad> loadSceneAsync(int index);

    int activeBuildIndex() const;

    // When set, each frame's deferred stage waits for background reads to finish before looking
    // at them, so a load is ready at the same frame on any machine: headless runs are scripted by
    // frame number and must not depend on how busy the machine is.
    bool waitForLoads = false;

    // Loads and builds a scene without making it live, returning every error found.
    std::vector<std::string> check(int index) const;
    // Builds the scene at `index` from its parsed file, not live yet; null when it has errors (each
    // one appended to `errors`).
    std::unique_ptr<Scene> build(int index, const Json& doc, std::vector<std::string>& errors) const;

    void deferred() override;

private:
    bool indexValid(int index) const { return index >= 0 && index < sceneCount(); }

    Engine& engine;
    std::vector<std::string> buildList;
    int pendingIndex = -1;
    std::vector<std::shared_ptr<SceneLoad>> loads;
};

} // namespace tw
