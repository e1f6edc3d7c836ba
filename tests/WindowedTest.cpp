// The windowed game under a virtual X display, used through the mouse for about a minute: it must
// keep running, log no error, save what the player did, and quit from its own exit button.
// Skipped where Xvfb or xdotool is missing.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Windowed : public ::testing::Test {
protected:
    fs::path dir;
    std::string display;
    pid_t xvfb = -1, game = -1;

    void SetUp() override {
        if (!have("Xvfb") || !have("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
        dir = fs::temp_directory_path() / ("tarnwick-window-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        display = ":" + std::to_string(100 + ::getpid() % 400);
        xvfb = spawn({"Xvfb", display, "-screen", "0", "1280x720x24", "-nolisten", "tcp"}, dir / "xvfb.log");
        std::this_thread::sleep_for(std::chrono::seconds(1));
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
            for (auto& a : args) argv.push_back(a.data());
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
};

TEST_F(Windowed, AMinuteOfMenuUseEndsByTheExitButton) {
    fs::path data = dir / "data", log = dir / "game.log";
    game = spawn({TARNWICK_BINARY, "--data-dir", data.string(), "--log", log.string()}, dir / "game.out");
    pause(6000); // past the splash
    ASSERT_TRUE(running()) << readFile(dir / "game.out");
    xdo("search --sync --name Tarnwick windowmove 0 0");
    pause(500);

    auto started = std::chrono::steady_clock::now();
    int rounds = 0;
    while (std::chrono::steady_clock::now() - started < std::chrono::seconds(50) && running()) {
        click(640, 480);  // garage, with the wheel palette out
        click(479, 585);  // a red swatch paints the wheel rings
        click(1160, 360); // next truck (the palette goes away)
        click(120, 360);  // back to the first
        // A drag across the stage turns it.
        xdo("mousemove 700 450 mousedown 1");
        for (int i = 0; i < 20; ++i) xdo("mousemove_relative 5 0");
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
    click(640, 570); // settings
    click(820, 600); // exit game
    for (int i = 0; i < 50 && running(); ++i) pause(100);
    ASSERT_FALSE(running()) << "the exit button did not quit";
    EXPECT_TRUE(WIFEXITED(gameStatus) && WEXITSTATUS(gameStatus) == 0) << readFile(dir / "game.out");
    EXPECT_EQ(readFile(log).find("error:"), std::string::npos) << readFile(log);

    // What the player did was saved: the first truck's rings are painted.
    std::string cmd = std::string(TARNWICK_BINARY) + " prefs get VehicleWheelsColor0 --data-dir " + data.string() +
                      " >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

} // namespace
