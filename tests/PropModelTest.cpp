// The levels' prop models as the game reads them: a rock fills the unit box the levels scale to its
// box collider, so what a truck hits is what it sees; a tree's trunk stands inside the trunk's
// collider and reaches into the ground; and both keep to the triangle budgets that hundreds of
// them in one level allow. Whoever replaces a model with one from a 3D tool is held to the same.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Assets.h"
#include "platform/render/Mesh.h"
#include "tests/TestWorld.h"

namespace {

namespace fs = std::filesystem;

struct PropFamily {
    const char* prefix; // the files assets/models/PREFIX*.glb
    size_t mostTriangles;
    bool fillsUnitBox; // scaled to a unit box collider by the level
    bool hasTrunk;     // a "Trunk" node inside the tree's trunk collider (0.5 m square)
};

const PropFamily kFamilies[] = {
    {"rock_", 400, true, false},
    {"pine", 600, false, true},
    {"fir", 600, false, true},
    {"birch", 600, false, true},
};

std::vector<std::string> modelsStartingWith(const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(sourceAssets() + "/models")) {
        const std::string file = entry.path().filename().string();
        if (file.rfind(prefix, 0) == 0 && entry.path().extension() == ".glb") names.push_back("models/" + file);
    }
    return names;
}

class PropModelTest : public ::testing::Test {
protected:
    void SetUp() override { tw::Assets::setRoot(sourceAssets()); }
    void TearDown() override { tw::Assets::setRoot(previousRoot); }
    std::string previousRoot = tw::Assets::root();
};

TEST_F(PropModelTest, RocksFillTheirCollidersAndTreesStandOnTheirTrunksWithinTheirBudgets) {
    for (const PropFamily& family : kFamilies) {
        const std::vector<std::string> names = modelsStartingWith(family.prefix);
        EXPECT_FALSE(names.empty()) << "no models " << family.prefix << "*.glb";
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            std::string why;
            std::shared_ptr<tw::Mesh> mesh = tw::MeshLibrary::instance().find(name, why);
            ASSERT_NE(mesh, nullptr) << why;
            EXPECT_GT(mesh->triangleCount(), 0u);
            EXPECT_LE(mesh->triangleCount(), family.mostTriangles);
            if (family.fillsUnitBox) {
                const tw::Vec3 lo = mesh->boundsMin(), hi = mesh->boundsMax();
                for (float v : {lo.x, lo.y, lo.z})
                    EXPECT_NEAR(v, -0.5f, 0.01f);
                for (float v : {hi.x, hi.y, hi.z})
                    EXPECT_NEAR(v, 0.5f, 0.01f);
            }
            if (family.hasTrunk) {
                std::shared_ptr<tw::Mesh> trunk = tw::MeshLibrary::instance().find(name + "#Trunk", why);
                ASSERT_NE(trunk, nullptr) << why;
                const tw::Vec3 lo = trunk->boundsMin(), hi = trunk->boundsMax();
                EXPECT_GE(lo.x, -0.25f);
                EXPECT_GE(lo.z, -0.25f);
                EXPECT_LE(hi.x, 0.25f);
                EXPECT_LE(hi.z, 0.25f);
                EXPECT_LT(lo.y, 0.0f) << "the trunk stops short of the ground";
                EXPECT_GT(mesh->boundsMax().y, 4.0f) << "a tree lower than its trunk's collider";
            }
        }
    }
}

} // namespace
