// The prefs and check-scenes tools of the tarnwick binary.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/Components.h"
#include "app/Game.h"
#include "platform/core/Assets.h"
#include "platform/core/JsonFile.h"
#include "platform/log/Log.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/render/Material.h"
#include "platform/scene/SceneBuilder.h"
#include "platform/scene/SceneManager.h"

namespace app {

namespace {

void fail(const std::string& line) { std::fprintf(stderr, "tarnwick: %s\n", line.c_str()); }

// The shortest text that reads back as exactly the same float.
std::string floatText(float v) {
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, p) : std::string("nan");
}

std::string valueText(const tw::PreferenceStore::Value& v) {
    switch (tw::PreferenceStore::typeOf(v)) {
    case tw::PreferenceStore::Type::Int: return std::to_string(std::get<int32_t>(v));
    case tw::PreferenceStore::Type::Float: return floatText(std::get<float>(v));
    case tw::PreferenceStore::Type::String: return std::get<std::string>(v);
    }
    return {};
}

// A key or string value as `prefs list` prints it: as it is, or, when it holds a control character
// (a tab or a line break would split the line) or starts with a double quote, in double quotes
// with \t, \n, \r, \", \\ and \xHH for the other control bytes.
std::string listText(const std::string& s) {
    bool plain = s.empty() || s[0] != '"';
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) plain = false;
    if (plain) return s;
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// Writes the bytes as they are: keys and values may hold zero bytes, which printf's %s would end at.
void printLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

const char* typeText(const tw::PreferenceStore::Value& v) {
    switch (tw::PreferenceStore::typeOf(v)) {
    case tw::PreferenceStore::Type::Int: return "int";
    case tw::PreferenceStore::Type::Float: return "float";
    case tw::PreferenceStore::Type::String: return "string";
    }
    return "?";
}

} // namespace

int runPrefsTool(const Options& o) {
    const auto& a = o.toolArgs;
    if (a.empty()) {
        fail("prefs needs list, get, set or erase (see tarnwick prefs --help)");
        return 2;
    }
    const std::string& verb = a[0];
    bool shapeOk = (verb == "list" && a.size() == 1) || (verb == "get" && a.size() == 2) ||
                   (verb == "set" && a.size() == 4) || (verb == "erase" && a.size() <= 2);
    if (!shapeOk) {
        fail("prefs " + verb + ": wrong words (see tarnwick prefs --help)");
        return 2;
    }
    tw::PreferenceStore::Value newValue;
    if (verb == "set") {
        const std::string &type = a[2], &text = a[3];
        if (type == "int") {
            int32_t i = 0;
            auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), i);
            if (ec != std::errc() || p != text.data() + text.size()) {
                fail("prefs set: \"" + text + "\" is not a 32-bit int");
                return 2;
            }
            newValue = i;
        } else if (type == "float") {
            float f = 0;
            auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), f);
            if (ec != std::errc() || p != text.data() + text.size() || !std::isfinite(f)) {
                fail("prefs set: \"" + text + "\" is not a float");
                return 2;
            }
            newValue = f;
        } else if (type == "string") {
            newValue = text;
        } else {
            fail("prefs set: the type is int, float or string, not \"" + type + "\"");
            return 2;
        }
    }

    tw::PreferenceStore store(dataDirFor(o) + "/prefs.db");
    // The store has said why in one line of its own; an empty listing would claim an empty save.
    if (store.access() == tw::PreferenceStore::Access::Unavailable) return 1;
    if (verb == "list") {
        for (auto& [key, value] : store.entries()) {
            const bool text = tw::PreferenceStore::typeOf(value) == tw::PreferenceStore::Type::String;
            printLine(listText(key) + "\t" + typeText(value) + "\t" +
                      (text ? listText(valueText(value)) : valueText(value)));
        }
        return 0;
    }
    if (verb == "get") {
        auto v = store.get(a[1]);
        if (!v) return 1;
        printLine(valueText(*v));
        return 0;
    }
    if (store.access() == tw::PreferenceStore::Access::ReadOnly) return 1;
    if (verb == "set")
        store.set(a[1], newValue);
    else if (a.size() == 2)
        store.erase(a[1]);
    else
        store.deleteAll();
    if (!store.commit()) {
        fail("prefs " + verb + ": the store refused the write");
        return 1;
    }
    return 0;
}

namespace {

// Makes a scene that built cleanly live in the check's own engine, as the game would, and keeps
// what its objects warn about as they are created (a terrain picture that cannot be read, a
// height grid the collider refuses): the game would show that level broken.
void activate(tw::Engine& engine, tw::PhysicsWorld& physics, std::unique_ptr<tw::Scene> scene, const std::string& file,
              std::vector<std::string>& errors) {
    if (!scene) return;
    tw::Log::Capture heard;
    engine.replaceScene(std::move(scene));
    // Colliders build their shapes before the first step or cast; a cast builds them now.
    tw::CastHit hit;
    physics.raycast({0, 0, 0}, {0, -1, 0}, 0.001f, hit);
    for (size_t i = 0; i < heard.lines().size(); ++i)
        if (heard.levels()[i] != tw::Log::Level::Info) errors.push_back(file + ": " + heard.lines()[i]);
}

} // namespace

int runCheckScenes(const Options& o) {
    tw::Assets::setRoot(defaultAssetsDir());
    registerAllComponents();
    tw::Log::setEcho(false);
    std::vector<std::string> errors;
    std::string error;
    if (!tw::MaterialLibrary::instance().load(tw::Assets::path("materials.json"), error)) errors.push_back(error);

    tw::PreferenceStore store;
    tw::Engine engine;
    engine.setPrefs(&store);
    // What colliders refuse to build is reported too.
    tw::PhysicsWorld physics(engine);
    tw::SceneManager scenes(engine);
    int checked = 0, templates = 0;
    if (!o.toolArgs.empty()) {
        // Scene files given by hand: checked as they stand, outside the build list.
        for (auto& file : o.toolArgs) {
            auto doc = tw::JsonFile::read(file, error);
            ++checked;
            if (!doc) {
                errors.push_back(error);
                continue;
            }
            activate(engine, physics, tw::SceneBuilder::buildScene(*doc, file, file, -1, errors), file, errors);
        }
    } else {
        if (!scenes.loadBuildList(tw::Assets::path("build.json"), error)) errors.push_back(error);
        for (int i = 0; i < scenes.sceneCount(); ++i, ++checked) {
            std::string file = scenes.sceneFile(i);
            auto doc = tw::JsonFile::read(file, error);
            if (!doc) {
                errors.push_back(error);
                continue;
            }
            activate(engine, physics, scenes.build(i, *doc, errors), file, errors);
        }
        std::error_code ec;
        std::filesystem::path dir = tw::Assets::path("templates");
        if (std::filesystem::is_directory(dir, ec)) {
            for (auto& entry : std::filesystem::recursive_directory_iterator(dir, ec)) {
                if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
                std::string name = std::filesystem::relative(entry.path(), dir).replace_extension().generic_string();
                for (auto& e : tw::SceneBuilder::checkTemplate(name))
                    errors.push_back(e);
                ++templates;
            }
        }
    }
    for (auto& e : errors)
        std::fprintf(stderr, "%s\n", e.c_str());
    std::printf("%d scenes, %d templates checked: %zu errors\n", checked, templates, errors.size());
    return errors.empty() ? 0 : 1;
}

} // namespace app
