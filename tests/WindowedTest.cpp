// The windowed game under a virtual X display, used through the mouse and the keyboard: a minute
// of menu use, and the first mud level finished twice, once with the keys and once with the mouse
// on the HUD's pedals. It must keep running, log no error, save what the player did, and quit from
// its own exit button. The player watches the screen through screen grabs (ImageMagick's import).
// Skipped where Xvfb, xdotool or import is missing.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

bool have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Rgb {
    int r = -1, g = -1, b = -1;
};

// The HUD's colours as drawn, and where its controls sit in the 1280x720 window (from the top-left).
bool hudGreen(Rgb c) { return c.g > 130 && c.g > c.r + 50 && c.g > c.b + 50; }
bool hudRed(Rgb c) { return c.r > 150 && c.r > c.g + 80 && c.r > c.b + 80; }
constexpr int kGasX = 1170, kGasY = 590, kParkX = 640, kParkY = 560;
constexpr int kBrakeX = 995, kBrakeY = 615;
constexpr int kFinishMenuX = 840, kFinishMenuY = 560, kPlayX = 640, kPlayY = 380;

class Windowed : public ::testing::Test {
protected:
    fs::path dir;
    std::string display;
    pid_t xvfb = -1, game = -1;

    void SetUp() override {
        if (!have("Xvfb") || !have("xdotool") || !have("import"))
            GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick's import (to look at the screen)";
        dir = fs::temp_directory_path() / ("tarnwick-window-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Xvfb picks a display no other server holds and writes its number down the pipe once it
        // takes connections: no guessed number that another run (or a dead server's lock) may
        // hold, and no guess at how long it takes to start.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        xvfb =
            spawn({"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0", "1280x720x24", "-nolisten", "tcp"},
                  dir / "xvfb.log");
        ::close(ready[1]);
        std::string number;
        char c;
        while (::read(ready[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(ready[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start: " << readFile(dir / "xvfb.log");
        display = ":" + number;
    }
    void TearDown() override {
        if (game > 0) {
            ::kill(game, SIGKILL);
            ::waitpid(game, nullptr, 0);
        }
        if (xvfb > 0) {
            ::kill(xvfb, SIGTERM);
            ::waitpid(xvfb, nullptr, 0);
        }
        if (!dir.empty()) fs::remove_all(dir);
    }

    pid_t spawn(std::vector<std::string> args, const fs::path& log) {
        pid_t pid = ::fork();
        if (pid == 0) {
            std::FILE* out = std::freopen(log.c_str(), "w", stdout);
            (void)out;
            ::dup2(STDOUT_FILENO, STDERR_FILENO);
            ::setenv("DISPLAY", display.c_str(), 1);
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        return pid;
    }
    // Runs an xdotool command line on the virtual display.
    void xdo(const std::string& words) {
        std::string cmd = "DISPLAY=" + display + " xdotool " + words + " >/dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << words;
    }
    void click(int x, int y) {
        xdo("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }
    void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    // Reaps the game when it has ended, keeping its status.
    bool running() {
        if (game <= 0) return false;
        if (::waitpid(game, &gameStatus, WNOHANG) == 0) return true;
        game = -1;
        return false;
    }
    int gameStatus = 0;

    // The colour on screen at (x, y), pixels from the top-left; -1s when the grab failed.
    Rgb pixel(int x, int y) {
        fs::path raw = dir / "pixel.rgb";
        std::string cmd = "DISPLAY=" + display + " import -window root -crop 1x1+" + std::to_string(x) + "+" +
                          std::to_string(y) + " -depth 8 rgb:" + raw.string() + " >/dev/null 2>&1";
        Rgb c;
        if (std::system(cmd.c_str()) != 0) return c;
        std::ifstream in(raw, std::ios::binary);
        unsigned char v[3];
        if (in.read(reinterpret_cast<char*>(v), 3)) c = {v[0], v[1], v[2]};
        return c;
    }
    // Starts the game on the save in `data`, logging to `log`, puts its window at the screen's
    // top-left and waits past the splash until the title's play button shows. Served adverts that
    // never load: these rounds click where the menu and the HUD are, and a full-screen advert
    // would take the clicks (the adverts have tests of their own).
    void launch(const fs::path& data, const fs::path& log) {
        game = spawn({TARNWICK_BINARY, "--data-dir", data.string(), "--log", log.string(), "--setting",
                      "ads.provider=scripted", "--setting", "ads.script=fill=0"},
                     dir / "game.out");
        xdo("search --sync --name Tarnwick windowmove 0 0");
        ASSERT_TRUE(waitFor(kPlayX, kPlayY, hudGreen, 60))
            << "no title after the splash: " << readFile(dir / "game.out");
    }
    // Back buttons until the title shows (taps made in a busy moment may have left the game a
    // screen or two away from where they meant to).
    bool backToTheTitle() {
        if (waitFor(kPlayX, kPlayY, hudGreen, 30)) return true;
        for (int i = 0; i < 6 && running(); ++i) {
            click(80, 60);
            if (waitFor(kPlayX, kPlayY, hudGreen, 5)) return true;
        }
        return false;
    }
    // From the title: settings, then the exit button; the game ends cleanly with no error logged.
    void quitFromTheTitle(const fs::path& log) {
        ASSERT_TRUE(backToTheTitle()) << "not on the title";
        click(640, 570); // settings
        click(820, 600); // exit game
        for (int i = 0; i < 50 && running(); ++i)
            pause(100);
        ASSERT_FALSE(running()) << "the exit button did not quit";
        EXPECT_TRUE(WIFEXITED(gameStatus) && WEXITSTATUS(gameStatus) == 0) << readFile(dir / "game.out");
        // Errors are the lines the log marks so; what the sound libraries said at start-up is kept
        // as it was written and may hold the word.
        const std::string logged = readFile(log);
        EXPECT_TRUE(logged.rfind("error: ", 0) != 0 && logged.find("\nerror: ") == std::string::npos) << logged;
    }
    // Looks at the screen until `seen` holds for the colour at (x, y), at most `seconds`.
    bool waitFor(int x, int y, const std::function<bool(Rgb)>& seen, double seconds) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until && running())
            if (seen(pixel(x, y))) return true;
        return false;
    }
    std::string pref(const fs::path& data, const std::string& key) {
        fs::path out = dir / "pref.txt";
        std::string cmd = std::string(TARNWICK_BINARY) + " prefs get " + key + " --data-dir " + data.string() + " >" +
                          out.string() + " 2>/dev/null";
        if (std::system(cmd.c_str()) != 0) return "";
        std::string v = readFile(out);
        if (!v.empty() && v.back() == '\n') v.pop_back();
        return v;
    }
};

TEST_F(Windowed, AMinuteOfMenuUseEndsByTheExitButton) {
    fs::path data = dir / "data", log = dir / "game.log";
    launch(data, log);
    if (HasFatalFailure()) return;

    auto started = std::chrono::steady_clock::now();
    int rounds = 0;
    while (std::chrono::steady_clock::now() - started < std::chrono::seconds(50) && running()) {
        click(640, 480);  // garage, with the wheel palette out
        click(479, 585);  // a red swatch paints the wheel rings
        click(1160, 360); // next truck (the palette goes away)
        click(120, 360);  // back to the first
        // A drag across the stage turns it.
        xdo("mousemove 700 450 mousedown 1");
        for (int i = 0; i < 20; ++i)
            xdo("mousemove_relative 5 0");
        xdo("mouseup 1");
        click(80, 60);   // back
        click(640, 380); // play
        click(420, 360); // mud and race
        click(510, 250); // the second level
        click(80, 60);   // back
        click(80, 60);   // back to the title
        ++rounds;
    }
    ASSERT_TRUE(running()) << readFile(dir / "game.out");
    EXPECT_GE(rounds, 2);
    quitFromTheTitle(log);
    if (HasFatalFailure()) return;

    // What the player did was saved: the first truck's rings are painted.
    std::string cmd = std::string(TARNWICK_BINARY) + " prefs get VehicleWheelsColor0 --data-dir " + data.string() +
                      " >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST_F(Windowed, TheFirstMudLevelIsFinishedWithTheKeysAndThenWithTheMouseOnTheHud) {
    fs::path data = dir / "data", log = dir / "game.log";
    launch(data, log);
    if (HasFatalFailure()) return;

    // From the title: play, mud and race, the first level, start; the level is up when its gas
    // pedal shows (the fade, the loading panel and the bar take about eight seconds).
    auto startLevelOne = [&] {
        ASSERT_TRUE(backToTheTitle()) << "no play button on the title";
        click(kPlayX, kPlayY);
        click(420, 360);  // mud and race
        click(250, 250);  // the first level
        click(1180, 660); // start
        ASSERT_TRUE(waitFor(kGasX, kGasY, hudGreen, 40)) << "the level's HUD never showed";
    };
    // Parked: the finish panel's main-menu button leads back to the title.
    auto parkAndLeave = [&](const char* how) {
        click(kParkX, kParkY);
        ASSERT_TRUE(waitFor(kFinishMenuX, kFinishMenuY, hudRed, 5)) << how << ": the park button did not finish";
        click(kFinishMenuX, kFinishMenuY);
    };

    // One round: gas held until the park button shows, then the brake held: the truck stops, and
    // should it have run past the zone, the held brake backs it in again; let go and park as the
    // button shows. Each step is what the player does with the keys or the mouse.
    auto driveInAndPark = [&](const char* how, const std::string& gas, const std::string& gasOffBrakeOn,
                              const std::string& brakeOff) {
        startLevelOne();
        if (HasFatalFailure()) return;
        xdo(gas);
        bool inZone = waitFor(kParkX, kParkY, hudGreen, 40);
        xdo(gasOffBrakeOn);
        ASSERT_TRUE(inZone) << how << ": the truck never reached the parking zone";
        pause(1500);
        inZone = waitFor(kParkX, kParkY, hudGreen, 10);
        xdo(brakeOff);
        ASSERT_TRUE(inZone) << how << ": the truck did not come to rest in the zone";
        parkAndLeave(how);
    };
    // 1. With the keys: the up arrow, then the down arrow.
    driveInAndPark("keys", "keydown Up", "keyup Up keydown Down", "keyup Down");
    if (HasFatalFailure()) return;
    // 2. With the mouse on the HUD: the left button held on GAS, then on BRAKE.
    const std::string gas = std::to_string(kGasX) + " " + std::to_string(kGasY);
    const std::string brake = std::to_string(kBrakeX) + " " + std::to_string(kBrakeY);
    driveInAndPark("mouse", "mousemove " + gas + " mousedown 1", "mouseup 1 mousemove " + brake + " mousedown 1",
                   "mouseup 1");
    if (HasFatalFailure()) return;

    quitFromTheTitle(log);
    if (HasFatalFailure()) return;

    // Two prizes of the first level (6000 and a bonus of 400..1500 each), and the second level open.
    const std::string score = pref(data, "GameScore");
    const long paid = score.empty() ? -1 : std::strtol(score.c_str(), nullptr, 10);
    EXPECT_GE(paid, 2 * 6400) << score;
    EXPECT_LE(paid, 2 * 7500) << score;
    EXPECT_EQ(pref(data, "CurrentLevelUnlocked"), "1");
}

} // namespace
