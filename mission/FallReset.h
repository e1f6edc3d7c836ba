#pragma once
// The last guard at a level's edge: the banks and walls round a level keep a truck in, but should
// one still get out (through a seam, flung by a crash) and drop below the ground or leave the
// ground's square, it is put back on the road at the path node nearest to where it was, a little
// over the ground, facing along the path and at rest, instead of falling for ever.
//
// Scene data puts it on the level's bootstrap object; the path is the bootstrap's node chain, the
// ground the level's Terrain, the truck the object tagged "Vehicle".

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/describe/Describe.h"

namespace tw {
class Terrain;
}

class FallReset : public tw::Component {
public:
    float below = 3;   // m under the ground that counts as fallen through it
    float margin = 2;  // m past the ground's square that counts as off it
    float lift = 1.5f; // m over the ground the truck is set down at

    // Times the truck was put back in this level; for tests.
    int resets() const { return count; }

    void onFrame() override;
    static void describe(tw::Describe<FallReset>& d);

private:
    void putBack(tw::SceneObject& truck, tw::Vec3 from);

    tw::Ref<tw::SceneObject> truck;
    tw::Ref<tw::Terrain> ground; // looked up once
    int count = 0;
};
