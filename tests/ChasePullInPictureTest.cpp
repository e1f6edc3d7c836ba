// The chase view before a wall, as the player sees it: the first mud level with the light truck,
// a wall put up behind the truck across the chase camera's line, drawn offscreen at 1280x720.
// With the pull-in the camera stands in front of the wall and the truck fills the middle of the
// picture; with it off the wall hides the truck. The two pictures are left in the temporary folder
// (tarnwick-pullin-on.png, tarnwick-pullin-off.png) for a person to look at.

#include <gtest/gtest.h>

#include "platform/physics/BoxCollider.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "tests/LevelPicture.h"

using tw::Vec3;

namespace {

bool paint(Rgb p) { return p.r > 110 && p.r > 2 * p.g && p.r > 2 * p.b; } // the truck's red body
bool wall(Rgb p) { return p.b > 90 && p.b > 2 * p.r && p.b > p.g + 30; }

class ChasePullInPicture : public LevelPicture {};

} // namespace

TEST_F(ChasePullInPicture, BeforeAWallTheCameraComesInAndTheTruckStaysInView) {
    tw::SceneObject& truck = level->truck();
    const Vec3 behind = truck.transform.position() - truck.transform.forward() * 6;

    tw::SceneObject* w = level->world.make("TestWall");
    w->transform.localPosition = behind + Vec3(0, 2, 0);
    w->transform.localRotation = tw::Quat::lookRotation(truck.transform.forward());
    w->transform.localScale = {16, 12, 0.6f};
    w->addComponent<tw::BoxCollider>();
    auto* face = w->addComponent<tw::MeshRenderer>();
    face->mesh = tw::MeshLibrary::instance().find("box");
    face->material = tw::MaterialLibrary::instance().add("TestWallBlue", "lit");
    face->material->setColor("_Color", tw::Color{0.1f, 0.2f, 0.95f, 1});

    auto picture = [&](bool pullIn, const char* file) {
        rig->useOcclusion = pullIn;
        level->frames(2);
        Picture p = look();
        keep(p, file);
        return p;
    };
    // The middle of the picture, where the chase view keeps the truck.
    const int x = 440, y = 210, bw = 400, bh = 330, all = bw * bh;

    Picture off = picture(false, "tarnwick-pullin-off.png");
    EXPECT_GT((rig->transform().position() - truck.transform.position()).length(), 10);
    EXPECT_GT(off.count(x, y, bw, bh, wall), all * 9 / 10);
    EXPECT_EQ(off.count(x, y, bw, bh, paint), 0);

    Picture on = picture(true, "tarnwick-pullin-on.png");
    // 0.2 m in front of the wall's face, which is 5.7 m behind the truck's origin.
    const float along = tw::dot(rig->transform().position() - truck.transform.position(), -truck.transform.forward());
    EXPECT_NEAR(along, 5.7f - 0.2f, 0.3f);
    EXPECT_LT(on.count(x, y, bw, bh, wall), all / 20);
    EXPECT_GT(on.count(x, y, bw, bh, paint), all / 10);
}
