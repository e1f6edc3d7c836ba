#pragma once
// Where the game's data lives (scenes, templates, materials, sounds, fonts) and the cache of
// parsed template files.

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace tw {

class Assets {
public:
    // The assets folder; set once at start-up (the binary's folder + "/assets" by default).
    static void setRoot(std::string dir);
    static const std::string& root();
    static std::string path(const std::string& relative) { return root() + "/" + relative; }

    // A template by name ("trucks/Pickup" is templates/trucks/Pickup.json), parsed once.
    static std::shared_ptr<const nlohmann::json> templateData(const std::string& name, std::string& error);
    static std::string templateFile(const std::string& name) { return path("templates/" + name + ".json"); }
    static void clearCache();
};

} // namespace tw
