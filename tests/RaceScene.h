#pragma once
// A race scene built in code for the race car's tests: a physics world over flat tarmac (tagged
// "street"), the race HUD's flags, the level bootstrap, and cars made from the real templates
// of assets/templates/cars/.

#include <cmath>
#include <string>
#include <vector>

#include "mission/AIControl.h"
#include "mission/AINode.h"
#include "platform/core/Assets.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Terrain.h"
#include "platform/render/Material.h"
#include "platform/scene/SceneBuilder.h"
#include "race/GameUI.h"
#include "race/VehicleControl.h"
#include "tests/TestWorld.h"

constexpr float kStep = 0.02f;

// The source tree's assets and materials while it lives.
struct AssetRoot {
    std::string previous = tw::Assets::root();
    AssetRoot() {
        tw::Assets::setRoot(sourceAssets());
        std::string error;
        tw::MaterialLibrary::instance().load(tw::Assets::path("materials.json"), error);
    }
    ~AssetRoot() { tw::Assets::setRoot(previous); }
    AssetRoot(const AssetRoot&) = delete;
    AssetRoot& operator=(const AssetRoot&) = delete;
};

class RaceScene {
public:
    AssetRoot assets;
    TestWorld world;
    tw::PhysicsWorld physics{world.engine};
    GameUI* hud = nullptr;
    AIControl* level = nullptr;

    RaceScene() {
        tw::Time::setFixedStep(kStep);
        tw::Input::reset();
        tw::SceneObject* g = world.make("Ground");
        g->tag = "street";
        auto* ground = g->addComponent<tw::Terrain>();
        ground->size = {4000, 4000};
        g->transform.setPosition({-2000, 0, -2000});
        ground->setHeights(2, 2, {0, 0, 0, 0});
        hud = world.make("HUD")->addComponent<GameUI>();
        hud->gameStarted = true; // racing, unless a case is about the start
        level = world.make("Level")->addComponent<AIControl>();
    }
    ~RaceScene() { tw::Input::reset(); }
    RaceScene(const RaceScene&) = delete;
    RaceScene& operator=(const RaceScene&) = delete;

    // A car from its template at `at` (its wheels on the ground there), facing +z; with a
    // manual gearbox when asked.
    VehicleControl* car(const std::string& name, tw::Vec3 at, bool manual = false, tw::Quat facing = {}) {
        std::string why;
        tw::TemplateRef ref{name, tw::Assets::templateData(name, why)};
        if (!ref) return nullptr;
        if (manual) {
            auto data = std::make_shared<tw::Json>(*ref.data);
            for (auto& c : (*data)["components"])
                if (c["type"] == "VehicleControl") c["carSetting"]["automaticGear"] = false;
            ref.data = data;
        }
        tw::SceneObject* o = tw::SceneBuilder::instantiate(ref, at + tw::Vec3{0, 0.6f, 0}, facing);
        return o ? o->getComponent<VehicleControl>() : nullptr;
    }
    // A closed chain of `count` path nodes round a circle of `radius` about `centre`, each facing
    // the next (clockwise seen from above); the first is the lap node and the start point.
    std::vector<tw::SceneObject*> ring(tw::Vec3 centre, float radius, int count, bool braking = false) {
        std::vector<tw::SceneObject*> nodes;
        tw::SceneObject* path = world.make("Path");
        for (int i = 0; i < count; ++i) {
            const float a = 2 * tw::kPi * static_cast<float>(i) / static_cast<float>(count);
            tw::SceneObject* n = world.make(std::to_string(i + 1), path);
            n->transform.setPosition(centre + tw::Vec3{radius * std::sin(a), 0, radius * std::cos(a)});
            n->addComponent<AINode>()->nodeSetting.brakeing = braking;
            nodes.push_back(n);
        }
        for (size_t i = 0; i < nodes.size(); ++i) {
            auto* a = nodes[i]->getComponent<AINode>();
            a->nextNode = nodes[(i + 1) % nodes.size()];
            a->previousNode = nodes[(i + nodes.size() - 1) % nodes.size()];
            a->OnDrawGizmos();
        }
        level->firstAINode = nodes.front();
        level->startPoint = nodes.front();
        return nodes;
    }

    // One frame of one fixed step; keys pressed or released before it count from it on.
    void step() {
        tw::Input::beginFrame();
        world.frames(1, kStep);
    }
    void seconds(float s) {
        for (int i = static_cast<int>(s / kStep + 0.5f); i > 0; --i)
            step();
    }
};
