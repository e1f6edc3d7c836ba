// Scene files into objects: every kind of field, references resolved after the whole tree is
// built, event bindings that call operations, the errors a bad file reports, templates
// instantiated at a pose, and the dump that writes fields back.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/core/Assets.h"
#include "platform/core/JsonFile.h"
#include "platform/describe/ComponentRegistry.h"
#include "platform/describe/Describe.h"
#include "platform/log/Log.h"
#include "platform/render/Material.h"
#include "platform/scene/SceneBuilder.h"
#include "platform/ui/Widgets.h"
#include "tests/MissionPlayer.h"
#include "tests/TestWorld.h"

namespace {

namespace fs = std::filesystem;
using tw::Json;
using tw::Quat;
using tw::Ref;
using tw::SceneObject;
using tw::Vec3;

// Element of the list in Gearbox. A key left out of the file keeps the initializer here, so
// {"ratio": 3.5} gives a gear with 10 teeth.
struct Gear {
    float ratio = 1;
    int teeth = 10;
    static void describe(tw::Describe<Gear>& d) {
        d.field("ratio", &Gear::ratio);
        d.field("teeth", &Gear::teeth);
    }
};

// A record inside a component field. It puts a list of records and a reference one level down, so
// both reading and error paths have to go through "box".
struct Gearbox {
    int gears = 5;
    std::vector<Gear> train;
    Ref<SceneObject> shifter;
    static void describe(tw::Describe<Gearbox>& d) {
        d.field("gears", &Gearbox::gears);
        d.field("train", &Gearbox::train);
        d.field("shifter", &Gearbox::shifter);
    }
};

// A component with a field of every kind scene files know, and operations of every argument kind.
class Probe : public tw::Component {
public:
    // Scene files give the number, not the name: 2 reads as Winch.
    enum class Mode { Idle = 0, Drive = 1, Winch = 2 };

    float speed = 0;
    int laps = 0;
    bool lit = false;
    std::string label;
    tw::Vec2 size;
    Vec3 offset;
    Quat turn;
    tw::Color paint;
    Mode mode = Mode::Idle;
    int slots = 4; // limited to 1..8
    Gearbox box;
    std::vector<int> counts;
    Ref<SceneObject> target;
    std::vector<Ref<SceneObject>> waypoints;
    Ref<Probe> partner;
    // A plain pointer into the material library. It stays good over a reload only because the
    // library keeps a material's address, which a test further down checks.
    tw::Material* material = nullptr;
    tw::TemplateRef spawn;
    tw::EventList onHit;

    // What the operations did.
    int resets = 0;
    Ref<tw::Toggle> shownToggle;
    // Set once in onCreate from whether target was already filled, so it means something only in
    // scenes that give the probe a target.
    bool referencesReadyAtCreate = false;

    void onCreate() override { referencesReadyAtCreate = static_cast<bool>(target); }

    void Reset() { ++resets; }
    void AddLaps(int n) { laps += n; }
    void SetLit(bool on) { lit = on; }
    void Rename(const std::string& s) { label = s; }
    // Gets null when the toggle named in the binding has been destroyed, and stores that as an
    // empty reference.
    void ShowToggle(tw::Toggle* t) { shownToggle = t; }

    // The names given here are the keys in scene files and dumps. Operations are called as
    // "SdProbe.Reset", where the part before the dot is the name registered in SetUp, not the
    // class name.
    static void describe(tw::Describe<Probe>& d) {
        d.field("speed", &Probe::speed);
        d.field("laps", &Probe::laps);
        d.field("lit", &Probe::lit);
        d.field("label", &Probe::label);
        d.field("size", &Probe::size);
        d.field("offset", &Probe::offset);
        d.field("turn", &Probe::turn);
        d.field("paint", &Probe::paint);
        d.field("mode", &Probe::mode);
        // Both limits are allowed values: 1 and 8 are set, 0 and 9 are refused with an error.
        d.field("slots", &Probe::slots, {1, 8});
        d.field("box", &Probe::box);
        d.field("counts", &Probe::counts);
        d.field("target", &Probe::target);
        d.field("waypoints", &Probe::waypoints);
        d.field("partner", &Probe::partner);
        d.field("material", &Probe::material);
        d.field("spawn", &Probe::spawn);
        d.field("onHit", &Probe::onHit);
        d.op("Reset", &Probe::Reset);
        d.op("AddLaps", &Probe::AddLaps);
        d.op("SetLit", &Probe::SetLit);
        d.op("Rename", &Probe::Rename);
        d.op("ShowToggle", &Probe::ShowToggle);
    }
};

// A temporary assets folder with the given files, set as the assets root while it lives.
class TempAssets {
public:
    // The old root is remembered before the new one is set, so the destructor can put it back.
    // Objects of this class may therefore only end in the reverse order of their making.
    TempAssets() : previous(tw::Assets::root()) {
        // The process id keeps test processes running side by side apart, and the counter keeps
        // apart several folders made by one process.
        dir = fs::temp_directory_path() /
              ("tarnwick-scenedata-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(dir);
        tw::Assets::setRoot(dir.string());
    }
    ~TempAssets() {
        // The root goes back before the folder is deleted, so it does not point at a missing
        // folder in between.
        tw::Assets::setRoot(previous);
        std::error_code ec;
        // The error code overload reports a failure instead of throwing one out of a destructor. A
        // folder that cannot be removed does not fail the test.
        fs::remove_all(dir, ec);
    }
    void write(const std::string& relative, const Json& j) {
        fs::path p = dir / relative;
        // Template names may hold folders, as in trucks/Pickup, so the parents are made first.
        fs::create_directories(p.parent_path());
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before anything reads it.
        std::ofstream(p) << j.dump(1);
    }

private:
    static inline int counter = 0;
    fs::path dir;
    std::string previous;
};

class SceneDataTest : public testing::Test {
protected:
    // Runs before each test, though the registry and the library are shared by the whole process.
    // Adding SdRed again drops what an earlier test did to it and makes it plain red once more.
    void SetUp() override {
        tw::ComponentRegistry::instance().add<Probe>("SdProbe");
        tw::MaterialLibrary::instance().add("SdRed", "lit")->setColor("_Color", {1, 0, 0, 1});
    }

