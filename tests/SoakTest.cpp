// The seeded random player over every scene of the build list, run as the real binary under the
// build's sanitizers: each scene's run must end cleanly (no crash, no sanitizer report), with a
// live heap that held steady and a dump in which every pose is a finite number. The length and the
// seed come from TARNWICK_SOAK_FRAMES and TARNWICK_SOAK_SEED (scripts/soak.sh runs long ones).

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/Monkey.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

uint64_t fromEnvironment(const char* name, uint64_t fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    unsigned long long n = std::strtoull(v, &end, 10);
    return *end == '\0' ? n : fallback;
}

// The build list decides which scenes are soaked, so a new level or track is soaked as it lands.
std::vector<int> buildIndices() {
    std::vector<int> out;
    json list = json::parse(readFile(fs::path(TARNWICK_SOURCE_DIR) / "assets/build.json"), nullptr, false);
    for (size_t i = 0; list.is_array() && i < list.size(); ++i)
        out.push_back(static_cast<int>(i));
    return out;
}

// Every place in a dump where a pose number is missing, null or not finite.
std::vector<std::string> badPoses(const json& dump) {
    std::vector<std::string> bad;
    const json& objects = dump.is_object() && dump.contains("objects") ? dump["objects"] : dump;
    if (!objects.is_array()) return {"the dump holds no object list"};
    for (const json& o : objects) {
        std::string path = o.value("path", std::string("?"));
        for (const char* field : {"position", "rotation"}) {
            const json* v = o.contains(field) ? &o[field] : nullptr;
            bool ok = v && v->is_array() && v->size() == 3;
            for (size_t i = 0; ok && i < v->size(); ++i)
                ok = (*v)[i].is_number() && std::isfinite((*v)[i].get<double>());
            if (!ok) bad.push_back(path + " " + field + " " + (v ? v->dump() : "missing"));
        }
    }
    return bad;
}

} // namespace

TEST(SoakPoses, NullOrNonFiniteNumbersAreFoundAndFiniteOnesPass) {
    struct Case {
        const char* dump;
        size_t bad;
    } cases[] = {
        {R"([{"path":"A","position":[0,1,2],"rotation":[0,90,0]}])", 0},
        {R"({"objects":[{"path":"A","position":[0,1,2],"rotation":[0,90,0]}]})", 0},
        {R"([{"path":"A","position":[0,null,2],"rotation":[0,90,0]}])", 1},
        {R"([{"path":"A","position":[0,1,2],"rotation":[0,90]}])", 1},
        {R"([{"path":"A","position":[0,1,2]}])", 1},
        {R"([{"path":"A","position":[0,1,2],"rotation":["x",0,0]}])", 1},
        {R"([{"path":"A","position":[0,null,2],"rotation":[null,0,0]}])", 2},
        {R"("no objects")", 1},
    };
    for (const Case& c : cases) {
        json dump = json::parse(c.dump, nullptr, false);
        EXPECT_EQ(badPoses(dump).size(), c.bad) << c.dump;
    }
}

TEST(SoakHeap, OnlyAHeapThatKeepsGrowingInOneSceneIsReported) {
    constexpr uint64_t MiB = 1 << 20;
    // `count` samples of a scene from `from`, rising by `step` each.
    auto samples = [](size_t count, uint64_t from, uint64_t step) {
        std::vector<uint64_t> v;
        for (size_t i = 0; i < count; ++i)
            v.push_back(from + i * step);
        return v;
    };
    std::vector<uint64_t> withDip = samples(300, 25 * MiB, 0);
    withDip[200] = 6 * MiB; // the level replaced by a fresh copy of itself, seen once
    struct Case {
        const char* what;
        app::HeapSamples first, second;
        int grew;
    } cases[] = {
        {"steady", {{5, samples(300, 25 * MiB, 0)}}, {{5, samples(300, 25 * MiB, 0)}}, -1},
        {"a dip in the first half", {{5, withDip}}, {{5, samples(300, 25 * MiB, 0)}}, -1},
        {"a spike in the second half", {{5, samples(300, 25 * MiB, 0)}}, {{5, withDip}}, -1},
        {"a smaller scene before a bigger one", {{0, samples(300, 5 * MiB, 0)}}, {{1, samples(300, 25 * MiB, 0)}}, -1},
        {"8 KiB a sample over the run",
         {{5, samples(1200, 25 * MiB, 8 << 10)}},
         {{5, samples(1200, 25 * MiB + 1200 * (8 << 10), 8 << 10)}},
         5},
        {"a jump in one scene of two",
         {{0, samples(300, 5 * MiB, 0)}, {5, samples(300, 25 * MiB, 0)}},
         {{0, samples(300, 5 * MiB, 0)}, {5, samples(300, 40 * MiB, 0)}},
         5},
        {"seen too briefly to judge", {{5, samples(10, 25 * MiB, 0)}}, {{5, samples(10, 60 * MiB, 0)}}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::findHeapGrowth(c.first, c.second).scene, c.grew) << c.what;
}

class Soak : public ::testing::TestWithParam<int> {};

TEST_P(Soak, RandomPlayEndsCleanlyWithFinitePosesAndASteadyHeap) {
    const int index = GetParam();
    const uint64_t frames = fromEnvironment("TARNWICK_SOAK_FRAMES", 72000);
    const uint64_t seed = fromEnvironment("TARNWICK_SOAK_SEED", 1) * 1000 + static_cast<uint64_t>(index);
    fs::path dir =
        fs::temp_directory_path() / ("tarnwick-soak-" + std::to_string(::getpid()) + "-" + std::to_string(index));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path out = dir / "out.txt", err = dir / "err.txt", dump = dir / "dump.json";
    std::string cmd = std::string(TARNWICK_BINARY) + " --headless --frames " + std::to_string(frames) + " --scene " +
                      std::to_string(index) + " --monkey " + std::to_string(seed) + " --data-dir " +
                      (dir / "data").string() + " --dump-scene " + dump.string() + " >" + out.string() + " 2>" +
                      err.string() + " </dev/null";
    int raw = std::system(cmd.c_str());
    std::string stdoutText = readFile(out), stderrText = readFile(err);
    // The figures, for the soak's report.
    if (size_t at = stdoutText.find("monkey:"); at != std::string::npos)
        std::cout << "scene " << index << ": " << stdoutText.substr(at);
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0)
        << "scene " << index << ", seed " << seed << ", " << frames << " frames:\n"
        << stderrText;
    for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error:"})
        EXPECT_EQ(stderrText.find(report), std::string::npos) << stderrText;
    EXPECT_NE(stdoutText.find("monkey: seed"), std::string::npos) << stdoutText;
    json scene = json::parse(readFile(dump), nullptr, false);
    for (const std::string& b : badPoses(scene))
        ADD_FAILURE() << "scene " << index << ", seed " << seed << ": " << b;
    if (!HasFailure()) fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(BuildList, Soak, ::testing::ValuesIn(buildIndices()));
