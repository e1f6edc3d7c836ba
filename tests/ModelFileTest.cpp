// Model files: what a good .glb becomes, and every kind of bad file refused with its reason.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "platform/core/Assets.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ModelFile.h"
#include "platform/scene/SceneBuilder.h"
#include "tests/TestWorld.h"

using tw::Vec3;

namespace {

// A glTF binary file from its JSON and its binary chunk.
std::vector<uint8_t> glb(const nlohmann::json& doc, std::vector<uint8_t> bin) {
    std::string js = doc.dump();
    while (js.size() % 4)
        js += ' ';
    while (bin.size() % 4)
        bin.push_back(0);
    std::vector<uint8_t> out;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    u32(0x46546C67);
    u32(2);
    u32(static_cast<uint32_t>(12 + 8 + js.size() + (bin.empty() ? 0 : 8 + bin.size())));
    u32(static_cast<uint32_t>(js.size()));
    u32(0x4E4F534A);
    out.insert(out.end(), js.begin(), js.end());
    if (!bin.empty()) {
        u32(static_cast<uint32_t>(bin.size()));
        u32(0x004E4942);
        out.insert(out.end(), bin.begin(), bin.end());
    }
    return out;
}

template <class T> void append(std::vector<uint8_t>& bin, std::initializer_list<T> values) {
    for (T v : values) {
        uint8_t b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        bin.insert(bin.end(), b, b + sizeof(T));
    }
}

// Two nodes, Body (raised 1 m) with its child Ring (1 m to the right), each holding one triangle of
// the same mesh data. The stored normals lean away from the face normal, so reading them "as
// stored" shows; the vertex colours are multiplied by the material's half-red factor.
struct Fixture {
    nlohmann::json doc;
    std::vector<uint8_t> bin;
    Fixture() {
        append<float>(bin, {0, 0, 0, 1, 0, 0, 0, 1, 0});                   // positions, bytes 0..35
        append<float>(bin, {0, 0.6f, 0.8f, 0, 0.6f, 0.8f, 0, 0.6f, 0.8f}); // normals, 36..71
        append<float>(bin, {1, 1, 1, 1, 0, 1, 0, 1, 0, 0, 1, 1});          // colours, 72..119
        append<uint16_t>(bin, {0, 1, 2, 0});                               // indices, 120..127
        doc = nlohmann::json::parse(R"({
          "asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
          "nodes": [{"name": "Body", "mesh": 0, "translation": [0, 1, 0], "children": [1]},
                    {"name": "Ring", "mesh": 1, "translation": [1, 0, 0]}],
          "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1, "COLOR_0": 2}, "indices": 3, "material": 0}]},
                     {"primitives": [{"attributes": {"POSITION": 0}, "indices": 3}]}],
          "materials": [{"pbrMetallicRoughness": {"baseColorFactor": [0.5, 1, 1, 1]}}],
          "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"},
                        {"bufferView": 1, "componentType": 5126, "count": 3, "type": "VEC3"},
                        {"bufferView": 2, "componentType": 5126, "count": 3, "type": "VEC4"},
                        {"bufferView": 3, "componentType": 5123, "count": 3, "type": "SCALAR"}],
          "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36},
                          {"buffer": 0, "byteOffset": 36, "byteLength": 36},
                          {"buffer": 0, "byteOffset": 72, "byteLength": 48},
                          {"buffer": 0, "byteOffset": 120, "byteLength": 8}],
          "buffers": [{"byteLength": 128}]})");
    }
    std::vector<uint8_t> bytes() const { return glb(doc, bin); }
};

std::shared_ptr<tw::Mesh> parse(const std::vector<uint8_t>& bytes, const std::string& node, std::string& error) {
    return tw::ModelFile::parse(bytes, node, "test", error);
}