    // Only builds: the scene does not become the live one. "test.json" is the file name that
    // starts each error, and 3 is the build index that the dump test looks for.
    std::unique_ptr<tw::Scene> build(const Json& doc, std::vector<std::string>& errors) {
        return tw::SceneBuilder::buildScene(doc, "test.json", "test", 3, errors);
    }
    // Builds a scene that must have no errors and makes it the live one.
    tw::Scene& load(const Json& doc) {
        std::vector<std::string> errors;
        auto scene = build(doc, errors);
        // front() is evaluated only when the expectation fails, and the list is not empty then.
        EXPECT_TRUE(errors.empty()) << errors.front();
        // A failed build gives null. An empty scene in its place lets the test go on and fail at
        // its own lookups.
        if (!scene) scene = std::make_unique<tw::Scene>();
        world.engine.replaceScene(std::move(scene));
        return world.scene();
    }
    // Null both when no object is at the path and when the object has no Probe, so callers assert
    // on it before use.
    Probe* probeAt(const std::string& path) {
        SceneObject* o = world.scene().findByPath(path);
        return o ? o->getComponent<Probe>() : nullptr;
    }

    TestWorld world;
};

TEST_F(SceneDataTest, FieldsOfEveryKindAreRead) {
    // The file gives rotations as euler angles in degrees, the colour without its alpha, the enum
    // as a number and the material by name. target is left out on purpose of the last check.
    load(Json::parse(R"({"objects": [{
        "name": "Truck", "tag": "Vehicle", "layer": 8,
        "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2],
        "components": [{"type": "SdProbe",
            "speed": 12.5, "laps": 3, "lit": true, "label": "Pickup", "size": [4, 5],
            "offset": [0, 1.5, -2], "turn": [10, 20, 30], "paint": [0.5, 0.25, 1], "mode": 2,
            "box": {"gears": 6, "train": [{"ratio": 3.5}, {"ratio": 2, "teeth": 14}]},
            "counts": [1, 2, 3], "material": "@material:SdRed"}]}]})"));
    SceneObject* truck = world.scene().findByPath("Truck");
    ASSERT_NE(truck, nullptr);
    EXPECT_EQ(truck->tag, "Vehicle");
    EXPECT_EQ(truck->layer, 8);
    EXPECT_EQ(truck->transform.localPosition, Vec3(1, 2, 3));
    // Compared as an angle between two turns, with a small tolerance, since the conversion from
    // degrees need not give the same digits in each component.
    EXPECT_LT(tw::angleBetween(truck->transform.localRotation, Quat::euler(0, 90, 0)), 0.01f);
    EXPECT_EQ(truck->transform.localScale, Vec3(2, 2, 2));

    Probe* p = truck->getComponent<Probe>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->speed, 12.5f);
    EXPECT_EQ(p->laps, 3);
    EXPECT_TRUE(p->lit);
    EXPECT_EQ(p->label, "Pickup");
    EXPECT_EQ(p->size, tw::Vec2(4, 5));
    EXPECT_EQ(p->offset, Vec3(0, 1.5f, -2));
    EXPECT_LT(tw::angleBetween(p->turn, Quat::euler(10, 20, 30)), 0.01f);
    EXPECT_EQ(p->paint, (tw::Color{0.5f, 0.25f, 1, 1})); // alpha defaults to opaque
    EXPECT_EQ(p->mode, Probe::Mode::Winch);
    EXPECT_EQ(p->box.gears, 6);
    ASSERT_EQ(p->box.train.size(), 2u);
    EXPECT_EQ(p->box.train[0].ratio, 3.5f);
    EXPECT_EQ(p->box.train[0].teeth, 10); // left out: the default stays
    EXPECT_EQ(p->box.train[1].teeth, 14);
    EXPECT_EQ(p->counts, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(p->material, tw::MaterialLibrary::instance().find("SdRed"));
    EXPECT_FALSE(p->target);
}

TEST_F(SceneDataTest, ReferencesResolveForwardToObjectsAndComponents) {
    // First stands before Later, so none of its references to Later can be resolved while First is
    // being read. They cover a plain field, a list and a field inside a record.
    load(Json::parse(R"({"objects": [
        {"name": "First", "components": [{"type": "SdProbe",
            "target": "@Later/Hidden/Deep", "partner": "@Later",
            "waypoints": ["@Later", "@Later/Hidden", "@First"],
            "box": {"shifter": "@Later/Hidden"}}]},
        {"name": "Later", "components": [{"type": "SdProbe"}],
         "children": [{"name": "Hidden", "active": false, "children": [{"name": "Deep"}]}]}]})"));
    Probe* first = probeAt("First");
    ASSERT_NE(first, nullptr);
    SceneObject* deep = world.scene().findByPath("Later/Hidden/Deep");
    // Deep sits under an inactive object. Being inactive does not hide an object from references
    // or from findByPath.
    EXPECT_EQ(first->target.get(), deep);
    EXPECT_TRUE(first->referencesReadyAtCreate); // onCreate came after every reference was set
    // The file names the object for component references too. The type of the field decides which
    // of its components is taken.
    EXPECT_EQ(first->partner.get(), probeAt("Later"));
    ASSERT_EQ(first->waypoints.size(), 3u);
    EXPECT_EQ(first->waypoints[1].get(), world.scene().findByPath("Later/Hidden"));
    EXPECT_EQ(first->waypoints[2].get(), &first->object());
    EXPECT_EQ(first->box.shifter.get(), world.scene().findByPath("Later/Hidden"));
    EXPECT_FALSE(deep->activeInHierarchy());

    // References to the object and to a component on it read as empty right after destroy, with no
    // frame in between.
    world.scene().findByPath("Later")->destroy();
    EXPECT_FALSE(first->target);
    EXPECT_FALSE(first->partner);
}

