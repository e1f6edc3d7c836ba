#pragma once
// A fixture for a mesh drawn offscreen on its own: an 80 x 80 picture through an orthographic
// camera that sees -1..1 in x and y over black, and the mesh shown in plain white.

#include <memory>
#include <string>
#include <utility>

#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "tests/OffscreenTest.h"

class MeshViewTest : public OffscreenTest {
protected:
    // `material` names the white material in the library, one name a fixture.
    explicit MeshViewTest(std::string material) : OffscreenTest(80, 80), materialName(std::move(material)) {}

    void SetUp() override {
        OffscreenTest::SetUp();
        if (!ready()) return;
        auto* cam = world.make("Camera");
        cam->transform.localPosition = {0, 0, -3};
        auto* c = cam->addComponent<tw::Camera>();
        c->orthographic = true;
        c->orthographicSize = 1;
        c->background = {0, 0, 0, 1};
    }
    tw::MeshRenderer* show(std::shared_ptr<tw::Mesh> mesh) {
        auto* m = tw::MaterialLibrary::instance().add(materialName, "unlit");
        m->setColor("_Color", {1, 1, 1, 1});
        auto* r = world.make("Shown")->addComponent<tw::MeshRenderer>();
        r->mesh = std::move(mesh);
        r->material = m;
        return r;
    }

private:
    std::string materialName;
};
