#pragma once
// A fixture for pictures of the chase view on a level as it ships: the first mud level with the
// light truck (tests/LevelScene.h) drawn offscreen at 1280x720, two seconds on, when the truck has
// come down on its wheels and the chase has settled; the truck's chase rig at hand. A test skips
// when no GL context can be made here.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "camera/TruckCam.h"
#include "platform/render/OffscreenContext.h"
#include "platform/render/PngFile.h"
#include "platform/render/Renderer.h"
#include "tests/LevelScene.h"
#include "tests/Picture.h"

class LevelPicture : public testing::Test {
protected:
    std::unique_ptr<LevelScene> level;
    std::unique_ptr<tw::Renderer> renderer;
    TruckCam* rig = nullptr;

    void SetUp() override {
        std::string error;
        if (!tw::OffscreenContext::acquire(error)) GTEST_SKIP() << "no GL context can be made here: " << error;
        level = std::make_unique<LevelScene>(1, 0);
        renderer = std::make_unique<tw::Renderer>(1280, 720, nullptr);
        ASSERT_TRUE(renderer->ok()) << renderer->error();
        level->seconds(2);
        rig = level->truck().getComponentInChildren<TruckCam>();
        ASSERT_NE(rig, nullptr);
    }
    void TearDown() override {
        renderer.reset(); // before the level it draws
        level.reset();
    }

    // Draws the frame the level is at and reads the picture back.
    Picture look() {
        renderer->drawFrame();
        Picture p;
        EXPECT_TRUE(renderer->readPixels(p.rgba, p.width, p.height));
        return p;
    }
    // Leaves `p` in the temporary folder as `file`, for a person to look at.
    static void keep(const Picture& p, const char* file) {
        std::string why;
        tw::writePng((std::filesystem::temp_directory_path() / file).string(), p.width, p.height, p.rgba, why);
    }
};