TEST_F(SceneDataTest, EventBindingsCallOperationsWithTheirArguments) {
    // The bindings on Go run on one click, in any case all of them: 3 and -1 add up to 2 laps. Hud
    // is listed last, so the targets are references forward as well.
    load(Json::parse(R"({"objects": [
        {"name": "Canvas", "children": [
            {"name": "Go", "components": [{"type": "Button", "onClick": [
                {"target": "@Hud", "call": "SdProbe.Reset"},
                {"target": "@Hud", "call": "SdProbe.AddLaps", "arg": 3},
                {"target": "@Hud", "call": "SdProbe.AddLaps", "arg": -1},
                {"target": "@Hud", "call": "SdProbe.SetLit", "arg": true},
                {"target": "@Hud", "call": "SdProbe.Rename", "arg": "Finish"},
                {"target": "@Hud", "call": "SdProbe.ShowToggle", "arg": "@Canvas/Sound"}]}]},
            {"name": "Sound", "components": [{"type": "Toggle", "onChange": [
                {"target": "@Hud", "call": "SdProbe.AddLaps", "arg": 100}]}]}]},
        {"name": "Hud", "components": [{"type": "SdProbe"}]}]})"));
    auto* go = world.scene().findByPath("Canvas/Go")->getComponent<tw::Button>();
    auto* sound = world.scene().findByPath("Canvas/Sound")->getComponent<tw::Toggle>();
    Probe* hud = probeAt("Hud");
    ASSERT_NE(go, nullptr);
    ASSERT_NE(hud, nullptr);

    go->click();
    EXPECT_EQ(hud->resets, 1);
    EXPECT_EQ(hud->laps, 2);
    EXPECT_TRUE(hud->lit);
    EXPECT_EQ(hud->label, "Finish");
    EXPECT_EQ(hud->shownToggle.get(), sound);
    sound->setIsOn(true);
    // The 2 laps from the click plus 100 from the toggle's own onChange binding.
    EXPECT_EQ(hud->laps, 102);

    // A binding whose target or argument went reads it as missing.
    sound->object().destroy();
    hud->shownToggle = nullptr;
    go->click();
    // The toggle is gone, yet the other bindings of the same click still run: resets went from 1
    // to 2.
    EXPECT_EQ(hud->resets, 2);
    EXPECT_EQ(hud->shownToggle.get(), nullptr);
    hud->object().destroy();
    // Now the target of each binding is gone as well, and the click must pass without calling into
    // it. From here on hud may not be used.
    go->click();
    world.frames(1);
    EXPECT_EQ(world.scene().findByPath("Hud"), nullptr);
}

