/*
 * Brings scenes live along two paths that both run through build and end in engine.replaceScene.
 * openNow does the whole job on the calling thread. loadScene and loadSceneAsync just leave work
 * for deferred: one pending index, or an entry in loads whose worker reads the file and then
 * raises ready or failedFlag. deferred looks at the asynchronous loads first, turns to the pending
 * index if none was activated, and so brings at most one scene live per call.
 */
#include "platform/scene/SceneManager.h"

#include "platform/core/Assets.h"
#include "platform/core/JsonFile.h"
#include "platform/log/Log.h"
#include "platform/scene/SceneBuilder.h"

namespace tw {

namespace {
SceneManager* instance = nullptr;
}

SceneManager::SceneManager(Engine& e) : engine(e) {
    // The manager constructed last is the one current() returns.
    instance = this;
    engine.addSubsystem(this);
}

SceneManager::~SceneManager() {
    // Workers write through a raw pointer into their SceneLoad, and destroying a joinable
    // std::thread ends the process, so they are joined before loads goes away.
    for (auto& l : loads)
        if (l->worker.joinable()) l->worker.join();
    engine.removeSubsystem(this);
    // If another manager was constructed since, it stays the current one.
    if (instance == this) instance = nullptr;
}

SceneManager* SceneManager::current() { return instance; }

bool SceneManager::loadBuildList(const std::string& file, std::string& error) {
    auto doc = JsonFile::read(file, error);
    if (!doc) return false;
    if (!doc->is_array() || doc->empty()) {
        error = file + ": $: expected a non-empty array of scene files";
        return false;
    }
    // Entries gather in a local list, so a bad one leaves the previous build list as it was. A
    // number in second place is reported as "$[1]".
    std::vector<std::string> list;
    for (size_t i = 0; i < doc->size(); ++i) {
        if (!(*doc)[i].is_string()) {
            error = file + ": $[" + std::to_string(i) + "]: expected a scene file name";
            return false;
        }
        list.push_back((*doc)[i].get<std::string>());
    }
    buildList = std::move(list);
    return true;
}

// An index outside the build list gives an empty string.
std::string SceneManager::sceneFile(int index) const {
    return indexValid(index) ? Assets::path(buildList[static_cast<size_t>(index)]) : std::string();
}

std::unique_ptr<Scene> SceneManager::build(int index, const Json& doc, std::vector<std::string>& errors) const {
    // An asynchronous load checked its index when it began; the build list may have changed since.
    if (!indexValid(index)) {
        errors.push_back("no scene with build index " + std::to_string(index) + " (the build list has " +
                         std::to_string(sceneCount()) + ")");
        return nullptr;
    }
    std::string file = buildList[static_cast<size_t>(index)];
    // The scene's name is its file name without folders or last extension: "levels/Dock.v2.json"
    // becomes "Dock.v2".
    std::string name = file;
    if (auto slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
    if (auto dot = name.rfind('.'); dot != std::string::npos) name = name.substr(0, dot);
    return SceneBuilder::buildScene(doc, sceneFile(index), name, index, errors);
}

// On failure the active scene stays, since replaceScene is reached only with a built scene.
bool SceneManager::openNow(int index, std::string& error) {
    if (!indexValid(index)) {
        error = "no scene with build index " + std::to_string(index) + " (the build list has " +
                std::to_string(sceneCount()) + ")";
        return false;
    }
    auto doc = JsonFile::read(sceneFile(index), error);
    if (!doc) return false;
    std::vector<std::string> errors;
    auto scene = build(index, *doc, errors);
    if (!scene) {
        // The errors from build are joined one per line; the fixed text covers a null scene that
        // came with no message.
        error = errors.empty() ? "scene could not be built" : errors.front();
        for (size_t i = 1; i < errors.size(); ++i)
            error += "\n" + errors[i];
        return false;
    }
    engine.replaceScene(std::move(scene));
    return true;
}

bool SceneManager::loadScene(int index) {
    if (!indexValid(index)) {
        Log::error("load scene: no scene with build index " + std::to_string(index));
        return false;
    }
    // One slot, not a queue: a second request before deferred runs replaces the first. The file is
    // not opened yet, so true says only that the index is valid.
    pendingIndex = index;
    return true;
}

std::shared_ptr<SceneLoad> SceneManager::loadSceneAsync(int index) {
    if (!indexValid(index)) {
        Log::error("load scene: no scene with build index " + std::to_string(index));
        return nullptr;
    }
    auto load = std::make_shared<SceneLoad>();
    load->index = index;
    // Resolved on the calling thread, so the worker has its own copy of the path and does not read
    // buildList.
    std::string file = sceneFile(index);
    // A raw pointer is enough because the entry in loads keeps the object alive until the worker
    // has been joined. A shared_ptr held by the worker could make it the last owner, destroying
    // its own thread object.
    SceneLoad* raw = load.get();
    load->worker = std::thread([raw, file] {
        raw->progressValue = 0.1f;
        std::string error;
        auto doc = JsonFile::read(file, error);
        // Templates the scene names are parsed here too, so building on the game thread is quick.
        if (doc) {
            raw->progressValue = 0.6f;
            // A std::function rather than auto, because the lambda has to call itself by name for
            // nested arrays and objects.
            std::function<void(const Json&)> warm = [&](const Json& j) {
                if (j.is_string()) {
                    const std::string& s = j.get_ref<const std::string&>();
                    // True for strings that start with the ten-character prefix;
                    // "@template:ui/button" asks for "ui/button". An error here is dropped and
                    // does not fail the load.
                    if (s.rfind("@template:", 0) == 0) {
                        std::string ignored;
                        Assets::templateData(s.substr(10), ignored);
                    }
                } else if (j.is_structured()) {
                    for (auto& e : j)
                        warm(e);
                }
            };
            warm(*doc);
        }
        std::lock_guard<std::mutex> hold(raw->lock);
        raw->document = doc;
        raw->error = error;
        if (!doc) raw->failedFlag = true;
        raw->progressValue = 0.9f;
        // Set last, so document and error are already in place when deferred sees it.
        raw->ready = true;
    });
    loads.push_back(load);
    return load;
}

int SceneManager::activeBuildIndex() const { return engine.scene().buildIndex(); }

std::vector<std::string> SceneManager::check(int index) const {
    if (!indexValid(index)) return {"no scene with build index " + std::to_string(index)};
    std::string error;
    auto doc = JsonFile::read(sceneFile(index), error);
    if (!doc) return {error};
    std::vector<std::string> errors;
    // The built scene is dropped at once; just the messages matter here.
    build(index, *doc, errors);
    return errors;
}

void SceneManager::deferred() {
    // After this join the threads are no longer joinable, which is why the later joins test for it
    // again.
    if (waitForLoads)
        for (auto& l : loads)
            if (l->worker.joinable()) l->worker.join();
    // No increment in the header: erasing moves the next entry into position i, so i advances only
    // past entries that stay.
    for (size_t i = 0; i < loads.size();) {
        auto& l = loads[i];
        if (l->failedFlag) {
            if (l->worker.joinable()) l->worker.join();
            Log::error("load scene " + std::to_string(l->index) + ": " + l->error);
            loads.erase(loads.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // A ready load whose activation is held back stays in the list and is looked at again on
        // the next call.
        if (l->ready && l->allowSceneActivation) {
            if (l->worker.joinable()) l->worker.join();
            std::vector<std::string> errors;
            auto scene = build(l->index, *l->document, errors);
            // l refers to a slot in loads and no longer names this load after the erase, so the
            // lines below use keep.
            auto keep = l; // the list entry goes before the old scene (and whoever held it) does
            loads.erase(loads.begin() + static_cast<std::ptrdiff_t>(i));
            if (!scene) {
                // Tells whoever holds the load that building failed; its progress stays at 0.9 and
                // done stays false.
                keep->failedFlag = true;
                for (auto& e : errors)
                    Log::error(e);
                continue;
            }
            // An activated asynchronous load cancels a loadScene request still waiting, which
            // would otherwise replace the new scene on the next call.
            pendingIndex = -1;
            engine.replaceScene(std::move(scene));
            keep->progressValue = 1.0f;
            keep->done = true;
            // Other ready loads wait for the next call.
            return;
        }
        ++i;
    }
    if (pendingIndex >= 0) {
        int index = pendingIndex;
        // Cleared before opening, so a scene that fails is not retried on each call and a request
        // made during the opening would be kept.
        pendingIndex = -1;
        std::string error;
        if (!openNow(index, error)) Log::error("load scene " + std::to_string(index) + ": " + error);
    }
}

} // namespace tw
