#pragma once
// A small world for unit tests: an engine with an in-memory store, no window, no sound, every
// component type registered, and frames driven by hand with explicit frame times.

#include <string>

#include "app/Components.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/prefs/PreferenceStore.h"

struct TestWorld {
    tw::PreferenceStore store;
    tw::Engine engine;

    TestWorld() {
        app::registerAllComponents();
        engine.setPrefs(&store);
    }

    tw::Scene& scene() { return engine.scene(); }
    tw::SceneObject* make(const std::string& name, tw::SceneObject* parent = nullptr) {
        return engine.scene().createObject(name, parent);
    }
    void frames(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) engine.frame(dt);
    }
};

// Where the source tree's assets are, for scenario tests on the real scenes.
inline std::string sourceAssets() { return std::string(TARNWICK_SOURCE_DIR) + "/assets"; }
