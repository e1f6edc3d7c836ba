// The drawn terrain is the ground the wheels touch: the same triangles, coloured by surface.

#include <gtest/gtest.h>

#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Terrain.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/TerrainRenderer.h"
#include "tests/TestWorld.h"

TEST(TerrainRenderer, DrawsTheTerrainsOwnTrianglesOnItsObject) {
    TestWorld world;
    tw::PhysicsWorld physics{world.engine};
    tw::SceneObject* ground = world.make("Ground");
    auto* terrain = ground->addComponent<tw::Terrain>();
    terrain->setHeights(3, 3, {0, 0, 0, 0, 2, 0, 0, 0, 0});
    auto* drawn = ground->addComponent<tw::TerrainRenderer>();
    world.frames(1);

    auto* r = ground->getComponent<tw::MeshRenderer>();
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(r->mesh);
    tw::Terrain::Mesh grid = terrain->buildMesh(true);
    EXPECT_EQ(r->mesh->triangleCount(), grid.indices.size() / 3);
    EXPECT_EQ(r->mesh->triangleCount(), 8u); // 2 x 2 cells, two triangles each
    EXPECT_NEAR(r->mesh->boundsMax().y, 2, 1e-4f); // the raised middle sample

    // Without a Terrain there is nothing to draw, and nothing breaks.
    tw::SceneObject* bare = world.make("Bare");
    bare->addComponent<tw::TerrainRenderer>();
    world.frames(1);
    EXPECT_EQ(bare->getComponent<tw::MeshRenderer>(), nullptr);
    (void)drawn;
}
