#pragma once
// A fixture for pictures drawn in process: a TestWorld drawn offscreen at full quality with the
// shader globals cleared, the picture read back after each draw. A test skips when no GL context
// can be made here. A fixture built on it that sets more up in its own SetUp calls this one's
// first and returns when it skipped or failed.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/OffscreenContext.h"
#include "platform/render/Renderer.h"
#include "platform/render/ShaderGlobals.h"
#include "platform/system/Quality.h"
#include "tests/TestWorld.h"

class OffscreenTest : public testing::Test {
protected:
    OffscreenTest(int w, int h) : firstWidth(w), firstHeight(h) {}

    TestWorld world;
    std::unique_ptr<tw::Renderer> renderer;
    // The last picture read back, RGBA rows from the bottom, and its size.
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    int savedQuality = tw::Quality::level();

    void SetUp() override {
        std::string error;
        if (!tw::OffscreenContext::acquire(error)) GTEST_SKIP() << "no GL context can be made here: " << error;
        tw::ShaderGlobals::clear();
        tw::Quality::setLevel(4); // full size: only edges are softened (by multisampling)
        start(firstWidth, firstHeight);
    }
    void TearDown() override {
        renderer.reset();
        tw::Quality::setLevel(savedQuality);
        tw::ShaderGlobals::clear();
    }
    // A new renderer drawing w x h pixels.
    void start(int w, int h) {
        renderer = std::make_unique<tw::Renderer>(w, h, nullptr);
        ASSERT_TRUE(renderer->ok()) << renderer->error();
    }
    // Runs the world's frames, draws and reads the picture back.
    void draw(int frames = 1) {
        world.frames(frames);
        renderer->drawFrame();
        ASSERT_TRUE(renderer->readPixels(pixels, width, height));
    }
    // Whether the base set-up went through, for a fixture's own SetUp to go on.
    bool ready() const { return !IsSkipped() && !HasFatalFailure(); }

private:
    int firstWidth, firstHeight;
};
