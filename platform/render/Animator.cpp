/*
 * Moves the alpha of the object's Image a step per frame towards 1 or 0, as the chosen bool says;
 * a name never set reads as false and so fades out.
 */
#include "platform/render/Animator.h"

#include "platform/core/Math.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/ui/Widgets.h"

namespace tw {

bool Animator::getBool(const std::string& name) const {
    auto it = bools.find(name);
    return it != bools.end() && it->second;
}

void Animator::onFrame() {
    if (fadeParameter.empty()) return;
    Image* img = object().getComponent<Image>();
    if (!img) return;
    float target = getBool(fadeParameter) ? 1.0f : 0.0f;
    // With fadeSeconds 2 and a 0.5 s frame the step is 0.25, four frames for a whole fade; zero or
    // less jumps at once.
    float step = fadeSeconds > 0 ? Time::delta() / fadeSeconds : 1.0f;
    float a = img->color.a;
    a = a < target ? std::min(target, a + step) : std::max(target, a - step);
    img->color.a = a;
}

void Animator::describe(Describe<Animator>& d) {
    d.field("fadeParameter", &Animator::fadeParameter);
    d.field("fadeSeconds", &Animator::fadeSeconds);
}

} // namespace tw
