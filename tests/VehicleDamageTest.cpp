// Crash dents on a car made in code: a body of known vertices on a child of the car, impacts
// handed to the component as the physics world reports them, and the vertices read back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioSource.h"
#include "platform/core/Math.h"
#include "platform/physics/Collider.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "race/VehicleDamage.h"
#include "tests/TestWorld.h"

using tw::Quat;
using tw::Vec3;

namespace {

bool nearVec(Vec3 a, Vec3 b, float e = 1e-4f) { return (a - b).length() <= e; }
std::string show(Vec3 v) {
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

// Loose points (no faces) at the given places in the body's frame.
std::shared_ptr<tw::Mesh> points(const std::vector<Vec3>& at) {
    std::vector<tw::MeshVertex> vs;
    for (Vec3 p : at) {
        tw::MeshVertex v;
        v.position = p;
        vs.push_back(v);
    }
    auto m = std::make_shared<tw::Mesh>("points");
    m->set(std::move(vs), {});
    return m;
}

// A car at `at` turned by `turn`, with a body child at the car's origin and a crash sound.
struct Car {
    tw::SceneObject* root = nullptr;
    tw::MeshRenderer* body = nullptr;
    tw::AudioSource* sound = nullptr;
    VehicleDamage* damage = nullptr;

    Car(TestWorld& w, std::shared_ptr<tw::Mesh> mesh, Vec3 at = {}, Quat turn = {}, float blend = 0) {
        root = w.make("Car");
        root->transform.localPosition = at;
        root->transform.localRotation = turn;
        body = w.make("Body", root)->addComponent<tw::MeshRenderer>();
        body->mesh = std::move(mesh);
        sound = w.make("Crash", root)->addComponent<tw::AudioSource>();
        sound->clip = "crash";
        damage = root->addComponent<VehicleDamage>();
        damage->crashSound = sound;
        damage->impactDirManipulator = blend;
    }
    Vec3 vertex(size_t i) const { return body->mesh->vertices()[i].position; }
    // A knock at `point` (world) with the other side's velocity relative to the car and the
    // normal from the other side towards the car.
    void hit(Vec3 point, Vec3 relativeVelocity, Vec3 normal) {
        tw::Collision c;
        c.relativeVelocity = relativeVelocity;
        c.contacts.push_back({point, normal, -0.01f});
        damage->onCollisionBegin(c);
    }
};

// A closed shell the size of a car, its vertices spread `spacing` apart on six panels (shared
// within a panel, split at the panels' edges), the nose at +z.
std::shared_ptr<tw::Mesh> shell(float spacing) {
    std::vector<tw::MeshVertex> vs;
    std::vector<uint32_t> is;
    auto panel = [&](Vec3 centre, Vec3 u, Vec3 v, float ul, float vl) {
        const int nu = std::max(1, int(std::lround(ul / spacing))), nv = std::max(1, int(std::lround(vl / spacing)));
        const uint32_t first = uint32_t(vs.size());
        for (int j = 0; j <= nv; ++j)
            for (int i = 0; i <= nu; ++i) {
                tw::MeshVertex m;
                m.position = centre + u * (ul * (float(i) / nu - 0.5f)) + v * (vl * (float(j) / nv - 0.5f));
                m.normal = cross(u, v);
                vs.push_back(m);
            }
        for (int j = 0; j < nv; ++j)
            for (int i = 0; i < nu; ++i) {
                const uint32_t a = first + uint32_t(j * (nu + 1) + i), b = a + 1, c = b + uint32_t(nu + 1),
                               d = a + uint32_t(nu + 1);
                is.insert(is.end(), {a, b, c, a, c, d});
            }
    };
    panel({0, 0, 2.1f}, {1, 0, 0}, {0, 1, 0}, 1.8f, 1.3f);
    panel({0, 0, -2.1f}, {-1, 0, 0}, {0, 1, 0}, 1.8f, 1.3f);
    panel({0.9f, 0, 0}, {0, 0, -1}, {0, 1, 0}, 4.2f, 1.3f);
    panel({-0.9f, 0, 0}, {0, 0, 1}, {0, 1, 0}, 4.2f, 1.3f);
    panel({0, 0.65f, 0}, {1, 0, 0}, {0, 0, -1}, 1.8f, 4.2f);
    panel({0, -0.65f, 0}, {1, 0, 0}, {0, 0, 1}, 1.8f, 4.2f);
    auto mesh = std::make_shared<tw::Mesh>("shell");
    mesh->set(std::move(vs), std::move(is));
    return mesh;
}

// FNV-1a over the bits of every vertex's position and normal, after each of a run of dents of the
// shell: fine and coarse (split on the first dent), each blend of the push's direction, the car
// turned, moved and scaled (one axis mirrored) or not; knocks off the middle, exactly on a vertex
// (the push of a vertex at the contact), above the car's axis (a vertex with no way towards it),
// on a corner, at the same place again, and reaching nothing.
uint64_t dentDigest() {
    uint64_t h = 14695981039346656037ull;
    auto mix = [&h](const void* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ull;
    };
    for (float spacing : {0.06f, 0.7f})
        for (float blend : {0.0f, 0.6f, 1.0f})
            for (bool placed : {false, true}) {
                TestWorld w;
                tw::SceneObject* car = w.make("Car");
                if (placed) {
                    car->transform.localPosition = {3, 0.5f, -2};
                    car->transform.localRotation = Quat::euler(4, 30, -2);
                    car->transform.localScale = {-1.1f, 0.9f, 1.2f};
                }
                tw::SceneObject* body = w.make("Body", car);
                body->transform.localPosition = {0, 0.1f, 0};
                auto* r = body->addComponent<tw::MeshRenderer>();
                r->mesh = shell(spacing);
                auto* damage = car->addComponent<VehicleDamage>();
                damage->maxMoveDelta = 0.4f;
                damage->impactDirManipulator = blend;
                damage->onCreate();
                const tw::Vec4 knocks[] = {{0.2f, 0.15f, 2.1f, 1}, {0, 0.1f, 2.1f, 0.8f}, {0.1f, 0.75f, 0.1f, 1},
                                           {0.9f, 0.7f, 2.1f, 0.5f}, {0.2f, 0.15f, 2.1f, 1}, {0, 3, 0, 1}};
                for (const tw::Vec4& k : knocks) {
                    damage->OnMeshForce(car->transform.localPosition + car->transform.localRotation * k.xyz(), k.w);
                    for (const tw::MeshVertex& v : r->mesh->vertices()) {
                        mix(&v.position, sizeof v.position);
                        mix(&v.normal, sizeof v.normal);
                    }
                }
            }
    return h;
}

} // namespace

// The falloff and the push direction, through OnMeshForce on a car at the origin facing +z, and
// turned and moved away (the push is the same in the car's own frame). The contact is at the
// nose, (0, 0, 2) in the car's frame; range 0.5 m, maxMoveDelta 1 m.
TEST(VehicleDamage, VerticesInRangeMoveByTheFalloffTowardsTheBlendedDirection) {
    struct Case {
        const char* what;
        Vec3 vertex; // the car's frame
        float force, blend;
        Vec3 expected; // the car's frame
    };
    const Vec3 up{0.25f, 0.1f, 2};
    const float k = 1 - (0.25f * 0.25f + 0.1f * 0.1f) / 0.25f;
    // A third of the way along the arc from away-from-the-contact to towards-the-axis, by the
    // library's trigonometry.
    auto along = [](Vec3 a, Vec3 b, float t) {
        a = a.normalized(), b = b.normalized();
        float angle = std::acos(dot(a, b));
        return (a * std::sin((1 - t) * angle) + b * std::sin(t * angle)) * (1 / std::sin(angle));
    };
    const Vec3 third = along({0.25f, 0.1f, 0}, {-0.25f, 0, -2}, 1.0f / 3);
    const Case cases[] = {
        {"at the contact, full force: the whole maxMoveDelta, inwards", {0, 0, 2}, 1, 0, {0, 0, 1}},
        {"0.25 m aside, full force: 0.75 of it, straight away", {0.25f, 0, 2}, 1, 0, {1.0f, 0, 2}},
        {"0.25 m aside, half force", {0.25f, 0, 2}, 0.5f, 0, {0.625f, 0, 2}},
        {"exactly at the range: stays", {0.5f, 0, 2}, 1, 0, {0.5f, 0, 2}},
        {"far away: stays", {0, 0, -2}, 1, 0, {0, 0, -2}},
        {"blend 0: away from the contact point", up, 1, 0, up + Vec3{0.25f, 0.1f, 0}.normalized() * k},
        {"blend 1: level, towards the car's axis", up, 1, 1, up + Vec3{-0.25f, 0, -2}.normalized() * k},
        {"blend 1/3: along the arc between", up, 1, 1.0f / 3, up + third * k},
        {"blend 1/2, straight out from the contact (away and towards the axis are opposite): half a turn's "
         "half, square to both",
         {0, 0, 2.2f},
         1,
         0.5f,
         {-0.84f, 0, 2.2f}},
        {"blend 1/2, between the contact and the axis (both directions the same): inwards",
         {0, 0, 1.8f},
         1,
         0.5f,
         {0, 0, 1.8f - 0.84f}},
        {"blend 1/2, at the contact (no direction away): towards the axis", {0, 0, 2}, 1, 0.5f, {0, 0, 1}},
        {"force above 1 counts as 1", {0.25f, 0, 2}, 3, 0, {1.0f, 0, 2}},
        {"no force: stays", {0.25f, 0, 2}, 0, 0, {0.25f, 0, 2}},
        {"negative force: stays", {0.25f, 0, 2}, -1, 0, {0.25f, 0, 2}},
    };
    const struct Pose {
        Vec3 at;
        Quat turn;
    } poses[] = {{{}, {}}, {{10, 2, -5}, Quat::euler(0, 90, 0)}};
    for (const Pose& pose : poses)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (pose.at.isZero() ? "" : ", car turned and moved"));
            TestWorld world;
            Car car(world, points({c.vertex}), pose.at, pose.turn, c.blend);
            car.damage->OnMeshForce(pose.at + pose.turn * Vec3{0, 0, 2}, c.force);
            EXPECT_TRUE(nearVec(car.vertex(0), c.expected)) << show(car.vertex(0)) << " not " << show(c.expected);
        }
}