void expectNear(Vec3 a, Vec3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

struct TempAssets {
    std::filesystem::path dir;
    std::string oldRoot = tw::Assets::root();
    explicit TempAssets(const std::string& name)
        : dir(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "models");
        tw::Assets::setRoot(dir.string());
    }
    ~TempAssets() {
        tw::Assets::setRoot(oldRoot);
        std::filesystem::remove_all(dir);
    }
    void write(const std::string& relative, const std::vector<uint8_t>& bytes) const {
        std::ofstream out(dir / relative, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

} // namespace

TEST(ModelFileTest, WholeFileBakesTransformsAndANodeKeepsItsOwnFrame) {
    Fixture f;
    std::string error;
    auto all = parse(f.bytes(), "", error);
    ASSERT_NE(all, nullptr) << error;
    ASSERT_EQ(all->triangleCount(), 2u);
    const auto& v = all->vertices();
    // Body's triangle sits 1 m up, Ring's 1 m up and 1 m right (its parent's move and its own).
    expectNear(v[all->indices()[1]].position, {1, 1, 0});
    expectNear(v[all->indices()[4]].position, {2, 1, 0});
    // Stored normals are kept; Ring stores none and gets its face's.
    expectNear(v[all->indices()[0]].normal, {0, 0.6f, 0.8f});
    expectNear(v[all->indices()[3]].normal, {0, 0, 1});
    // Vertex colour times the base colour factor; no material is white.
    EXPECT_EQ(v[all->indices()[1]].color, (tw::Color{0, 1, 0, 1}));
    EXPECT_EQ(v[all->indices()[0]].color, (tw::Color{0.5f, 1, 1, 1}));
    EXPECT_EQ(v[all->indices()[3]].color, tw::Color::white());

    auto body = parse(f.bytes(), "Body", error);
    ASSERT_NE(body, nullptr) << error;
    EXPECT_EQ(body->triangleCount(), 2u);
    expectNear(body->boundsMin(), {0, 0, 0}); // Body's own move is not applied
    expectNear(body->boundsMax(), {2, 1, 0}); // its child's is
    auto ring = parse(f.bytes(), "Ring", error);
    ASSERT_NE(ring, nullptr) << error;
    EXPECT_EQ(ring->triangleCount(), 1u);
    expectNear(ring->boundsMax(), {1, 1, 0});
}

TEST(ModelFileTest, MirroringAndRotatingTransformsKeepFacesOutward) {
    Fixture f;
    // Body mirrored in x and turned a quarter about y (Ring with it): each face, wound as stored,
    // must still face the way its normals point, stored (Body's lean 37 degrees off the face) or
    // made from the face (Ring's).
    f.doc["nodes"][0]["scale"] = {-1, 1, 1};
    f.doc["nodes"][0]["rotation"] = {0, 0.70710678, 0, 0.70710678};
    std::string error;
    auto mesh = parse(f.bytes(), "", error);
    ASSERT_NE(mesh, nullptr) << error;
    const auto& v = mesh->vertices();
    const auto& i = mesh->indices();
    for (size_t t = 0; t < 2; ++t) {
        Vec3 a = v[i[3 * t]].position, b = v[i[3 * t + 1]].position, c = v[i[3 * t + 2]].position;
        Vec3 face = tw::cross(b - a, c - a).normalized();
        EXPECT_GT(tw::dot(face, v[i[3 * t]].normal), t == 0 ? 0.79f : 0.99f) << "triangle " << t;
    }
}

TEST(ModelFileTest, BadFilesAreRefusedWithTheirReason) {
    using Edit = std::function<void(Fixture&)>;
    struct Case {
        const char* what;
        Edit edit;
        std::string node;
        const char* reason;
    };
    const Case cases[] = {
        {"a missing node", [](Fixture&) {}, "Bumper", "no node named \"Bumper\""},
        {"an index past the vertices", [](Fixture& f) { f.bin[122] = 7; }, "", "index 7 names no vertex"},
        {"an accessor that is not there",
         [](Fixture& f) { f.doc["meshes"][0]["primitives"][0]["attributes"]["POSITION"] = 9; }, "",
         "POSITION accessor 9 does not exist"},
        {"an accessor longer than its view", [](Fixture& f) { f.doc["accessors"][0]["count"] = 4; }, "",
         "runs past the end of its view"},
        {"an accessor offset past its view", [](Fixture& f) { f.doc["accessors"][3]["byteOffset"] = 1u << 31; }, "",
         "starts past the end of its view"},
        {"a view past the buffer", [](Fixture& f) { f.doc["bufferViews"][2]["byteOffset"] = 100; }, "",
         "past the end of the buffer"},
        {"a stride shorter than an element", [](Fixture& f) { f.doc["bufferViews"][0]["byteStride"] = 4; }, "",
         "stride is shorter"},
        {"a view naming no buffer", [](Fixture& f) { f.doc["bufferViews"][0]["buffer"] = 3; }, "", "names no buffer"},
        {"colours for other vertices", [](Fixture& f) { f.doc["accessors"][2]["count"] = 2; }, "",
         "COLOR_0 has 2 elements for 3 positions"},
        {"a node that is its own child", [](Fixture& f) { f.doc["nodes"][1]["children"] = {0}; }, "", "reached twice"},
        {"a child that is not there", [](Fixture& f) { f.doc["nodes"][1]["children"] = {5}; }, "Ring",
         "node index 5 names no node"},
        {"a mesh that is not there", [](Fixture& f) { f.doc["nodes"][1]["mesh"] = 4; }, "", "names mesh 4 of 2"},
        {"a material that is not there", [](Fixture& f) { f.doc["meshes"][0]["primitives"][0]["material"] = 2; }, "",
         "names material 2 of 1"},
        {"a scene that is not there", [](Fixture& f) { f.doc["scene"] = 3; }, "", "default scene 3"},
        {"positions as whole numbers", [](Fixture& f) { f.doc["accessors"][0]["componentType"] = 5121; }, "",
         "POSITION must be three floats"},
        {"a matrix of the wrong size",
         [](Fixture& f) {
             f.doc["nodes"][1]["matrix"] = {1, 0, 0};
         },
         "", "a matrix needs 16 numbers"},
        {"a buffer kept in another file",
         [](Fixture& f) {
             f.doc["buffers"][0]["uri"] = "/etc/hostname";
             f.bin.clear();
         },
         "", "not a readable glTF binary file"},
        {"no faces at all",
         [](Fixture& f) {
             f.doc["nodes"] = {{{"name", "Empty"}}};
             f.doc["scenes"][0]["nodes"] = {0};
         },
         "", "holds no triangles"},
        // A thousand nodes share one mesh of a thousand and one vertices: past a million in all.
        {"too many vertices",
         [](Fixture& f) {
             f.bin.assign(1001 * 12, 0);
             for (size_t i = 0; i < 3; ++i)
                 f.bin[i * 12] = 1;
             f.doc["accessors"] = {{{"bufferView", 0}, {"componentType", 5126}, {"count", 1001}, {"type", "VEC3"}}};
             f.doc["bufferViews"] = {{{"buffer", 0}, {"byteLength", 1001 * 12}}};
             f.doc["buffers"] = {{{"byteLength", 1001 * 12}}};
             f.doc["meshes"] = {{{"primitives", {{{"attributes", {{"POSITION", 0}}}}}}}};
             f.doc["materials"] = nlohmann::json::array();
             f.doc["nodes"] = nlohmann::json::array();
             f.doc["scenes"][0]["nodes"] = nlohmann::json::array();
             for (int i = 0; i < 1000; ++i) {
                 f.doc["nodes"].push_back({{"mesh", 0}});
                 f.doc["scenes"][0]["nodes"].push_back(i);
             }
         },
         "", "more than 1000000 vertices"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        c.edit(f);
        std::string error;
        EXPECT_EQ(parse(f.bytes(), c.node, error), nullptr);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }

    // Bytes that are no glTF file, one cut short, or JSON nested deep enough to overflow the stack of
    // a reader that recurses per level: refused, with the reason.
    std::vector<uint8_t> good = Fixture().bytes();
    auto raw = [](std::string js) {
        while (js.size() % 4)
            js += ' ';
        std::vector<uint8_t> out(20 + js.size());
        const uint32_t words[5] = {0x46546C67, 2, static_cast<uint32_t>(20 + js.size()),
                                   static_cast<uint32_t>(js.size()), 0x4E4F534A};
        std::memcpy(out.data(), words, sizeof words);
        std::memcpy(out.data() + 20, js.data(), js.size());
        return out;
    };
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    struct Broken {
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    const Broken broken[] = {
        {{}, "not a readable glTF binary file"},
        {{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', ' ', 'n', 'o', 't', ' ', 'g', 'l', 'T', 'F'},
         "not a readable glTF binary file"},
        {std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2)),
         "not a readable glTF binary file"},
        {std::vector<uint8_t>(good.begin(), good.end() - 8), "not a readable glTF binary file"},
        {raw(R"({"asset": {"version": "2.0", "extras": )" + deep + "}}"), "nested deeper than"},
    };
    for (size_t i = 0; i < std::size(broken); ++i) {
        std::string error;
        EXPECT_EQ(parse(broken[i].bytes, "", error), nullptr) << "case " << i;
        EXPECT_NE(error.find(broken[i].reason), std::string::npos) << "case " << i << ": " << error;
    }
}

TEST(ModelFileTest, TheLibraryReadsModelsOnceAndSceneErrorsNameFileAndPlace) {
    TempAssets assets("tarnwick-models");
    assets.write("models/good.glb", Fixture().bytes());
    assets.write("models/bad.glb", {'n', 'o', 'p', 'e'});
    auto& library = tw::MeshLibrary::instance();

    auto ring = library.find("models/good.glb#Ring");
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->name(), "models/good.glb#Ring"); // what a scene dump writes back
    EXPECT_EQ(library.find("models/good.glb#Ring"), ring);
    ASSERT_NE(library.find("models/good.glb"), nullptr);
    EXPECT_EQ(library.find("models/good.glb")->triangleCount(), 2u);

    struct Bad {
        const char* name;
        const char* reason;
    };
    for (Bad b :
         {Bad{"models/bad.glb", "bad.glb: not a readable glTF binary file"},
          Bad{"models/absent.glb", "absent.glb: cannot be opened"},
          Bad{"models/good.glb#Bumper", "good.glb: no node named \"Bumper\""},
          Bad{"models/../models/good.glb", "is not a model name"}, Bad{"models/good.json", "is not a model name"}}) {
        SCOPED_TRACE(b.name);
        std::string why;
        EXPECT_EQ(library.find(b.name, why), nullptr);
        EXPECT_NE(why.find(b.reason), std::string::npos) << why;
    }

    TestWorld world;
    auto doc = tw::Json::parse(R"({"objects": [{"name": "Truck", "children": [
        {"name": "Wheel", "components": [{"type": "MeshRenderer", "mesh": "models/bad.glb"}]}]}]})");
    std::vector<std::string> errors;
    tw::SceneBuilder::buildScene(doc, "garage.json", "garage", 0, errors);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("garage.json"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("$.objects[0].children[0].components[0].mesh"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("bad.glb: not a readable glTF binary file"), std::string::npos) << errors[0];
}

