#include "app/Game.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <thread>

#include "app/Components.h"
#include "app/Monkey.h"
#include "app/ScriptPlayer.h"
#include "app/Settings.h"
#include "platform/ads/AdService.h"
#include "platform/ads/HouseAds.h"
#include "platform/ads/ScriptedAds.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioDevice.h"
#include "platform/core/Assets.h"
#include "platform/core/Engine.h"
#include "platform/core/FramePacer.h"
#include "platform/core/Random.h"
#include "platform/core/Settings.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/input/InputSystem.h"
#include "platform/log/Log.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/push/PushClient.h"
#include "platform/render/Material.h"
#include "platform/render/PngFile.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"
#include "platform/scene/SceneBuilder.h"
#include "platform/scene/SceneManager.h"
#include "platform/system/Display.h"
#include "platform/system/Opener.h"
#include "platform/system/Quality.h"
#include "platform/ui/UiRenderer.h"
#include "platform/ui/Widgets.h"
#include "state/Keys.h"
#include "state/SavedQuality.h"

namespace app {

namespace {

// The game's window and GL context, left to the end of the process (see the end of runGame).
tw::Window* keptToTheEnd = nullptr;

void fail(const std::string& line) { std::fprintf(stderr, "tarnwick: %s\n", line.c_str()); }

// A headless run asked to stop (SIGTERM, SIGINT) ends after its frame as if its frames were done:
// the store is committed and the scene dump written. Windowed runs get the same from SDL's quit event.
volatile std::sig_atomic_t stopAsked = 0;
void askStop(int) { stopAsked = 1; }

// Loads what every run needs: component types, materials, the build list. One line and false on a
// bad file.
bool loadGameData(tw::SceneManager& scenes) {
    registerAllComponents();
    std::string error;
    if (!tw::MaterialLibrary::instance().load(tw::Assets::path("materials.json"), error)) {
        fail(error);
        return false;
    }
    if (!scenes.loadBuildList(tw::Assets::path("build.json"), error)) {
        fail(error);
        return false;
    }
    return true;
}

// The advert provider the settings name; null with one line in `why` for a name or a script that
// is not one.
std::unique_ptr<tw::AdProvider> adProvider(std::string& why) {
    const tw::Settings& s = tw::Settings::instance();
    std::string name = s.text("ads.provider");
    if (name == "house") return std::make_unique<tw::HouseAds>();
    if (name == "scripted") {
        tw::ScriptedAds::Script script;
        if (!tw::ScriptedAds::parse(s.text("ads.script"), script, why)) {
            why = "setting ads.script: " + why;
            return nullptr;
        }
        return std::make_unique<tw::ScriptedAds>(script);
    }
    why = "setting ads.provider: \"" + name + "\" is not a provider (house, scripted)";
    return nullptr;
}

// The graphics quality the player chose, read as the menu reads it, so a run started at a level
// draws as it would from the menu.
void applySavedQuality(const tw::PreferenceStore& store) {
    if (auto level = savedQualityLevel(store.getInt(Keys::QualitySettings))) tw::Quality::setLevel(*level, true);
}

} // namespace

std::string defaultAssetsDir() {
    std::string dir = "assets";
    if (char* base = SDL_GetBasePath()) {
        dir = std::string(base) + "assets";
        SDL_free(base);
    }
    return dir;
}

std::string dataDirFor(const Options& o) {
    if (!o.dataDir.empty()) return o.dataDir;
    std::string dir;
    if (char* p = SDL_GetPrefPath("", "tarnwick")) {
        dir = p;
        SDL_free(p);
        if (!dir.empty() && dir.back() == '/') dir.pop_back();
    }
    return dir.empty() ? std::string(".") : dir;
}

int runGame(const Options& o) {
    if (!o.log.empty() && !tw::Log::openFile(o.log)) {
        fail("--log " + o.log + ": cannot be opened for writing");
        return 2;
    }
    bool screenshot = !o.screenshot.empty();
    if (screenshot && o.headless && o.screenshotAt > o.frames) {
        fail("--at " + std::to_string(o.screenshotAt) + ": the run has only " + std::to_string(o.frames) + " frames");
        return 2;
    }
    tw::Assets::setRoot(defaultAssetsDir());
    {
        std::string why;
        if (!applySettings(dataDirFor(o), o.settings, why)) {
            fail(why);
            return 2;
        }
        if (long long port = tw::Settings::instance().number("pushBrokerPort", 0); port < 1 || port > 65535) {
            fail("setting pushBrokerPort: needs a port from 1 to 65535, not \"" +
                 tw::Settings::instance().text("pushBrokerPort") + "\"");
            return 2;
        }
    }
    // A run without a window is a test or a tool: addresses are logged, never handed to a browser
    // (a random player would otherwise open one for every tap on RATE).
    if (o.headless)
        tw::Opener::setLauncher([](const std::vector<std::string>& argv) {
            tw::Log::info("Not opened in a run without a window: " + argv.back().substr(0, 200));
            return true;
        });

    // A window to play in, or for a headless screenshot a hidden one on SDL's offscreen driver
    // (Mesa through EGL) at 1280x720. A headless run without a screenshot touches no GL at all.
    bool windowed = !o.headless;
    std::unique_ptr<tw::Window> window;
    if (windowed || screenshot) {
        if (!windowed) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            fail(windowed ? std::string("no display to open a window on (") + SDL_GetError() +
                                "); use --headless --frames N to run without one"
                          : std::string("--screenshot: no offscreen video driver (") + SDL_GetError() + ")");
            return 1;
        }
        if (windowed) {
            // SDL falls back to its offscreen driver when there is no display; that is no window to
            // play in unless someone asked for that driver.
            std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
            const char* asked = SDL_getenv("SDL_VIDEODRIVER");
            if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked)) {
                fail("no display to open a window on (set DISPLAY, or use --headless --frames N)");
                SDL_Quit();
                return 1;
            }
        }
        tw::WindowOptions wo;
        wo.hidden = !windowed;
        wo.resizable = windowed;
        std::string error;
        window = tw::Window::open(wo, error);
        if (!window) {
            fail(windowed ? error : "--screenshot: " + error);
            SDL_Quit();
            return 1;
        }
        int w, h;
        window->size(w, h);
        tw::Input::setScreenSize({static_cast<float>(w), static_cast<float>(h)});
        tw::Log::info(window->describeContext() + (window->vsync() ? ", vsync" : ", no vsync"));
    }

    uint64_t seed =
        o.seed ? *o.seed
               : (o.headless ? 0 : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    tw::Random::seed(seed);

    int status = 0;
    {
        tw::PreferenceStore store(dataDirFor(o) + "/prefs.db");
        tw::Engine engine;
        engine.setPrefs(&store);
        // The input stage starts with the devices, then the script, then the UI's dispatch.
        tw::InputSystem inputStage(windowed);
        engine.addSubsystem(&inputStage);
        ScriptPlayer script;
        std::string error;
        if (o.script == "-") {
            // Steps as a test writes them, read as the run goes; a headless run waits at each look.
            script.live(STDIN_FILENO, o.headless, o.headless ? o.frames : 0);
            engine.addSubsystem(&script);
        } else if (!o.script.empty()) {
            if (!script.load(o.script, error)) {
                fail(error);
                return 2;
            }
            if (o.headless && script.lastFrame() > o.frames) {
                fail(o.script + ": a step acts at frame " + std::to_string(script.lastFrame()) +
                     " but the run has only " + std::to_string(o.frames) + " frames");
                return 2;
            }
            engine.addSubsystem(&script);
        }
        // After the script, so it can run beside one; fed with its own seed, apart from the game's.
        std::unique_ptr<Monkey> monkey;
        if (o.monkey) {
            monkey = std::make_unique<Monkey>(*o.monkey, o.frames);
            engine.addSubsystem(monkey.get());
        }
        // Before the first scene, so its play-on-awake sources reach the device. Headless runs
        // are silent and behave the same.
        tw::AudioDevice audio(engine, o.headless ? tw::AudioDevice::Output::None : tw::AudioDevice::Output::Default);
        // Every button and toggle of every scene clicks as it is pressed.
        tw::widgetPressFeedback = [] { tw::AudioDevice::oneShot(tw::AudioClip::kClick, 0.6f); };
        // Adverts before the UI's dispatch, so an advert on screen takes this frame's taps.
        std::unique_ptr<tw::AdProvider> provider = adProvider(error);
        if (!provider) {
            fail(error);
            return 2;
        }
        tw::AdService ads(engine, std::move(provider));
        // Last in the input stage: the UI sees the devices' and the script's input of this frame.
        tw::UiRenderer ui;
        engine.addSubsystem(&ui);
        // Push messages from the game's broker, connected in the background; the game plays on
        // without one.
        std::unique_ptr<tw::PushClient> push;
        if (std::string host = tw::Settings::instance().text("pushBrokerHost"); !host.empty()) {
            tw::PushClient::Options po;
            po.host = host;
            po.port = static_cast<int>(tw::Settings::instance().number("pushBrokerPort", 1883));
            push = std::make_unique<tw::PushClient>(po);
            engine.addSubsystem(push.get());
        }
        std::unique_ptr<tw::Renderer> renderer;
        if (window) {
            renderer = std::make_unique<tw::Renderer>(*window, &ui);
            if (!renderer->ok()) {
                fail("cannot draw: " + renderer->error());
                return 1;
            }
            // A headless run draws only the frame it keeps.
            renderer->drawing = windowed;
            engine.addSubsystem(renderer.get());
        }
        tw::PhysicsWorld physics(engine);
        tw::SceneManager scenes(engine);
        scenes.waitForLoads = o.headless;
        if (!loadGameData(scenes)) return 1;
        applySavedQuality(store);
        if (!scenes.openNow(o.scene, error)) {
            fail(error);
            return 1;
        }

        // The screenshot is written as soon as its frame has been drawn.
        bool shotWritten = false, shotFailed = false;
        auto saveShot = [&] {
            if (shotWritten || !renderer || !renderer->hasCapture()) return;
            shotWritten = true;
            int w = 0, h = 0;
            const auto& pixels = renderer->capture(w, h);
            std::string why;
            if (!tw::writePng(o.screenshot, w, h, pixels, why)) {
                fail("--screenshot " + why);
                shotFailed = true;
            }
        };
        // Where each frame's time went, a line per frame, for measuring the frame's cost.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> stats(nullptr, std::fclose);
        if (!o.frameStats.empty()) {
            stats.reset(std::fopen(o.frameStats.c_str(), "w"));
            if (!stats) {
                fail("--frame-stats " + o.frameStats + ": cannot be written");
                return 2;
            }
            std::fputs("frame input steps update routines after render scene ui-build ui-draw end commit "
                       "deferred wait length cpu\n",
                       stats.get());
        }
        // The game thread's own CPU time, which a loaded machine stretches less than the wall.
        double cpuMark = tw::Time::threadCpuMs();
        auto writeStats = [&](double waited, double length) {
            if (!stats) return;
            double cpuNow = tw::Time::threadCpuMs(), cpu = cpuNow - cpuMark;
            cpuMark = cpuNow;
            const tw::Engine::StageTimes& t = engine.stageTimes();
            tw::Renderer::Timings r = renderer ? renderer->timings() : tw::Renderer::Timings{};
            std::fprintf(stats.get(),
                         "%llu %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f\n",
                         static_cast<unsigned long long>(tw::Time::frameCount()), t.input, t.steps, t.update,
                         t.routines, t.afterFrame, t.render, r.scene, r.uiBuild, r.uiDraw, t.endOfFrame, t.commit,
                         t.deferred, waited, length, cpu);
        };
        if (o.headless) {
            std::signal(SIGTERM, askStop);
            std::signal(SIGINT, askStop);
            for (int64_t i = 0; i < o.frames && !engine.quitRequested() && !script.failed() &&
                                !(monkey && monkey->failed()) && !stopAsked;
                 ++i) {
                bool keep = renderer && i + 1 == o.screenshotAt;
                if (keep) {
                    renderer->drawing = true;
                    renderer->captureNextFrame();
                }
                engine.frame(o.dt);
                writeStats(0, engine.stageTimes().total());
                if (keep) {
                    renderer->drawing = false;
                    saveShot();
                }
                script.frameDone();
                // The random player found the exit: start over at the first scene, as a player opening
                // the game again would, and play on.
                if (monkey && engine.quitRequested()) {
                    engine.cancelQuit();
                    scenes.loadScene(o.scene);
                    monkey->restarted();
                }
            }
        } else {
            using Clock = std::chrono::steady_clock;
            auto last = Clock::now();
            tw::FramePacer pacer(last);
            const int displayRate = window->refreshRate();
            // A frame that runs past its time is shown by the next frame's draw, after that
            // frame's update has run while the driver's workers finish the picture.
            if (renderer) renderer->presentLate = tw::Settings::instance().number("window.present_late", 0) == 1;
            while (!engine.quitRequested() && !script.failed()) {
                auto now = Clock::now();
                float dt = std::chrono::duration<float>(now - last).count();
                last = now;
                if (renderer && screenshot && static_cast<int64_t>(tw::Time::frameCount()) + 1 == o.screenshotAt)
                    renderer->captureNextFrame();
                engine.frame(dt);
                saveShot();
                script.frameDone();
                if (tw::Input::keyDown("F11")) window->setFullScreen(!window->fullScreen());
                if (auto full = tw::Display::takeFullScreenRequest()) window->setFullScreen(*full);
                // Paced to the target frame rate, and never past what the display shows.
                int fps = engine.targetFrameRate > 0 ? std::min(engine.targetFrameRate, displayRate) : displayRate;
                auto budget =
                    fps > 0 ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps))
                            : Clock::duration::zero();
                auto beforeWait = Clock::now();
                if (auto until = pacer.afterFrame(beforeWait, budget)) {
                    // Time to spare: the frame is shown now, then the loop waits for its turn.
                    if (renderer) renderer->present();
                    std::this_thread::sleep_until(*until);
                }
                auto end = Clock::now();
                writeStats(std::chrono::duration<double, std::milli>(end - beforeWait).count(),
                           std::chrono::duration<double, std::milli>(end - now).count());
            }
            if (renderer) renderer->present();
        }
        if (script.failed()) {
            fail(script.failureText());
            status = script.badStep() ? 2 : 1;
        }
        if (monkey) {
            std::printf("%s\n", monkey->summary().c_str());
            std::string growth = monkey->heapGrowth();
            if (monkey->failed() || !growth.empty()) {
                fail(monkey->failed() ? monkey->failureText() : growth);
                status = 1;
            }
        }
        if (screenshot && !shotWritten) {
            fail("--screenshot: the run ended before frame " + std::to_string(o.screenshotAt));
            status = 1;
        }
        if (shotFailed) status = 1;
        if (!o.dumpScene.empty()) {
            std::ofstream out(o.dumpScene);
            out << tw::SceneBuilder::dump(engine.scene()).dump(2) << "\n";
            if (!out) {
                fail("--dump-scene " + o.dumpScene + ": cannot be written");
                status = 1;
            }
        }
        if (store.hasPendingChanges() && !store.commit()) status = 1;
        if (renderer) engine.removeSubsystem(renderer.get());
        if (push) engine.removeSubsystem(push.get());
        engine.removeSubsystem(&ui);
        if (monkey) engine.removeSubsystem(monkey.get());
        engine.removeSubsystem(&script);
        engine.removeSubsystem(&inputStage);
    }
    if (window) {
        // The window, its context and SDL are left to the end of the process. Mesa frees part of
        // its state only when the process ends, and tearing the context down (or SDL_Quit) first
        // unloads the driver, which leak checks then report against nobody; the game is over
        // here anyway.
        SDL_HideWindow(window->handle());
        keptToTheEnd = window.release();
    }
    tw::Log::closeFile();
    return status;
}

} // namespace app
