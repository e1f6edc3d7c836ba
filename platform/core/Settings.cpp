/*
 * Holds text settings in two shared tables: the declared entries with their fallbacks, and the
 * values set over them. Both ways in, a JSON file and KEY=VALUE text, end in set(), which refuses
 * undeclared keys, so declarations must come first. set() overwrites, so the later source wins:
 * the command line beats the file only when it is applied after it. Values stay text until
 * number() converts them.
 */
#include "platform/core/Settings.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace tw {

Settings& Settings::instance() {
    static Settings settings;
    return settings;
}

void Settings::declare(const std::string& key, const std::string& fallback, const std::string& help, bool secret) {
    for (Entry& e : entries)
        if (e.key == key) {
            e = {key, fallback, help, secret};
            return;
        }
    entries.push_back({key, fallback, help, secret});
}

bool Settings::known(const std::string& key) const {
    for (const Entry& e : entries)
        if (e.key == key) return true;
    return false;
}

std::string Settings::text(const std::string& key) const {
    if (auto v = values.find(key); v != values.end()) return v->second;
    for (const Entry& e : entries)
        if (e.key == key) return e.fallback;
    return "";
}

long long Settings::number(const std::string& key, long long fallback) const {
    std::string t = text(key);
    long long out = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
    // The whole text must be the number: "12" gives 12, while "12x", " 12", "0.5" and a number too
    // big for long long give the fallback.
    return ec == std::errc() && p == t.data() + t.size() && !t.empty() ? out : fallback;
}

bool Settings::set(const std::string& key, const std::string& value, std::string& why) {
    if (!known(key)) {
        why = "unknown setting \"" + key + "\" (see --help)";
        return false;
    }
    values[key] = value;
    return true;
}

bool Settings::setFromText(const std::string& keyIsValue, std::string& why) {
    // Split at the first '=', so the value may hold more of them: "a=b=c" sets a to "b=c", and
    // "a=" sets it to an empty text.
    size_t eq = keyIsValue.find('=');
    if (eq == std::string::npos || eq == 0) {
        why = "--setting needs KEY=VALUE, not \"" + keyIsValue + "\"";
        return false;
    }
    return set(keyIsValue.substr(0, eq), keyIsValue.substr(eq + 1), why);
}

bool Settings::loadFile(const std::string& path, std::string& why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return true;
    std::stringstream text;
    text << in.rdbuf();
    // The false turns parse exceptions off: bad JSON comes back as a discarded value, tested next.
    nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        why = path + ": not a JSON object of settings";
        return false;
    }
    for (auto& [key, v] : doc.items()) {
        std::string value;
        if (v.is_string())
            value = v.get<std::string>();
        else if (v.is_number_integer())
            value = std::to_string(v.get<long long>());
        else if (v.is_number())
            value = v.dump();
        else if (v.is_boolean())
            value = v.get<bool>() ? "1" : "0";
        else {
            why = path + ": setting \"" + key + "\" must be a string, a number or true/false";
            return false;
        }
        std::string err;
        // On a failure here the keys handled before this one stay set.
        if (!set(key, value, err)) {
            why = path + ": " + err;
            return false;
        }
    }
    return true;
}

} // namespace tw