// Every case is a scene with one mistake; the one error names the file, the JSON path, the reason.
TEST_F(SceneDataTest, ABadFileFailsWithFilePathAndReason) {
    struct Case {
        const char* components; // the components of object "A" (and a second object "B")
        const char* error;
    };
    // In a path, $ is the whole document, and indexes count from 0. Numbers fail by the type of
    // their field: 3000000000 is above the largest int, 2147483647, and 1e300 is above the largest
    // float, about 3.4e38, though both are valid JSON.
    const Case cases[] = {
        {R"([{"type": "Nope"}])", "$.objects[0].components[0].type: unknown component type Nope"},
        {R"([{"type": "SdProbe", "bogus": 1}])", "$.objects[0].components[0].bogus: unknown field"},
        {R"([{"type": "SdProbe", "box": {"gearz": 1}}])", "$.objects[0].components[0].box.gearz: unknown field"},
        {R"([{"speed": 1}])", "$.objects[0].components[0]: a component needs a \"type\""},
        {R"([{"type": "SdProbe", "target": "@Nowhere"}])",
         "$.objects[0].components[0].target: dangling reference: no object at @Nowhere"},
        {R"([{"type": "SdProbe", "target": "A"}])",
         "$.objects[0].components[0].target: expected a reference \"@path\""},
        {R"([{"type": "SdProbe", "waypoints": ["@B", "@A/Nope"]}])",
         "$.objects[0].components[0].waypoints[1]: dangling reference: no object at @A/Nope"},
        {R"([{"type": "SdProbe", "partner": "@B"}])", "$.objects[0].components[0].partner: object B has no SdProbe"},
        {R"([{"type": "SdProbe", "material": "@material:Nope"}])",
         "$.objects[0].components[0].material: dangling reference: no material Nope"},
        {R"([{"type": "SdProbe", "speed": "fast"}])", "$.objects[0].components[0].speed: expected a number"},
        {R"([{"type": "SdProbe", "speed": 1e300}])", "$.objects[0].components[0].speed: expected a number"},
        {R"([{"type": "SdProbe", "laps": 2.5}])", "$.objects[0].components[0].laps: expected an integer"},
        {R"([{"type": "SdProbe", "laps": 3000000000}])", "$.objects[0].components[0].laps: expected an integer"},
        {R"([{"type": "SdProbe", "laps": 1e20}])", "$.objects[0].components[0].laps: expected an integer"},
        {R"([{"type": "SdProbe", "lit": 1}])", "$.objects[0].components[0].lit: expected true or false"},
        {R"([{"type": "SdProbe", "offset": [1, 2]}])", "$.objects[0].components[0].offset: expected [x, y, z]"},
        {R"([{"type": "SdProbe", "counts": [1, "x"]}])", "$.objects[0].components[0].counts[1]: expected an integer"},
        {R"([{"type": "SdProbe", "box": {"train": [{}, {"teeth": "x"}]}}])",
         "$.objects[0].components[0].box.train[1].teeth: expected an integer"},
        {R"([{"type": "SdProbe", "onHit": [{"target": "@B", "call": "SdProbe.Reset"}]}])",
         "$.objects[0].components[0].onHit[0].target: object B has no SdProbe"},
        {R"([{"type": "SdProbe", "onHit": [{"target": "@A", "call": "SdProbe.Fly"}]}])",
         "$.objects[0].components[0].onHit[0].call: SdProbe has no operation Fly"},
        {R"([{"type": "SdProbe", "onHit": [{"target": "@A", "call": "Nope.Reset"}]}])",
         "$.objects[0].components[0].onHit[0].call: unknown component type Nope"},
        {R"([{"type": "SdProbe", "onHit": [{"target": "@A", "call": "Reset"}]}])",
         "$.objects[0].components[0].onHit[0].call: expected \"Type.Operation\""},
        {R"([{"type": "SdProbe", "onHit": [{"target": "@A", "call": "SdProbe.AddLaps", "arg": "three"}]}])",
         "$.objects[0].components[0].onHit[0].arg: expected an integer"},
        {R"([{"type": "SdProbe", "onHit": [{"target": "@A", "call": "SdProbe.AddLaps"}]}])",
         "$.objects[0].components[0].onHit[0].arg: expected an integer"},
        {R"([{"type": "SdProbe", "onHit": [{"target": "@A", "call": "SdProbe.Reset", "arg": 1}]}])",
         "$.objects[0].components[0].onHit[0].arg: Reset takes no argument"},
        {R"([{"type": "SdProbe", "onHit": [{"target": "@A", "call": "SdProbe.ShowToggle", "arg": "@B"}]}])",
         "$.objects[0].components[0].onHit[0].arg: object B has no Toggle"},
        {R"([{"type": "SdProbe", "onHit": [{"target": "@A", "call": "SdProbe.Reset", "when": 1}]}])",
         "$.objects[0].components[0].onHit[0].when: unknown field"},
        // Sizes that allocate stop where the game can carry them.
        {R"([{"type": "SdProbe", "slots": 9}])", "$.objects[0].components[0].slots: expected 1 to 8, not 9"},
        {R"([{"type": "SdProbe", "slots": 0}])", "$.objects[0].components[0].slots: expected 1 to 8, not 0"},
        {R"([{"type": "SdProbe", "slots": 2.5}])", "$.objects[0].components[0].slots: expected an integer"},
        {R"([{"type": "Terrain", "resolution": 2147483647}])",
         "$.objects[0].components[0].resolution: expected 2 to 513, not 2147483647"},
        {R"([{"type": "Terrain", "resolution": 1}])",
         "$.objects[0].components[0].resolution: expected 2 to 513, not 1"},
        {R"([{"type": "ParticleSystem", "maxParticles": 1000000}])",
         "$.objects[0].components[0].maxParticles: expected 0 to 10000, not 1000000"},
        {R"([{"type": "HeightFieldCollider", "columns": 100000}])",
         "$.objects[0].components[0].columns: expected 0 to 4096, not 100000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.components);
        // B has no components at all. The cases that expect "object B has no SdProbe" or "no
        // Toggle" depend on that.
        Json doc = Json::parse(std::string(R"({"objects": [{"name": "A", "components": )") + c.components +
                               R"(}, {"name": "B"}]})");
        std::vector<std::string> errors;
        // One mistake is enough to get no scene: nothing half built is handed out.
        EXPECT_EQ(build(doc, errors), nullptr);
        // Exactly one error, so a mistake must not cause further reports. The message handles an
        // empty list itself, because errors[0] would not exist then.
        ASSERT_EQ(errors.size(), 1u) << (errors.empty() ? "" : errors[0] + " / " + errors.back());
        EXPECT_EQ(errors[0], std::string("test.json: ") + c.error);
    }
}

TEST_F(SceneDataTest, ALimitedFieldInsideItsLimitsIsSetAndOutsideKeepsItsValue) {
    // Each pair is the value read and the value expected afterwards: 8 and 1 are the limits
    // themselves, while 9 is refused and leaves the default of 4.
    for (auto [slots, expected] : {std::pair{8, 8}, std::pair{1, 1}, std::pair{9, 4}}) {
        SCOPED_TRACE(slots);
        tw::Scene scratch;
        tw::ReadContext ctx("test.json", scratch);
        // A new probe for each value, so what a refused read leaves is the initializer and not the
        // value of the round before.
        Probe p;
        // Reads the one field straight through its description, without a scene build, so the
        // probe can be looked at even after the read failed.
        tw::describeRecord<Probe>().findField("slots")->read(p, Json(slots), ctx, "$.slots");
        EXPECT_EQ(p.slots, expected);
        EXPECT_EQ(ctx.ok(), slots == expected);
    }
}

// Objects in objects: as deep as any level goes builds; one more is refused, also when the extra
// level comes from a template's copy.
TEST_F(SceneDataTest, ObjectsNestAtMostSixtyFourDeep) {
    TempAssets assets;
    assets.write("templates/Pair.json", Json::parse(R"({"name": "P", "children": [{"name": "Q"}]})"));
    // Wraps the innermost object in levels - 1 parents, so it ends up exactly that many levels
    // deep, with the outermost object counted as level 1.
    auto nested = [](int levels, Json innermost) {
        Json o = std::move(innermost);
        for (int i = 1; i < levels; ++i)
            o = {{"name", "N"}, {"children", Json::array({o})}};
        return Json{{"objects", Json::array({o})}};
    };
    // The path of the object at the deepest allowed level: "$.objects[0]" is level 1, and the loop
    // adds ".children[0]" 63 times to reach level 64.
    std::string place = "$.objects[0]";
    for (int i = 1; i < tw::SceneBuilder::kMostObjectDepth; ++i)
        place += ".children[0]";
    struct Case {
        Json doc;
        std::string error; // empty: builds
    };
    // Pair brings two levels, P and its child Q. Placed at level 63, Q lands on 64 and builds.
    // Placed at 64, Q would be level 65, and the error names first the place in the scene, then
    // the template's file and the place in it.
    const Case cases[] = {
        {nested(64, {{"name", "Last"}}), ""},
        {nested(65, {{"name", "Last"}}), "test.json: " + place + ".children[0]: objects nest deeper than 64 levels"},
        {nested(63, {{"name", "P"}, {"template", "Pair"}}), ""},
        {nested(64, {{"name", "P"}, {"template", "Pair"}}), "test.json: " + place +
                                                                ".template: " + tw::Assets::templateFile("Pair") +
                                                                ": $.children[0]: objects nest deeper than 64 levels"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> errors;
        auto scene = build(c.doc, errors);
        // A case with an expected error must give no scene, and a case without one must give a
        // scene.
        EXPECT_EQ(scene == nullptr, !c.error.empty());
        if (c.error.empty())
            EXPECT_TRUE(errors.empty()) << errors.front();
        else
            EXPECT_EQ(errors, std::vector<std::string>{c.error});
    }
}

// A file from outside is refused with one line, never a hang, a crash or an exception: its
// place and reason after the file's name.
TEST_F(SceneDataTest, TheReaderRefusesWhatWouldHangOrCrashTheGame) {
    fs::path dir = fs::temp_directory_path() / ("tarnwick-reader-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    // The folder's own name ends in .json, as it is itself one of the cases.
    fs::create_directories(dir / "folder.json");
    // Returns the full path, so a case can write its file and name it in one expression. Binary
    // mode keeps the bytes, and with them the line and column numbers, as given.
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    };
    // As many brackets as the deepest document allowed. One more pair between them makes deep.json
    // too deep at column 257, while deepest.json sits right on the limit.
    std::string deep(tw::JsonFile::kMostDepth, '['), shut(tw::JsonFile::kMostDepth, ']');
    // Opening a pipe for reading normally blocks until someone opens it for writing, and nobody
    // does here. The reader has to look at the kind of file first.
    ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
    std::string big = write("big.json", "");
    fs::resize_file(big, tw::JsonFile::kMostBytes + 1); // sparse: nothing is written
    // Spaces plus the two brackets come to exactly the largest size allowed, so this file must
    // still read, whereas big.json is one byte over.
    write("edge.json", std::string(tw::JsonFile::kMostBytes - 2, ' ') + "[]");

    struct Case {
        std::string file, error; // error after the file's name; empty when the file reads
    };
    const Case cases[] = {
        {write("number.json", "{\"speed\": [1,\n  -1e400]}"), ":2:3: number -1e400 is beyond the range of a number"},
        {write("overflow.json", "[1.8e308]"), ":1:2: number 1.8e308 is beyond the range of a number"},
        {write("wide.json", "[18446744073709551616, 1e308]"), ""}, // beyond 64 bits reads as a double
        {write("deep.json", deep + "[]" + shut), ":1:257: nested deeper than 256 levels"},
        {write("deepest.json", deep + shut), ""},
        {write("quoted.json", "[\"" + deep + deep + "\\\"{\"]"), ""},
        {write("syntax.json", "{\"a\": 1,\n ,}"), ":2:2: malformed JSON: parse error"},
        {(dir / "fifo.json").string(), ": is a pipe, not a regular file"},
        {(dir / "folder.json").string(), ": is a folder, not a regular file"},
        {"/dev/zero", ": is a device, not a regular file"},
        {big, ": larger than 16 MiB, the most a scene, template or script file may take"},
        {(dir / "edge.json").string(), ""},
        {(dir / "none.json").string(), ": cannot be read (No such file or directory)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string error;
        auto doc = tw::JsonFile::read(c.file, error);
        EXPECT_EQ(doc == nullptr, !c.error.empty());
        if (!c.error.empty()) {
            // Only the beginning is compared, since the parser's own words may follow, as after
            // "parse error".
            EXPECT_EQ(error.substr(0, c.file.size() + c.error.size()), c.file + c.error);
        }
    }

    // The materials file goes through the same reader, and a colour or float beyond a float's
    // range is refused rather than converted.
    auto& library = tw::MaterialLibrary::instance();
    // Three sizes of too large: 1e400 does not fit a double, so the reader refuses it by line and
    // column. 1e300 and 1e39 fit a double but not a float, so they are refused later, by the path
    // of the value.
    for (auto [text, error] :
         {std::pair{R"({"M": {"shader": "lit", "floats": {"_Glow": 1e400}}})",
                    ":1:45: number 1e400 is beyond the range of a number"},
          std::pair{R"({"M": {"shader": "lit", "floats": {"_Glow": 1e300}}})", ": $.M.floats._Glow: expected a number"},
          std::pair{R"({"M": {"shader": "lit", "colors": {"_Color": [1e39, 0, 0]}}})",
                    ": $.M.colors._Color: expected [r, g, b] or [r, g, b, a]"}}) {
        SCOPED_TRACE(text);
        std::string file = write("materials.json", text), why;
        EXPECT_FALSE(library.load(file, why));
        EXPECT_EQ(why, file + error);
        // A refused file must leave no trace of its material in the library.
        EXPECT_EQ(library.find("M"), nullptr);
    }
    fs::remove_all(dir);
}

TEST_F(SceneDataTest, BadObjectsAndDocumentsAreReportedTogether) {
    struct Case {
        const char* doc;
        std::vector<std::string> errors;
    };
    // The order is part of what is expected. Unknown fields come before the checks of known ones,
    // so "colour" is reported ahead of "layer", and an object's own mistakes come before those of
    // its children, wherever the file puts them.
    const Case cases[] = {
        {R"([])", {"$: a scene file is an object with \"objects\""}},
        {R"({"objects": {}, "extra": 1})", {"$.extra: unknown field", "$.objects: expected an array of objects"}},
        {R"({"objects": [{"tag": "x"}, {"name": "A/B"}, {"name": "C", "layer": 40, "colour": 1}]})",
         {"$.objects[0].name: every object needs a non-empty name", "$.objects[1].name: a name cannot hold '/'",
          "$.objects[2].colour: unknown field", "$.objects[2].layer: a layer is 0 to 31"}},
        {R"({"objects": [{"name": "A", "children": [{"name": "B", "position": [1]}], "rotation": "up"}]})",
         {"$.objects[0].rotation: expected euler angles [x, y, z] in degrees",
          "$.objects[0].children[0].position: expected [x, y, z]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doc);
        std::vector<std::string> errors;
        EXPECT_EQ(build(Json::parse(c.doc), errors), nullptr);
        std::vector<std::string> expected;
        for (auto& e : c.errors)
            expected.push_back("test.json: " + e);
        // The whole lists are compared, so a missing, extra or reordered error fails the case.
        EXPECT_EQ(errors, expected);
    }
}

TEST_F(SceneDataTest, ATemplateIsInstantiatedAtAPoseWithItsOwnReferences) {
    TempAssets assets;
    // Paths in a template start at the template's root: "@" is the root itself and "@Cab/Seat" is
    // below it. The position of 100 on each axis is there to be overridden by the pose given at
    // instantiation.
    assets.write("templates/trucks/Pickup.json", Json::parse(R"({
        "name": "Pickup", "position": [100, 100, 100],
        "components": [{"type": "SdProbe", "target": "@Cab/Seat", "partner": "@",
                        "onHit": [{"target": "@Cab", "call": "SdProbe.AddLaps", "arg": 1}]}],
        "children": [{"name": "Cab", "position": [0, 1, 2], "components": [{"type": "SdProbe"}],
                      "children": [{"name": "Seat"}]}]})"));
    load(Json::parse(R"({"objects": [{"name": "Spawner", "components": [
        {"type": "SdProbe", "spawn": "@template:trucks/Pickup"}]}, {"name": "Garage"}]})"));
    Probe* spawner = probeAt("Spawner");
    ASSERT_NE(spawner, nullptr);
    ASSERT_TRUE(spawner->spawn);

    SceneObject* a = tw::SceneBuilder::instantiate(spawner->spawn, {10, 0, 5}, Quat::euler(0, 90, 0));
    SceneObject* garage = world.scene().findByPath("Garage");
    // The parent is moved away first, which tells a world pose from a local one: b must still
    // stand at (-3, 0, 0) in the world, not 50 further along z.
    garage->transform.localPosition = {0, 0, 50};
    SceneObject* b = tw::SceneBuilder::instantiate(spawner->spawn, {-3, 0, 0}, Quat::identity(), garage);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->parent(), garage);

    Vec3 pa = a->transform.position(), pb = b->transform.position();
    EXPECT_NEAR(distance(pa, Vec3(10, 0, 5)), 0, 1e-4f);
    EXPECT_NEAR(distance(pb, Vec3(-3, 0, 0)), 0, 1e-4f);
    EXPECT_LT(tw::angleBetween(a->transform.rotation(), Quat::euler(0, 90, 0)), 0.01f);
    // The cab sits 2 m in front of the truck, and the truck faces +x.
    Vec3 cab = a->findChild("Cab")->transform.position();
    // The cab's local (0, 1, 2) turned 90 degrees about y becomes (2, 1, 0). Added to the truck's
    // (10, 0, 5), that is (12, 1, 5).
    EXPECT_NEAR(distance(cab, Vec3(12, 1, 5)), 0, 1e-4f);

    for (SceneObject* o : {a, b}) {
        Probe* p = o->getComponent<Probe>();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->target.get(), o->findChild("Cab/Seat"));
        // "@" in a field for a component gives the root's own component, so the probe is its own
        // partner.
        EXPECT_EQ(p->partner.get(), p);
        EXPECT_TRUE(p->referencesReadyAtCreate);
        tw::fire(p->onHit);
        // Each copy's event reaches the Cab of that copy. Were the binding shared, one cab would
        // end with 2 laps and the other with 0.
        EXPECT_EQ(o->findChild("Cab")->getComponent<Probe>()->laps, 1);
    }

    tw::Log::Capture log;
    // An empty template reference is no crash: it gives null and one line in the log.
    EXPECT_EQ(tw::SceneBuilder::instantiate(tw::TemplateRef{}, {}, {}), nullptr);
    EXPECT_EQ(log.lines().size(), 1u);

    std::vector<std::string> errors;
    build(Json::parse(R"({"objects": [{"name": "S", "components": [
        {"type": "SdProbe", "spawn": "@template:trucks/Nope"}]}]})"),
          errors);
    ASSERT_EQ(errors.size(), 1u);
    const std::string expected =
        "test.json: $.objects[0].components[0].spawn: dangling reference: template trucks/Nope";
    // Tests that the error starts with the expected text. What follows it, about the file that
    // could not be read, is left open.
    EXPECT_EQ(errors[0].rfind(expected, 0), 0u) << errors[0];
}

