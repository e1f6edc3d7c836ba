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

    // Reads and parses a JSON file; on failure returns null and sets `error` to one line naming the
    // file, the place (line and column for a syntax error) and the reason. What it refuses (not a
    // regular file, too big, too deep, numbers out of range) is listed in JsonFile.
    static std::shared_ptr<const nlohmann::json> readJson(const std::string& file, std::string& error);

    // A template by name ("trucks/Pickup" is templates/trucks/Pickup.json), parsed once.
    static std::shared_ptr<const nlohmann::json> templateData(const std::string& name, std::string& error);
    static std::string templateFile(const std::string& name) { return path("templates/" + name + ".json"); }
    static void clearCache();
};

} // namespace tw
