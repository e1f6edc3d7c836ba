#pragma once
// The game's own settings, apart from the player's saved game: where the online services are,
// which advert provider serves, the keys the services ask for. Each setting is declared once with
// its default and a line of help (app/Settings.cpp holds the game's table); values come from the
// optional settings file in the data folder and from `--setting KEY=VALUE` on the command line,
// the command line winning. A setting declared secret never has its value printed or logged.

#include <map>
#include <string>
#include <vector>

namespace tw {

class Settings {
public:
    static Settings& instance();

    struct Entry {
        std::string key, fallback, help;
        bool secret = false;
    };
    // Declares a setting (again: replaces its default and help, keeps a value already set).
    void declare(const std::string& key, const std::string& fallback, const std::string& help, bool secret = false);
    const std::vector<Entry>& declared() const { return entries; }
    bool known(const std::string& key) const;

    // The value, or the declared default; "" for an undeclared key.
    std::string text(const std::string& key) const;
    // The value as a whole number; `fallback` when it is not one.
    long long number(const std::string& key, long long fallback) const;

    // Sets a declared setting; false with `why` for an undeclared one.
    bool set(const std::string& key, const std::string& value, std::string& why);
    // "KEY=VALUE" as the command line gives it.
    bool setFromText(const std::string& keyIsValue, std::string& why);
    // A JSON object of declared keys to strings, numbers or booleans. A missing file is no
    // error; a bad one is, with `why` naming the file, the place and the reason.
    bool loadFile(const std::string& path, std::string& why);

    // Back to the declared defaults (tests; a new run).
    void resetValues() { values.clear(); }

private:
    std::vector<Entry> entries;
    std::map<std::string, std::string> values;
};

} // namespace tw
