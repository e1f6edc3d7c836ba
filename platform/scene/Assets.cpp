/*
 * Loads JSON files and keeps parsed templates by name for the whole process. templateData answers
 * from the cache or checks the name, reads the file through readJson and stores the result;
 * callers share one const document, which outlives a cleared cache while they hold it.
 */
#include "platform/scene/Assets.h"

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace tw {

namespace {
std::string rootDir = "assets";
std::mutex cacheLock;
std::map<std::string, std::shared_ptr<const nlohmann::json>> templates;
} // namespace

void Assets::setRoot(std::string dir) {
    // templateData holds this lock through its file read, so a change of root waits until that
    // read is stored.
    std::lock_guard<std::mutex> hold(cacheLock);
    // Templates are cached by name; another folder has other files under the same names.
    if (dir != rootDir) templates.clear();
    rootDir = std::move(dir);
}
const std::string& Assets::root() { return rootDir; }

std::shared_ptr<const nlohmann::json> Assets::readJson(const std::string& file, std::string& error) {
    // Binary mode keeps the bytes as they are in the file, so the parser's offset counts the same
    // characters.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file + ": cannot be read";
        return nullptr;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    try {
        return std::make_shared<const nlohmann::json>(nlohmann::json::parse(text));
    } catch (const nlohmann::json::parse_error& e) {
        // Turn the byte offset into a line and column a person can find.
        size_t at = std::min(e.byte > 0 ? e.byte - 1 : 0, text.size());
        int line = 1, col = 1;
        for (size_t i = 0; i < at; ++i) {
            if (text[i] == '\n') {
                ++line;
                col = 1;
            } else {
                ++col;
            }
        }
        std::string what = e.what();
        if (auto p = what.find("parse error"); p != std::string::npos) what = what.substr(p);
        error = file + ":" + std::to_string(line) + ":" + std::to_string(col) + ": malformed JSON: " + what;
        return nullptr;
    }
}

std::shared_ptr<const nlohmann::json> Assets::templateData(const std::string& name, std::string& error) {
    std::lock_guard<std::mutex> hold(cacheLock);
    if (auto it = templates.find(name); it != templates.end()) return it->second;
    // The empty test comes first because front() needs a character. Two dots are refused anywhere
    // in the name, even in "a..b".
    if (name.empty() || name.find("..") != std::string::npos || name.front() == '/') {
        error = "bad template name \"" + name + "\"";
        return nullptr;
    }
    auto data = readJson(templateFile(name), error);
    // Only successes are stored, so a file that failed is read again on the next request.
    if (data) templates[name] = data;
    return data;
}

void Assets::clearCache() {
    std::lock_guard<std::mutex> hold(cacheLock);
    templates.clear();
}

} // namespace tw
