// The script loader: any text, loaded as --script loads it. A script it accepts is then played for
// its first few frames over a small menu (a button that opens a panel of a toggle and a slider, and
// a hold button), so the steps it let through reach the input layer and the operations they name.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/Components.h"
#include "app/ScriptPlayer.h"
#include "platform/core/Engine.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/input/InputSystem.h"
#include "platform/log/Log.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/scene/SceneBuilder.h"
#include "platform/ui/UiRenderer.h"
#include "tests/fuzz/FuzzFiles.h"

namespace {

const char* const menu = R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Play", "components": [{"type": "RectTransform", "size": [200, 80]}, {"type": "Image"},
        {"type": "Button", "onClick": [{"target": "@Canvas/Panel", "call": "ActiveSwitch.SetActive", "arg": true}]}]},
    {"name": "Panel", "active": false, "components": [{"type": "ActiveSwitch"}], "children": [
        {"name": "Tick", "components": [{"type": "RectTransform"}, {"type": "Image"}, {"type": "Toggle"}]},
        {"name": "Volume", "components": [{"type": "RectTransform"}, {"type": "Image"}, {"type": "Slider"}]}]},
    {"name": "Gas", "components": [{"type": "RectTransform", "offset": [300, 0]}, {"type": "Image"},
        {"type": "HoldButton"}]}
]}]})";

constexpr int64_t framesPlayed = 4;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        tw::Log::setEcho(false);
        app::registerAllComponents();
        return true;
    }();
    (void)ready;
    const std::string file = fuzz::writeScratch("script.json", data, size);
    app::ScriptPlayer script;
    std::string error;
    if (!script.load(file, error)) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }

    tw::PreferenceStore store;
    tw::Engine engine;
    engine.setPrefs(&store);
    tw::Time::reset();
    tw::Input::reset();
    std::vector<std::string> errors;
    auto scene = tw::SceneBuilder::buildScene(nlohmann::json::parse(menu), "menu", "Menu", 0, errors);
    FUZZ_CHECK(scene);
    engine.replaceScene(std::move(scene));
    tw::InputSystem inputStage(false);
    engine.addSubsystem(&inputStage);
    engine.addSubsystem(&script);
    tw::UiRenderer ui;
    engine.addSubsystem(&ui);
    for (int64_t i = 0; i < std::min(script.lastFrame(), framesPlayed) && !script.failed(); ++i)
        engine.frame(1.0f / 60.0f);
    engine.removeSubsystem(&ui);
    engine.removeSubsystem(&script);
    engine.removeSubsystem(&inputStage);
    tw::Input::reset();
    return 0;
}
