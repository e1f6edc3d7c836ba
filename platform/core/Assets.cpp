/*
 * Holds the data folder's path and a cache of parsed templates, handed out as shared read-only
 * JSON, so a caller's copy outlives a cleared cache.
 */
#include "platform/core/Assets.h"

#include <map>
#include <mutex>

#include "platform/core/JsonFile.h"

namespace tw {

namespace {
std::string rootDir = "assets";
std::mutex cacheLock;
std::map<std::string, std::shared_ptr<const nlohmann::json>> templates;
} // namespace

void Assets::setRoot(std::string dir) {
    std::lock_guard<std::mutex> hold(cacheLock);
    // Templates are cached by name; another folder has other files under the same names.
    if (dir != rootDir) templates.clear();
    rootDir = std::move(dir);
}
const std::string& Assets::root() { return rootDir; }

std::shared_ptr<const nlohmann::json> Assets::templateData(const std::string& name, std::string& error) {
    std::lock_guard<std::mutex> hold(cacheLock);
    if (auto it = templates.find(name); it != templates.end()) return it->second;
    // Names that fail here never reach the cache, so the lookup above can come first.
    if (name.empty() || name.find("..") != std::string::npos || name.front() == '/') {
        error = "bad template name \"" + name + "\"";
        return nullptr;
    }
    auto data = JsonFile::read(templateFile(name), error);
    // A failed read is not stored, so the next request for that name tries the file again.
    if (data) templates[name] = data;
    return data;
}

void Assets::clearCache() {
    std::lock_guard<std::mutex> hold(cacheLock);
    templates.clear();
}

} // namespace tw