// Impacts as the physics world reports them: the strength, the 1 m gate, the sound gate, the
// normal pointing away, a report without contacts. The body has a vertex at the nose.
TEST(VehicleDamage, ImpactsDentThroughTheStrengthAndTheGates) {
    struct Case {
        const char* what;
        Vec3 point, velocity, normal;
        bool soundAlreadyPlaying;
        float strength;  // colStrength after the impact
        float noseMoved; // metres the nose vertex moves
        bool soundPlays; // after the impact
    };
    const Case cases[] = {
        {"head on at 50, vertical part damped", {0, 0, 2}, {0, 0, -50}, {0, 0, -1}, false, 50, 1, true},
        {"head on at 50 with a fall of 30", {0, 0, 2}, {0, 30, -50}, {0, 0, -1}, false, std::sqrt(2509.0f), 1, true},
        {"head on at 25: half force", {0, 0, 2}, {0, 0, -25}, {0, 0, -1}, false, 25, 0.5f, true},
        {"within 1 m of the origin", {0, 0, 0.9f}, {0, 0, -50}, {0, 0, -1}, false, 50, 0, false},
        {"while the crash sound plays", {0, 0, 2}, {0, 0, -50}, {0, 0, -1}, true, 50, 0, true},
        {"normal pointing away from the car", {0, 0, 2}, {0, 0, -50}, {0, 0, 1}, false, -50, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestWorld world;
        Car car(world, points({{0, 0, 2}}));
        if (c.soundAlreadyPlaying) car.sound->play();
        car.hit(c.point, c.velocity, c.normal);
        EXPECT_NEAR(car.damage->colStrength, c.strength, 1e-3f);
        EXPECT_TRUE(nearVec(car.damage->colPointToMe, Vec3{} - c.point));
        EXPECT_NEAR((car.vertex(0) - Vec3{0, 0, 2}).length(), c.noseMoved, 1e-4f);
        EXPECT_EQ(car.sound->isPlaying(), c.soundPlays);
    }
    TestWorld world;
    Car car(world, points({{0, 0, 2}}));
    car.damage->colStrength = 7;
    tw::Collision none;
    none.relativeVelocity = {0, 0, -50};
    car.damage->onCollisionBegin(none);
    EXPECT_EQ(car.damage->colStrength, 7) << "no contact points: ignored";
    EXPECT_FALSE(car.sound->isPlaying());
}

// One knock dents once: the second, while the first one's sound still plays, leaves the body as
// it was; the 4-vector form with w = 2 dents exactly as the two-argument form with force 1.
TEST(VehicleDamage, ASecondKnockDuringTheSoundAndThePackedForm) {
    const std::vector<Vec3> body = {{0, 0, 2}, {0.2f, 0.1f, 2}, {-0.3f, 0, 1.9f}, {0, 0, -2}};
    {
        TestWorld world;
        Car car(world, points(body));
        car.hit({0, 0, 2}, {0, 0, -30}, {0, 0, -1});
        std::vector<tw::MeshVertex> after = car.body->mesh->vertices();
        ASSERT_FALSE(nearVec(after[0].position, body[0]));
        car.hit({0.2f, 0, 2}, {0, 0, -40}, {0, 0, -1});
        for (size_t i = 0; i < body.size(); ++i)
            EXPECT_EQ(car.vertex(i), after[i].position) << i;
    }
    TestWorld world;
    Car packed(world, points(body), {}, {}, 0.4f), plain(world, points(body), {}, {}, 0.4f);
    packed.damage->OnMeshForce(tw::Vec4{0.05f, 0, 2, 2});
    plain.damage->OnMeshForce(Vec3{0.05f, 0, 2}, 1);
    for (size_t i = 0; i < body.size(); ++i)
        EXPECT_EQ(packed.vertex(i), plain.vertex(i)) << i;
}

// The library's meshes are shared by every car of a model: the first dent gives the car a copy
// of its own, later dents go on into that copy, and the other car and the library keep theirs.
TEST(VehicleDamage, TheFirstDentCopiesASharedMeshAndTheOriginalStays) {
    TestWorld world;
    auto shared = points({{0, 0, 2}, {0, 0, -2}});
    tw::MeshLibrary::instance().add("test-dent-shared", shared);
    Car a(world, tw::MeshLibrary::instance().find("test-dent-shared"));
    Car b(world, tw::MeshLibrary::instance().find("test-dent-shared"), {5, 0, 0});
    a.damage->OnMeshForce(Vec3{0, 0, 2}, 0.5f);
    std::shared_ptr<tw::Mesh> own = a.body->mesh;
    EXPECT_NE(own, shared);
    EXPECT_EQ(own->name(), shared->name());
    a.damage->OnMeshForce(Vec3{0, 0, 1.5f}, 0.5f);
    EXPECT_EQ(a.body->mesh, own) << "one copy, dented again";
    EXPECT_TRUE(nearVec(a.vertex(0), {0, 0, 1.5f - 0.5f})) << show(a.vertex(0));
    EXPECT_EQ(shared->vertices()[0].position, (Vec3{0, 0, 2}));
    EXPECT_EQ(b.body->mesh, shared);
    EXPECT_EQ(tw::MeshLibrary::instance().find("test-dent-shared"), shared);
}

// Which meshes dent: the named list when it has entries (the wheels left out), else every mesh
// of the car and its active descendants; none at all dents nothing and still sounds.
TEST(VehicleDamage, TheNamedMeshesDentOrElseEveryActiveOne) {
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant == 0 ? "named body" : variant == 1 ? "every active mesh" : "no meshes");
        TestWorld world;
        tw::SceneObject* root = world.make("Car");
        auto* sound = world.make("Crash", root)->addComponent<tw::AudioSource>();
        sound->clip = "crash";
        auto mesh = [&](const char* name, bool active) {
            tw::SceneObject* o = world.make(name, root);
            auto* r = o->addComponent<tw::MeshRenderer>();
            r->mesh = points({{0, 0, 2}});
            o->setActive(active);
            return r;
        };
        tw::MeshRenderer *body = nullptr, *wheel = nullptr, *hidden = nullptr;
        if (variant < 2) {
            body = mesh("Body", true);
            wheel = mesh("Wheel", true);
            hidden = mesh("Hidden", false);
        }
        auto* damage = root->addComponent<VehicleDamage>();
        damage->crashSound = sound;
        if (variant == 0) {
            damage->optionalMeshList = {body};
            damage->onCreate();
        }
        tw::Collision c;
        c.relativeVelocity = {0, 0, -50};
        c.contacts.push_back({{0, 0, 2}, {0, 0, -1}, 0});
        damage->onCollisionBegin(c);
        EXPECT_TRUE(sound->isPlaying());
        if (variant == 2) {
            EXPECT_TRUE(damage->meshfilters.empty());
            continue;
        }
        auto dented = [](tw::MeshRenderer* r) { return r->mesh->vertices()[0].position.z < 1.5f; };
        EXPECT_TRUE(dented(body));
        EXPECT_EQ(dented(wheel), variant == 1);
        EXPECT_FALSE(dented(hidden));
    }
}