TEST_F(SceneDataTest, AnObjectMayBeACopyOfATemplate) {
    TempAssets assets;
    // Button has a probe of its own but no target. The root's "@Button" is a path inside the
    // template and must stay inside each copy.
    assets.write("templates/hud/Panel.json", Json::parse(R"({
        "name": "Panel", "position": [1, 2, 3],
        "components": [{"type": "SdProbe", "target": "@Button"}],
        "children": [{"name": "Button", "components": [{"type": "SdProbe"}]}]})"));
    // Left overrides the position and adds a child of its own, Right overrides only the active
    // flag, and User refers from outside to an object that exists only through the template.
    load(Json::parse(R"({"objects": [
        {"name": "Left", "template": "hud/Panel", "position": [-5, 0, 0],
         "children": [{"name": "Extra"}]},
        {"name": "Right", "template": "hud/Panel", "active": false},
        {"name": "User", "components": [{"type": "SdProbe", "target": "@Right/Button"}]}]})"));
    SceneObject* left = world.scene().findByPath("Left");
    SceneObject* right = world.scene().findByPath("Right");
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    // Each copy's own references point inside that copy; the placing file's pose and flags win,
    // and what it leaves out keeps the template's value.
    EXPECT_EQ(left->getComponent<Probe>()->target.get(), left->findChild("Button"));
    EXPECT_EQ(right->getComponent<Probe>()->target.get(), right->findChild("Button"));
    EXPECT_NEAR(distance(left->transform.localPosition, Vec3(-5, 0, 0)), 0, 1e-6f);
    EXPECT_NEAR(distance(right->transform.localPosition, Vec3(1, 2, 3)), 0, 1e-6f);
    // Children from the placing file are added to the template's: Button, checked above, is still
    // there as well.
    EXPECT_NE(left->findChild("Extra"), nullptr);
    EXPECT_FALSE(right->activeSelf());
    EXPECT_EQ(probeAt("User")->target.get(), right->findChild("Button"));

    // The template contains itself, so building it would go on without end. The limit of 8 nested
    // templates is what stops it.
    assets.write("templates/Loop.json", Json::parse(R"({"name": "Loop", "children": [
        {"name": "Again", "template": "Loop"}]})"));
    struct Case {
        const char* doc;
        const char* error;
    } cases[] = {
        {R"({"objects": [{"name": "A", "template": "hud/Nope"}]})", "test.json: $.objects[0].template: "},
        {R"({"objects": [{"name": "A", "template": 3}]})",
         "test.json: $.objects[0].template: expected a template name"},
        {R"({"objects": [{"name": "A", "template": "Loop"}]})", "templates nest deeper than 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doc);
        std::vector<std::string> errors;
        EXPECT_EQ(build(Json::parse(c.doc), errors), nullptr);
        ASSERT_FALSE(errors.empty());
        // Searched for anywhere in the message, since the nesting error comes behind the places of
        // the copies that led to it.
        EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
    }
}

