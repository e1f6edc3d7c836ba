/*
 * Fills one shared settings table and builds the help text from it. Both applying and listing
 * declare the keys first, so neither depends on the other having run. Values come in layers: the
 * declared default, then the JSON file, then the command line. Two results are finally pushed into
 * static platform switches.
 */
#include "app/Settings.h"

#include "platform/core/Settings.h"
#include "platform/net/WebRequest.h"
#include "platform/system/Opener.h"

namespace app {

void declareSettings() {
    tw::Settings& s = tw::Settings::instance();
    // One line per setting: key, default, help (and true for a secret, whose value is never shown).
    s.declare("pushBrokerHost", "127.0.0.1", "the push messages' MQTT broker; empty: no push messages");
    s.declare("pushBrokerPort", "1883", "the push broker's port");
    s.declare("webServer", "http://127.0.0.1:8080", "the delayed-notification server (scheme and host, no path)");
    s.declare("gameKey", "", "the game's key for its own servers, sent as the header X-Tarnwick-Key", true);
    (void)s;
    s.declare("daily.probe_url", "http://example.com/",
              "address the daily reward asks to see whether the network is up");
    s.declare("daily.clock_url", "http://worldclockapi.com/api/json/est/now",
              "world-clock service whose date the daily reward logs (JSON member \"currentDateTime\")");
    s.declare("web.wait_for_replies", "0",
              "1: a frame that looks at a web request waits for its reply (repeatable scripted runs)");
    s.declare("system.opener", "xdg-open", "program that opens web and store addresses (given the address alone)");
    s.declare("ads.provider", "house", "who serves the adverts: house (our own, offline) or scripted (tests)");
    s.declare("window.present_late", "0",
              "1: a frame drawn past its time is shown after the next frame's update, which runs "
              "while the graphics driver's threads finish the picture");
    s.declare("ads.script", "", "the scripted provider's behaviour, e.g. load=3,fill=0,show=fail,events=2,video=1");
}

bool applySettings(const std::string& dataDir, const std::vector<std::string>& fromCommandLine, std::string& why) {
    declareSettings();
    tw::Settings& s = tw::Settings::instance();
    s.resetValues();
    // The file goes before the words so that the command line has the last say.
    if (!s.loadFile(dataDir + "/settings.json", why)) return false;
    // The first refused word ends the call; words before it have already been handed to the table.
    for (const std::string& word : fromCommandLine)
        if (!s.setFromText(word, why)) return false;
    // Reached only when every source was accepted, so a failed call leaves the opener and the
    // reply waiting untouched.
    tw::Opener::setProgram(s.text("system.opener"));
    // Only exactly 1 turns waiting on; 2 counts as off.
    tw::WebRequest::setWaitForReplies(s.number("web.wait_for_replies", 0) == 1);
    return true;
}

std::string settingsHelp() {
    declareSettings();
    std::string out;
    for (const tw::Settings::Entry& e : tw::Settings::instance().declared()) {
        std::string line = "  " + e.key;
        // Help starts at column 22: "system.opener" with its indent is 15 long and gets 7 spaces.
        // "web.wait_for_replies" already fills 22, so it gets one space to stay apart from its
        // help.
        if (line.size() < 22)
            line.resize(22, ' ');
        else
            line += ' ';
        out += line + e.help + (e.secret ? " (secret)" : " (default \"" + e.fallback + "\")") + "\n";
    }
    return out.empty() ? out : "Settings (--setting KEY=VALUE, or DATA_DIR/settings.json as a JSON object):\n" + out;
}

} // namespace app