// A dent shows in the light: the normals round it tilt and the bounds take the moved vertices;
// the dump's summary says what moved and where it was.
TEST(VehicleDamage, TheNormalsAndBoundsFollowAndTheSummaryTellsWhatMoved) {
    TestWorld world;
    // A nose panel: a 9 x 9 grid 2 m square in x and y at z = 2, facing +z, corners shared.
    std::vector<tw::MeshVertex> vs;
    std::vector<uint32_t> is;
    for (int y = 0; y <= 8; ++y)
        for (int x = 0; x <= 8; ++x) {
            tw::MeshVertex v;
            v.position = {x * 0.25f - 1, y * 0.25f - 1, 2};
            v.normal = {0, 0, 1};
            vs.push_back(v);
        }
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            uint32_t a = y * 9 + x;
            is.insert(is.end(), {a, a + 1, a + 10, a, a + 10, a + 9});
        }
    auto panel = std::make_shared<tw::Mesh>("panel");
    ASSERT_TRUE(panel->set(vs, is));
    Car car(world, panel, {}, {}, 1);
    car.hit({0, 0, 2}, {0, 0, -40}, {0, 0, -1});
    const auto& after = car.body->mesh->vertices();
    EXPECT_LT(after[40].position.z, 1.5f); // the middle vertex
    Vec3 lo = after[0].position, hi = lo;  // the bounds are exactly the vertices' (the front ones went in)
    for (const auto& v : after) {
        lo = {std::min(lo.x, v.position.x), std::min(lo.y, v.position.y), std::min(lo.z, v.position.z)};
        hi = {std::max(hi.x, v.position.x), std::max(hi.y, v.position.y), std::max(hi.z, v.position.z)};
    }
    EXPECT_EQ(car.body->mesh->boundsMin(), lo);
    EXPECT_EQ(car.body->mesh->boundsMax(), hi);
    EXPECT_LT(lo.z, 1.5f);
    EXPECT_FALSE(nearVec(after[31].normal, {0, 0, 1})) << "beside the dent the light changes";
    EXPECT_TRUE(nearVec(after[0].normal, {0, 0, 1})) << "the corners are out of range";
    tw::Json all = car.damage->dentSummary();
    ASSERT_EQ(all["contacts"].size(), 1u);
    EXPECT_NEAR(all["contacts"][0][2].get<float>(), 2, 1e-5f);
    EXPECT_NEAR(all["contacts"][0][3].get<float>(), 0.8f, 1e-5f);
    EXPECT_NEAR(all["farthestMoved"].get<float>(), std::sqrt(0.125f), 1e-4f); // the diagonal neighbours
    const tw::Json& summary = all["meshes"];
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0]["vertices"], 81);
    EXPECT_EQ(summary[0]["moved"], 9); // the middle and its eight neighbours, all within 0.5 m
    EXPECT_NEAR(summary[0]["largestMove"].get<float>(), 0.8f, 1e-3f);
    EXPECT_NEAR(summary[0]["movedFrom"][0][0].get<float>(), -0.25f, 1e-4f);
    EXPECT_NEAR(summary[0]["movedFrom"][1][2].get<float>(), 2, 1e-4f);
}