// The trucks' models are drawn over colliders that stay as they are: each tyre has its wheel's
// radius, and nothing of the body or its trim reaches into the space a wheel turns in at rest.
TEST(ModelFileTest, TruckModelsFitTheirWheels) {
    struct Root {
        std::string old = tw::Assets::root();
        Root() { tw::Assets::setRoot(sourceAssets()); }
        ~Root() { tw::Assets::setRoot(old); }
    } root;
    for (const char* truck : {"Pickup", "Ranger", "Hauler"}) {
        SCOPED_TRACE(truck);
        std::string error;
        auto data = tw::Assets::templateData(std::string("trucks/") + truck, error);
        ASSERT_NE(data, nullptr) << error;
        auto vec = [](const tw::Json& j) { return Vec3{j[0].get<float>(), j[1].get<float>(), j[2].get<float>()}; };
        Vec3 model;
        std::vector<Vec3> wheels;
        float radius = 0;
        for (const auto& child : (*data)["children"]) {
            const std::string name = child["name"];
            if (name == "Model") model = vec(child["position"]);
            if (name.starts_with("Wheel")) wheels.push_back(vec(child["position"]));
            if (name.starts_with("Collider")) radius = child["components"][0]["radius"].get<float>();
        }
        ASSERT_FALSE(wheels.empty());
        const std::string file = "models/" + std::string(1, char(std::tolower(truck[0]))) + (truck + 1) + ".glb";
        auto tyre = tw::MeshLibrary::instance().find(file + "#Tyre");
        ASSERT_NE(tyre, nullptr);
        EXPECT_NEAR(tyre->boundsMax().x, radius, 0.03f); // axle along y: the tread reaches out in x and z
        const float reach = tyre->boundsMax().x, halfWidth = tyre->boundsMax().y;
        for (const char* part : {"#Body", "#Trim"}) {
            auto mesh = tw::MeshLibrary::instance().find(file + part);
            ASSERT_NE(mesh, nullptr) << part;
            int inside = 0;
            for (const auto& v : mesh->vertices())
                for (Vec3 w : wheels) {
                    Vec3 d = v.position - (w - model);
                    if (std::abs(d.x) < halfWidth && d.y * d.y + d.z * d.z < reach * reach) ++inside;
                }
            EXPECT_EQ(inside, 0) << part << " reaches into a wheel";
        }
    }
}