TEST_F(SceneDataTest, ABadTemplateLeavesNothingBehind) {
    TempAssets assets;
    assets.write("templates/Broken.json",
                 Json::parse(R"({"name": "Broken", "components": [{"type": "SdProbe", "target": "@Missing"}]})"));
    std::string why;
    // Getting the template's data only needs the file to read as JSON. The dangling reference
    // shows up when objects are built from it.
    auto data = tw::Assets::templateData("Broken", why);
    ASSERT_TRUE(data) << why;
    // The capture begins after the loading step, so the one line counted below comes from
    // instantiate.
    tw::Log::Capture log;
    EXPECT_EQ(tw::SceneBuilder::instantiate({"Broken", data}, {}, {}), nullptr);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("Broken.json: $.components[0].target: dangling reference"), std::string::npos)
        << log.lines()[0];
    // A frame passes before the roots are counted, so an object that was half built and merely
    // waiting to be added or removed would have settled by then.
    world.frames(1);
    EXPECT_TRUE(world.scene().roots().empty());
    // The same mistake comes back as a list here, without a log line being needed to see it.
    EXPECT_EQ(tw::SceneBuilder::checkTemplate("Broken").size(), 1u);
}

TEST_F(SceneDataTest, TheTemplateCacheFollowsTheAssetsFolder) {
    Json first = Json::parse(R"({"name": "First"})"), second = Json::parse(R"({"name": "Second"})");
    std::string why;
    {
        TempAssets assets;
        assets.write("templates/Crate.json", first);
        // Asked for twice, so the second answer may come from the cache. It has to equal the file
        // either way.
        ASSERT_TRUE(tw::Assets::templateData("Crate", why));
        EXPECT_EQ(*tw::Assets::templateData("Crate", why), first);
    }
    // The first folder has gone by now, and the root has changed twice. The same template name
    // must give the new folder's content, not the one remembered.
    TempAssets other;
    other.write("templates/Crate.json", second);
    auto data = tw::Assets::templateData("Crate", why);
    ASSERT_TRUE(data) << why;
    EXPECT_EQ(*data, second);
}

