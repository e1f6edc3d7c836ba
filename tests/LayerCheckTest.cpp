// The include check that keeps the engine layer's arrows pointing down (scripts/check-layers.cmake,
// run by ctest on the real tree as PlatformLayers): here it is run on small trees of one file each,
// so a check that quietly passes everything is caught.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// One tree and the outcome expected of it. A row that expects a failure spells out the whole line,
// including the list of layers its folder may use, so a change to the layer table means changing
// the text here as well.
struct Case {
    const char* name;
    const char* file;    // under the tree's root
    const char* include; // the line written after a first line of semicolons and brackets
    const char* offence; // the line the check prints, or "" when the include is allowed
};

// The expected lines say ":2:" because the test writes the include as the second line of the file.
// UnlistedFolder has no line number, as its complaint is about the folder itself. DescribeOnRender
// puts spaces round the # so that a check matching only the plain spelling fails.
const Case cases[] = {
    {"RenderOnDescribe", "platform/render/Camera.h", "#include \"platform/describe/Describe.h\"", ""},
    {"WithinAFolder", "platform/render/Camera.h", "#include \"platform/render/GL.h\"", ""},
    {"SceneOnRender", "platform/scene/SceneBuilder.cpp", "#include \"platform/render/Material.h\"", ""},
    {"LibraryHeader", "platform/physics/Collider.h", "#include <nlohmann/json.hpp>", ""},
    {"AngleIncludeUpward", "platform/render/Camera.h", "#include <platform/scene/SceneManager.h>",
     "platform/render/Camera.h:2: includes platform/scene/SceneManager.h, but platform/render builds only on log, "
     "core, describe, physics, system, ui"},
    {"RenderOnScene", "platform/render/Camera.h", "#include \"platform/scene/SceneBuilder.h\"",
     "platform/render/Camera.h:2: includes platform/scene/SceneBuilder.h, but platform/render builds only on log, "
     "core, describe, physics, system, ui"},
    {"DescribeOnRender", "platform/describe/Describe.cpp", "  #  include \"platform/render/Material.h\"",
     "platform/describe/Describe.cpp:2: includes platform/render/Material.h, but platform/describe builds only on "
     "log, core"},
    {"CoreOnDescribe", "platform/core/Engine.cpp", "#include \"platform/describe/Describe.h\"",
     "platform/core/Engine.cpp:2: includes platform/describe/Describe.h, but platform/core builds only on log, "
     "prefs"},
    {"PrefsOnCore", "platform/prefs/PreferenceStore.cpp", "#include \"platform/core/Engine.h\"",
     "platform/prefs/PreferenceStore.cpp:2: includes platform/core/Engine.h, but platform/prefs builds only on log"},
    {"CoreOnLog", "platform/core/Engine.cpp", "#include \"platform/log/Log.h\"", ""},
    {"SystemOnCore", "platform/system/Quality.cpp", "#include \"platform/core/Engine.h\"",
     "platform/system/Quality.cpp:2: includes platform/core/Engine.h, but platform/system builds only on log"},
    {"LogOnCore", "platform/log/Log.cpp", "#include \"platform/core/Time.h\"",
     "platform/log/Log.cpp:2: includes platform/core/Time.h, but platform/log builds only on nothing"},
    {"WidgetOnGame", "platform/ui/Widgets.h", "#include \"mission/Finish.h\"",
     "platform/ui/Widgets.h:2: includes mission/Finish.h, a header of the game"},
    {"UnlistedFolder", "platform/gadgets/Probe.h", "#include \"platform/log/Log.h\"",
     "platform/gadgets/Probe.h: platform/gadgets has no place in the layer table of scripts/check-layers.cmake"},
};

class LayerCheck : public ::testing::TestWithParam<Case> {
protected:
    fs::path dir;

    void SetUp() override {
        // For a parameterised test this name has the form Test/Row, and its slash would otherwise
        // make a nested folder.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/') c = '-';
        // The process id keeps test processes running side by side apart, and the test name does
        // the same for rows within one process.
        dir = fs::temp_directory_path() / ("tarnwick-layers-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir);
        fs::create_directories(dir / "mission");
    }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_P(LayerCheck, ReportsEachIncludeThatPointsUpOrSidewaysAndPassesTheRest) {
    const Case& c = GetParam();
    fs::path file = dir / c.file;
    fs::create_directories(file.parent_path());
    // Only this file is written, so the included header never exists in the tree. The first line
    // holds what CMake treats specially in lists: a semicolon splits an element and an unbalanced
    // [ stops later splits, either of which could lose the include or shift its line number. The
    // temporary stream closes at the end of the statement, before the command reads the file.
    std::ofstream(file) << "int counts[2]; int more[] = {1, 2}; // [ unbalanced\n" << c.include << "\n";

    fs::path out = dir / "out.txt";
    std::string cmd = std::string(TARNWICK_CMAKE) + " -DROOT=" + dir.string() + " -P " + TARNWICK_SOURCE_DIR +
                      "/scripts/check-layers.cmake >" + out.string() + " 2>&1";
    int raw = std::system(cmd.c_str());
    // std::system gives a wait status here, not an exit code. A run ended by a signal becomes -1,
    // so it cannot pass for a 0.
    int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::stringstream text;
    text << std::ifstream(out).rdbuf();

    if (*c.offence) {
        EXPECT_NE(status, 0) << text.str();
        // The exit status alone would also accept a script that broke for another reason. The
        // added newline pins the end of the list: "builds only on log" does not match "builds only
        // on log, prefs".
        EXPECT_NE(text.str().find(std::string(c.offence) + "\n"), std::string::npos) << text.str();
    } else {
        EXPECT_EQ(status, 0) << text.str();
    }
}

// GoogleTest finds this through the namespace of Case; without it a failing row would be shown as
// raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.file << ": " << c.include; }

// The row's name becomes the test's suffix, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Trees, LayerCheck, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
