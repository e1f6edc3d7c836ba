// Links and sharing: what the opener is given and what it refuses, a real opener process started
// without a shell, the store links, the key that clicks a button, and sharing on a desktop (the
// clipboard and the notice) and on a phone (the share-sheet calls through the Android bridge).

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/core/Assets.h"
#include "platform/input/Input.h"
#include "platform/log/Log.h"
#include "platform/render/Material.h"
#include "platform/scene/SceneManager.h"
#include "platform/system/AndroidBridge.h"
#include "platform/system/Clipboard.h"
#include "platform/system/Opener.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/RectTransform.h"
#include "services/Networking.h"
#include "services/OpenURL.h"
#include "services/RunButton.h"
#include "services/share.h"
#include "tests/LoopbackServer.h"
#include "tests/TestWorld.h"

namespace fs = std::filesystem;

namespace {

// Records what the opener would start instead of starting it.
struct RecordedOpens {
    // One entry per launch, in call order: element 0 is the program, element 1 the address.
    std::vector<std::vector<std::string>> argvs;
    // The launcher lambda captures this, so the recorder has to stay at one address while it is
    // installed. Returning true makes each launch count as started.
    RecordedOpens() {
        tw::Opener::setProgram("xdg-open");
        tw::Opener::setLauncher([this](const std::vector<std::string>& argv) {
            argvs.push_back(argv);
            return true;
        });
    }
    // Takes the launcher away, since it points into this object and would otherwise be called
    // after the object is gone. The program name stays "xdg-open".
    ~RecordedOpens() { tw::Opener::setLauncher(nullptr); }
};

// Reads in binary so the bytes compare exactly as written. A file that cannot be opened gives an
// empty string.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

TEST(OpenTab, HandsWebAndStoreAddressesOverUnchangedAndRefusesTheRest) {
    // Command substitution, backticks, a pipe, a redirection, quotes, a backslash and a real
    // newline: a shell would act on these, so the exact comparison below shows they were passed on
    // as plain characters.
    const std::string shell = "https://x.test/?q=$(touch /tmp/tw-pwned)&r=`id`;rm -rf ~|cat>a 'b\" \\ \n*";
    const std::string huge = "https://x.test/" + std::string(100 * 1024, 'a');
    struct Case {
        const char* name;
        std::string address;
        bool opened;
    };
    const Case cases[] = {
        {"web page", "https://example.org/a?b=1&c=2", true},
        {"plain http, upper case scheme", "HTTP://example.org/", true},
        {"store", "market://details?id=YOUR_ID", true},
        {"shell characters", shell, true},
        {"100 kB address", huge, true},
        {"file address", "file:///etc/passwd", false},
        {"bare path", "/etc/passwd", false},
        {"option-like", "--help", false},
        {"script address", "javascript:alert(1)", false},
        {"scheme only", "https:", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh recorder and log for each case let the checks below count from zero.
        RecordedOpens opens;
        tw::Log::Capture log;
        TestWorld world;
        auto* open = world.make("Links")->addComponent<OpenURL>();
        open->OpenTab(c.address);
        if (c.opened) {
            // Stops this test on a wrong count, because the next line indexes the entry.
            ASSERT_EQ(opens.argvs.size(), 1u);
            EXPECT_EQ(opens.argvs[0], (std::vector<std::string>{"xdg-open", c.address}));
            EXPECT_FALSE(log.contains("Refused"));
        } else {
            // A refusal has to come before the launcher is reached, and it leaves exactly one log
            // line.
            EXPECT_TRUE(opens.argvs.empty());
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_NE(log.lines()[0].find("Refused to open"), std::string::npos);
            EXPECT_LT(log.lines()[0].size(), 300u);
        }
    }
}

TEST(OpenTab, TheOpenerProcessGetsTheAddressAsItsOneArgumentAndNoShellReadsIt) {
    // The process id keeps test processes running side by side out of each other's folder; the
    // removal clears what an earlier process with the same id may have left.
    const fs::path dir = fs::temp_directory_path() / ("tarnwick-opener-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // A stand-in opener: writes how many arguments it got and the first, then renames the file
    // into place so the test never reads half of it.
    const fs::path opener = dir / "opener";
    // The temporary stream closes at the end of this statement, so the script is complete and no
    // longer open for writing when it is run; Linux refuses to execute a file still open for
    // writing. Each run counts the seen files already there to name its own: the first finds 0 and
    // writes seen0, the second finds 1 and writes seen1.
    std::ofstream(opener) << "#!/bin/sh\n"
                             "cd \"$(dirname \"$0\")\"\n"
                             "n=$(ls | grep -c '^seen')\n"
                             "{ printf '%s\\n' \"$#\"; printf '%s' \"$1\"; } > partial.$$\n"
                             "mv partial.$$ seen$n\n";
    fs::permissions(opener, fs::perms::owner_all);
    tw::Opener::setLauncher(nullptr);
    tw::Opener::setProgram(opener.string());

    const std::string marker = (dir / "pwned").string();
    // Three ways for a shell to create the marker file: $( ), backticks and a command after a
    // semicolon. If the file is still absent at the end, none of them was run.
    const std::string shell = "https://x.test/?q=$(touch " + marker + ")&r=`touch " + marker + "`;touch " + marker;
    // 15 characters of prefix plus 102400 letters make 102415 bytes, under the 128 KiB that Linux
    // allows for a single argument.
    const std::string huge = "https://x.test/" + std::string(100 * 1024, 'b');
    EXPECT_FALSE(tw::Opener::open("file://" + marker)); // refused: nothing is started
    for (const std::string& address : {shell, huge}) {
        // The folder holds the script plus one file per finished run, so the entry count less one
        // is the number of the next file: 1 entry gives seen0, then 2 entries give seen1. Any
        // other file left in the folder would shift this.
        const std::size_t before = static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
        ASSERT_TRUE(tw::Opener::open(address));
        // The script runs as a separate process, so its result is polled for instead of being
        // expected as soon as open returns.
        ASSERT_TRUE(testnet::waitFor([&] { return fs::exists(dir / ("seen" + std::to_string(before - 1))); }));
        // The script prints the argument count on its own line and then the argument without a
        // newline, so an address split at its spaces or its newline would show another count.
        EXPECT_EQ(readFile(dir / ("seen" + std::to_string(before - 1))), "1\n" + address);
    }
    EXPECT_FALSE(fs::exists(marker));
    // The program name is shared by the whole process, so it is put back for the tests that
    // follow.
    tw::Opener::setProgram("xdg-open");
    fs::remove_all(dir);
}

TEST(OpenTab, AMissingOpenerProgramIsToldOnce) {
    tw::Opener::setLauncher(nullptr);
    tw::Opener::setProgram("/nonexistent/tarnwick-opener");
    tw::Log::Capture log;
    EXPECT_FALSE(tw::Opener::open("https://example.org/"));
    // The second attempt fails like the first but adds no line, which is why one line is expected
    // for two calls.
    EXPECT_FALSE(tw::Opener::open("https://example.org/"));
    EXPECT_EQ(log.lines().size(), 1u);
    tw::Opener::setProgram("xdg-open");
}

TEST(Networking, EachStoreLinkOpensItsOwnAddress) {
    // Both components launch through the one recorder, so the index into argvs is the order of the
    // four calls below.
    RecordedOpens opens;
    TestWorld world;
    auto* links = world.make("Links")->addComponent<Networking>();
    auto* sharing = world.make("Share")->addComponent<share>();
    links->Rate();
    links->More();
    links->QorADS();
    sharing->RateUs();
    ASSERT_EQ(opens.argvs.size(), 4u);
    EXPECT_EQ(opens.argvs[0][1], Networking::kRateAddress);
    EXPECT_EQ(opens.argvs[1][1], Networking::kMoreAddress);
    EXPECT_EQ(opens.argvs[2][1], Networking::kSiblingAddress);
    EXPECT_EQ(opens.argvs[3][1], "market://details?id=YOUR_ID");
    for (const auto& argv : opens.argvs)
        EXPECT_TRUE(tw::Opener::allowed(argv[1])) << argv[1];
}

TEST(RunButton, AKeyClicksOncePerPressEvenWhenTheButtonIsOff) {
    TestWorld world;
    tw::SceneObject* o = world.make("Close");
    auto* b = o->addComponent<tw::Button>();
    int clicks = 0;
    tw::EventBinding count;
    count.action = [&] { ++clicks; };
    b->onClick.push_back(count);
    o->addComponent<RunButton>()->keyPress = "Escape";
    // One step is one frame: a new input frame begins, the key state is set, and then the world
    // runs once so that RunButton can react to it.
    auto frame = [&](bool down) {
        tw::Input::beginFrame();
        tw::Input::setKey("Escape", down);
        world.frames(1);
    };
    struct Step {
        bool down;
        bool interactable;
        int clicksAfter;
    };
    // The first press clicks once and holding it for two more frames adds nothing. After a
    // release, a press with the button off still clicks, giving 2. Releasing, then turning the
    // button on with the key up, adds nothing, and the last press gives 3.
    const Step steps[] = {{true, true, 1},  {true, true, 1},   {true, true, 1},  {false, true, 1},
                          {true, false, 2}, {false, false, 2}, {false, true, 2}, {true, true, 3}};
    for (const Step& s : steps) {
        b->interactable = s.interactable;
        frame(s.down);
        EXPECT_EQ(clicks, s.clicksAfter);
    }
    // The last step leaves Escape down in state shared by the process; without the reset a later
    // test would start with the key held.
    tw::Input::reset();
}

TEST(Share, OnADesktopTheTextGoesOnTheClipboardAndTheNoticeSaysSo) {
    TestWorld world;
    auto* sharing = world.make("Share")->addComponent<share>();
    tw::SceneObject* line = world.make("Notice");
    // Starts hidden, so that seeing it active later proves the share routine turned it on.
    line->setActive(false);
    sharing->notice = line->addComponent<tw::Text>();
    sharing->noticeSeconds = 1;
    sharing->body = "https://example.org/game?hl=en_US&gl=US";
    sharing->OnAndroidTextSharingClick();
    EXPECT_FALSE(line->activeSelf()); // the routine waits for the end of the frame
    world.frames(1);
    EXPECT_EQ(tw::Clipboard::lastText(), sharing->body);
    EXPECT_TRUE(line->activeSelf());
    EXPECT_NE(line->getComponent<tw::Text>()->text.find(sharing->body), std::string::npos);
    // A second share half-way keeps the notice up a whole second from then.
    world.frames(30);
    sharing->OnAndroidTextSharingClick();
    // These 40 frames end 70 frames after the notice was first seen, but only 40 after the second
    // click. The notice is gone at 65 frames after that click, so a timer still running from the
    // first click would have hidden it by now.
    world.frames(40);
    EXPECT_TRUE(line->activeSelf());
    world.frames(25);
    EXPECT_FALSE(line->activeSelf());
}

namespace {
// Answers like the Android runtime would and keeps every call, in order, as one line each.
struct RecordingBridge : tw::AndroidBridge {
    std::vector<std::string> calls;
    // Starts at 1 so that no object made here carries handle 0.
    int64_t next = 1;
    // Label for each handle, so calls are logged by readable name and the expected lists do not
    // depend on handle numbers.
    std::map<int64_t, std::string> names;
    // Stores the label under the next free handle and returns that handle: the first object gets
    // 1, the second 2.
    tw::JavaObject make(const std::string& what) {
        names[next] = what;
        return {next++};
    }
    // Strings appear in quotes and objects by label, so a string and an object of the same name
    // stay distinct in the log. Other values print as void.
    std::string show(const tw::JavaValue& v) {
        if (const auto* s = std::get_if<std::string>(&v)) return "\"" + *s + "\"";
        if (const auto* o = std::get_if<tw::JavaObject>(&v)) return *o ? names[o->handle] : "null";
        return "void";
    }
    std::string show(const std::vector<tw::JavaValue>& args) {
        std::string out;
        for (const auto& a : args)
            out += (out.empty() ? "" : ", ") + show(a);
        return out;
    }
    // Looking up the same class twice gives two handles with one label, so a repeated click logs
    // the same text.
    tw::JavaObject findClass(const std::string& name) override {
        calls.push_back("class " + name);
        return make(name);
    }
    tw::JavaObject newObject(tw::JavaObject cls) override {
        calls.push_back("new " + names[cls.handle]);
        return make("intent");
    }
    // The field values are made up from the field name, for example ACTION_SEND gives
    // "android.intent.ACTION_SEND". Seeing that text in a later call shows the code passed on what
    // it read here.
    tw::JavaValue getStatic(tw::JavaObject cls, const std::string& field) override {
        calls.push_back("static " + names[cls.handle] + "." + field);
        if (field == "currentActivity") return make("activity");
        return std::string("android.intent." + field);
    }
    // Returns the target itself, as Intent's setters do, so chained calls keep logging under the
    // same label.
    tw::JavaValue call(tw::JavaObject target, const std::string& method,
                       const std::vector<tw::JavaValue>& args) override {
        calls.push_back(names[target.handle] + "." + method + "(" + show(args) + ")");
        return target;
    }
    tw::JavaValue callStatic(tw::JavaObject cls, const std::string& method,
                             const std::vector<tw::JavaValue>& args) override {
        calls.push_back(names[cls.handle] + "." + method + "(" + show(args) + ")");
        return make("chooser");
    }
};
} // namespace

TEST(Share, OnAPhoneEachClickOpensTheShareSheetThroughTheBridge) {
    RecordingBridge bridge;
    // Installs a pointer to a local. The bridge is declared before the world and so outlives it,
    // and it is uninstalled on the last line.
    tw::AndroidBridge::install(&bridge);
    TestWorld world;
    auto* sharing = world.make("Share")->addComponent<share>();
    sharing->subject = "Tarnwick";
    sharing->body = "https://example.org/game";
    // The clipboard text may come from an earlier test, so it is compared with itself and not with
    // an empty string.
    const std::string before = tw::Clipboard::lastText();
    sharing->OnAndroidTextSharingClick();
    sharing->OnAndroidTextSharingClick();
    EXPECT_TRUE(bridge.calls.empty());
    world.frames(1);
    const std::vector<std::string> once = {
        "class android.content.Intent",
        "new android.content.Intent",
        "static android.content.Intent.ACTION_SEND",
        "intent.setAction(\"android.intent.ACTION_SEND\")",
        "intent.setType(\"text/plain\")",
        "static android.content.Intent.EXTRA_SUBJECT",
        "intent.putExtra(\"android.intent.EXTRA_SUBJECT\", \"Tarnwick\")",
        "static android.content.Intent.EXTRA_TEXT",
        "intent.putExtra(\"android.intent.EXTRA_TEXT\", \"https://example.org/game\")",
        "class org.tarnwick.game.TarnwickActivity",
        "static org.tarnwick.game.TarnwickActivity.currentActivity",
        "android.content.Intent.createChooser(intent, \"Share Via\")",
        "activity.startActivity(chooser)",
    };
    // Two clicks in one frame must give two full sequences one after the other, not interleaved
    // and not merged into one.
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(bridge.calls, twice);
    EXPECT_EQ(tw::Clipboard::lastText(), before); // the phone never touches the clipboard
    tw::AndroidBridge::install(nullptr);
}

TEST(MenuLinks, TheLinkButtonsSitBottomRightAndOpenTheStoreAndShare) {
    RecordedOpens opens;
    TestWorld world;
    tw::SceneManager manager{world.engine};
    // The asset root is shared by the process, so the old one is kept and set again at the end.
    const std::string previousRoot = tw::Assets::root();
    tw::Assets::setRoot(sourceAssets());
    std::string error;
    ASSERT_TRUE(tw::MaterialLibrary::instance().load(tw::Assets::path("materials.json"), error)) << error;
    ASSERT_TRUE(manager.loadBuildList(tw::Assets::path("build.json"), error)) << error;
    ASSERT_TRUE(manager.openNow(0, error)) << error;
    world.frames(2);
    // Throws on a missing path, so the test fails with that path's name instead of dereferencing
    // null.
    auto at = [&](const char* path) -> tw::SceneObject& {
        tw::SceneObject* o = world.scene().findByPath(path);
        if (!o) throw std::runtime_error(std::string("no object ") + path);
        return *o;
    };
    for (const char* b : {"Canvas/Title/RateButton", "Canvas/Title/MoreButton", "Canvas/Title/ShareButton"}) {
        // x is the left edge and y + h the top edge, so both checks hold for the whole button and
        // not just a corner.
        tw::UiRect r = at(b).getComponent<tw::RectTransform>()->canvasRect();
        EXPECT_GT(r.x, 640) << b;       // right half
        EXPECT_LT(r.y + r.h, 200) << b; // bottom (origin bottom-left)
    }
    ASSERT_TRUE(tw::EventSystem::instance().tap(at("Canvas/Title/RateButton")));
    ASSERT_TRUE(tw::EventSystem::instance().tap(at("Canvas/Title/MoreButton")));
    ASSERT_EQ(opens.argvs.size(), 2u);
    EXPECT_EQ(opens.argvs[0][1], Networking::kRateAddress);
    EXPECT_EQ(opens.argvs[1][1], Networking::kMoreAddress);
    ASSERT_TRUE(tw::EventSystem::instance().tap(at("Canvas/Title/ShareButton")));
    // Sharing waits for the end of the frame, so the notice and the clipboard are checked after
    // one more frame.
    world.frames(1);
    EXPECT_TRUE(at("Canvas/Title/ShareNotice").activeSelf());
    EXPECT_EQ(tw::Clipboard::lastText(), at("Links").getComponent<share>()->body);
    tw::Assets::setRoot(previousRoot);
}