TEST_F(SceneDataTest, AMaterialAddedOrLoadedAgainKeepsItsAddress) {
    load(Json::parse(R"({"objects": [{"name": "Ring", "components": [
        {"type": "SdProbe", "material": "@material:SdRed"}]}]})"));
    Probe* ring = probeAt("Ring");
    ASSERT_NE(ring, nullptr);
    // The address taken before any change. Components hold such plain pointers, so the library has
    // to alter a material in place instead of making a new one.
    tw::Material* held = ring->material;

    auto& library = tw::MaterialLibrary::instance();
    // Loading replaces the library: put back what other tests may count on, however this ends.
    struct Restore {
        // Copies of the materials themselves. Pointers would not do, as a load changes the very
        // objects they point at.
        std::map<std::string, tw::Material> saved;
        explicit Restore(tw::MaterialLibrary& l) {
            for (auto& [name, m] : l.all())
                saved.emplace(name, *m);
        }
        // Adds by name and then assigns the saved value to whatever add returns, so a material
        // that is still in the library gets its content back at the same address.
        ~Restore() {
            for (auto& [name, m] : saved)
                *tw::MaterialLibrary::instance().add(name, m.shader()) = m;
        }
    } restore(library);

    EXPECT_EQ(library.add("SdRed", "unlit"), held);
    EXPECT_EQ(held->shader(), "unlit");
    // Adding a name that exists starts it afresh: the shader is the new one, and the red set in
    // SetUp is gone.
    EXPECT_FALSE(held->hasColor("_Color"));

    TempAssets assets;
    // Assets::path leads into the temporary folder here, because TempAssets has just made that the
    // root.
    std::ofstream(tw::Assets::path("materials.json"))
        << R"({"SdRed": {"shader": "lit", "colors": {"_Color": [0, 1, 0]}}, "SdBlue": {"shader": "lit"}})";
    std::string error;
    ASSERT_TRUE(library.load(tw::Assets::path("materials.json"), error)) << error;
    EXPECT_EQ(library.find("SdRed"), held);
    // The old pointer sees the newly loaded green, with the alpha left out of the file read as 1.
    EXPECT_EQ(held->getColor("_Color"), (tw::Color{0, 1, 0, 1}));
    EXPECT_NE(library.find("SdBlue"), nullptr);
}