// A body modelled in large faces dents where it is struck: a nose panel 2 m wide and a side panel
// meeting it at a hard edge (each with its own corners), two triangles each, knocked 0.3 m from
// the edge, where no corner is within range. The car's copy gets its long edges split (none left
// longer than three quarters of the range, the old vertices where they were, the area the same,
// no vertex inside another triangle's edge), the dent moves vertices round the contact and none
// beyond the range, and the two panels still meet where they met.
TEST(VehicleDamage, LargeFacesAreSplitSoADentStaysWhereItStruck) {
    TestWorld world;
    const Vec3 corners[] = {{-1, -0.6f, 2}, {1, -0.6f, 2}, {1, 0.6f, 2}, {-1, 0.6f, 2}, // nose, facing +z
                            {1, -0.6f, 2},  {1, -0.6f, 0}, {1, 0.6f, 0}, {1, 0.6f, 2}}; // side, facing +x
    std::vector<tw::MeshVertex> vs;
    for (int i = 0; i < 8; ++i) {
        tw::MeshVertex v;
        v.position = corners[i];
        v.normal = i < 4 ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
        vs.push_back(v);
    }
    auto body = std::make_shared<tw::Mesh>("slab");
    ASSERT_TRUE(body->set(vs, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    Car car(world, body);
    car.damage->OnMeshForce(Vec3{0, 30, 0}, 1); // far from everything: the body is left as built
    EXPECT_EQ(car.body->mesh.get(), body.get()) << "a knock out of reach copied the mesh";
    const Vec3 contact{0.7f, 0, 2};
    car.damage->maxMoveDelta = 0; // in reach but moving nothing: the copy, made finer, as it was built
    car.damage->OnMeshForce(contact, 1);
    ASSERT_NE(car.body->mesh.get(), body.get());
    const uint64_t revision = car.body->mesh->revision();
    car.damage->OnMeshForce(contact, 1);
    EXPECT_EQ(car.body->mesh->revision(), revision) << "a knock that moved nothing changed the mesh";
    car.damage->maxMoveDelta = 0.2f;
    const std::vector<tw::MeshVertex> built = car.body->mesh->vertices();
    const std::vector<uint32_t>& is = car.body->mesh->indices();
    ASSERT_GT(built.size(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(built[i].position, corners[i]) << "corner " << i;
    auto area = [](const std::vector<tw::MeshVertex>& v, const std::vector<uint32_t>& t) {
        double sum = 0;
        for (size_t f = 0; f + 2 < t.size(); f += 3)
            sum += cross(v[t[f + 1]].position - v[t[f]].position, v[t[f + 2]].position - v[t[f]].position).length() / 2;
        return sum;
    };
    EXPECT_NEAR(area(built, is), 2 * 1.2 + 2 * 1.2, 1e-4);
    for (size_t f = 0; f + 2 < is.size(); f += 3)
        for (int k = 0; k < 3; ++k) {
            Vec3 a = built[is[f + k]].position, b = built[is[f + (k + 1) % 3]].position;
            EXPECT_LE((b - a).length(), 0.375f + 1e-5f) << "face " << f / 3;
            for (const tw::MeshVertex& v : built) { // no vertex within the edge: no crack can open there
                Vec3 p = v.position;
                float along = dot(p - a, b - a) / (b - a).lengthSquared();
                if (along > 1e-4f && along < 1 - 1e-4f) {
                    EXPECT_GT((a + (b - a) * along - p).length(), 1e-4f)
                        << "a vertex inside face " << f / 3 << "'s edge";
                }
            }
        }
    car.damage->OnMeshForce(contact, 1);
    const auto& now = car.body->mesh->vertices();
    int moved = 0;
    for (size_t k = 0; k < now.size(); ++k) {
        if (now[k].position == built[k].position) continue;
        ++moved;
        EXPECT_LT((built[k].position - contact).length(), 0.5f) << "vertex " << k << " moved from beyond the range";
        for (size_t j = 0; j < now.size(); ++j) // a place two vertices shared, both left together
            if (built[j].position == built[k].position) {
                EXPECT_EQ(now[j].position, now[k].position) << "vertices " << j << " and " << k;
            }
    }
    EXPECT_GT(moved, 2) << "the dent shows between the corners";
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(now[i].position, corners[i]) << "corner " << i << " is beyond the range";
}

// The dent's loops are shaped for speed (lanes, runs, lists written without branches), and
// reshaping them must not change what a dent does: the positions and normals of the run of dents
// above, bit for bit, are those recorded from the plain working of it (in which a knock that
// reaches no vertex of a mesh leaves that mesh's normals as they were). The bits hold where every
// product and sum is rounded on its own (SSE on x86-64); a build that fuses a product into a sum
// (ARM's by default, or one made for FMA) rounds otherwise and is not checked here.
TEST(VehicleDamage, ARunOfDentsGivesTheRecordedBitsExactly) {
#if defined(__x86_64__) && !defined(__FMA__)
    EXPECT_EQ(dentDigest(), 0xa5ece2f476cc1a4bull);
#else
    GTEST_SKIP() << "the recorded bits are those of unfused arithmetic";
#endif
}
