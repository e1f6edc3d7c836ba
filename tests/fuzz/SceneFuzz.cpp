// The scene file loader: any text, read as the check-scenes tool reads a scene file and built the
// way every scene and template is built, against the game's real templates and materials. It may
// be refused with errors; it must never crash.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/Components.h"
#include "platform/core/Assets.h"
#include "platform/core/Engine.h"
#include "platform/core/JsonFile.h"
#include "platform/log/Log.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/render/Material.h"
#include "platform/scene/SceneBuilder.h"
#include "tests/fuzz/FuzzFiles.h"

namespace {

struct World {
    tw::PreferenceStore store;
    tw::Engine engine;
    World() {
        tw::Log::setEcho(false);
        tw::Assets::setRoot(std::string(TARNWICK_SOURCE_DIR) + "/assets");
        app::registerAllComponents();
        std::string error;
        tw::MaterialLibrary::instance().load(tw::Assets::path("materials.json"), error);
        engine.setPrefs(&store);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    const std::string file = fuzz::writeScratch("scene.json", data, size);
    std::string error;
    auto doc = tw::JsonFile::read(file, error);
    if (!doc) return 0;
    std::vector<std::string> errors;
    std::unique_ptr<tw::Scene> scene = tw::SceneBuilder::buildScene(*doc, file, "Fuzz", -1, errors);
    FUZZ_CHECK(scene || !errors.empty());
    return 0;
}