TEST_F(SceneDataTest, DumpedFieldsReadBackToTheSameValues) {
    TempAssets assets;
    // The template has to exist, or the "spawn" reference below would be dangling and the scene
    // would not build.
    assets.write("templates/Crate.json", Json::parse(R"({"name": "Crate"})"));
    const Json source = Json::parse(R"({"objects": [
        {"name": "A", "components": [{"type": "SdProbe",
            "speed": 0.1, "laps": -7, "lit": true, "label": "ünï", "size": [1, 2], "offset": [0.3, -1, 2],
            "turn": [30, 200, 10], "paint": [0.1, 0.2, 0.3, 0.4], "mode": 1,
            "box": {"gears": 4, "train": [{"ratio": 0.5, "teeth": 3}], "shifter": "@B/C"},
            "counts": [5, 6], "target": "@B", "waypoints": ["@B/C", "@A"], "partner": "@B",
            "material": "@material:SdRed", "spawn": "@template:Crate",
            "onHit": [{"target": "@B", "call": "SdProbe.AddLaps", "arg": 2},
                      {"target": "@B", "call": "SdProbe.Reset"}]}]},
        {"name": "B", "components": [{"type": "SdProbe"}], "children": [{"name": "C"}]}]})");

    // Gives the fields of the first component of the object at the path, or a null value when
    // there is no such object, which is why the callers check for an object first.
    auto fieldsOf = [](const tw::Scene& scene, const std::string& path) {
        Json dumped = tw::SceneBuilder::dump(scene);
        for (auto& o : dumped["objects"])
            if (o["path"] == path) return o["components"][0]["fields"];
        return Json();
    };
    load(source);
    Json once = fieldsOf(world.scene(), "A");
    ASSERT_TRUE(once.is_object());
    EXPECT_EQ(once["target"], "@B");
    EXPECT_EQ(once["material"], "@material:SdRed");
    EXPECT_EQ(once["spawn"], "@template:Crate");
    // The event list comes back just as it was written: in particular, the Reset binding still has
    // no "arg", which it would be refused for on reading.
    EXPECT_EQ(once["onHit"], source["objects"][0]["components"][0]["onHit"]);

    // Read the dump back as scene data and dump again.
    Json again = source;
    Json component = once;
    // The dump's fields do not serve as a component without their type, which the scene reader
    // requires.
    component["type"] = "SdProbe";
    again["objects"][0]["components"][0] = component;
    load(again);
    Json twice = fieldsOf(world.scene(), "A");
    ASSERT_TRUE(twice.is_object());
    // Rotations go through euler angles: the same turn, not necessarily the same digits.
    auto angles = [](const Json& j) { return Quat::euler(j[0].get<float>(), j[1].get<float>(), j[2].get<float>()); };
    EXPECT_LT(tw::angleBetween(angles(once["turn"]), angles(twice["turn"])), 0.01f);
    EXPECT_LT(tw::angleBetween(angles(once["turn"]), Quat::euler(30, 200, 10)), 0.01f);
    // The turn has been compared as an angle above. With it removed, the rest must match exactly.
    once.erase("turn");
    twice.erase("turn");
    EXPECT_EQ(once, twice);

    Json dumped = tw::SceneBuilder::dump(world.scene());
    // The index that the fixture's build passes in.
    EXPECT_EQ(dumped["buildIndex"], 3);
    EXPECT_EQ(dumped["materials"]["SdRed"]["colors"]["_Color"], Json::array({1, 0, 0, 1}));
}

// A pose gone bad shows in the dump as null, not as a plausible 0, and the tests that read dumps
// fail on it.
TEST_F(SceneDataTest, ANonFinitePoseIsDumpedAsNullAndFailsADumpReader) {
    load(Json::parse(R"({"objects": [{"name": "Good"}, {"name": "Lost"}]})"));
    // Only x is bad, so the dump must turn just that one number to null and keep the 1 and 0
    // beside it.
    world.scene().findByPath("Lost")->transform.localPosition = {std::nanf(""), 1, 0};
    tw::Material* red = tw::MaterialLibrary::instance().find("SdRed");
    red->setFloat("_Glow", std::numeric_limits<float>::infinity());
    Json dumped = tw::SceneBuilder::dump(world.scene());
    // Made finite again before the checks, as the material lives in a library shared by the whole
    // process and is part of the later dump too.
    red->setFloat("_Glow", 0);
    EXPECT_EQ(dumped["objects"][1]["path"], "Lost");
    EXPECT_EQ(dumped["objects"][1]["position"], Json::parse("[null, 1, 0]"));
    // A default Json is null: infinity is treated like not-a-number, in materials as in poses.
    EXPECT_EQ(dumped["materials"]["SdRed"]["floats"]["_Glow"], Json());

    fs::path file = fs::temp_directory_path() / ("tarnwick-dump-" + std::to_string(::getpid()) + ".json");
    std::ofstream(file) << dumped.dump(2);
    mission_play::SceneDump seen;
    std::string why;
    EXPECT_FALSE(seen.load(file, why));
    // The reason names the file, the object and the field, with the value as it was found.
    EXPECT_EQ(why, file.string() + ": Lost: position is [null,1.0,0.0]");
    // The same scene with the one number mended now loads, so the bad pose alone was the cause of
    // the refusal.
    world.scene().findByPath("Lost")->transform.localPosition = {0, 1, 0};
    std::ofstream(file) << tw::SceneBuilder::dump(world.scene()).dump(2);
    EXPECT_TRUE(seen.load(file, why)) << why;
    EXPECT_TRUE(seen.has("Lost"));
    fs::remove(file);
}

} // namespace
