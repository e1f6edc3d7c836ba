#pragma once
// One of the level's settings objects: every frame it writes its values to the shader globals
// that the lit and terrain shaders read (several settings objects may write one name; the last
// written in a frame wins). Its object's mesh is a marker for placing it and is hidden in play.

#include "platform/core/Component.h"

class ShaderSettings : public tw::Component {
public:
    // Hides the marker mesh.
    void onCreate() override;
};
