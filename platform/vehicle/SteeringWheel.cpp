/*
 * Turns a finger's circling motion around the wheel's centre into a steering value. The state is
 * the wheel's angle in degrees and the id of the touch that grabbed it; value() brings both up to
 * date on the first read of a frame, and show() may then turn the picture further for steering
 * that came from elsewhere.
 */
#include "platform/vehicle/SteeringWheel.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiRenderer.h"

namespace tw {

// The frame check keeps a second read in the same frame from applying the return step twice. With
// maxAngle 180, an angle of 45 reads as 0.25.
float SteeringWheel::value() {
    if (Time::frameCount() != updatedFrame) {
        updatedFrame = Time::frameCount();
        update();
    }
    return maxAngle > 0 ? std::clamp(turned / maxAngle, -1.0f, 1.0f) : 0.0f;
}

void SteeringWheel::show(float steer) {
    RectTransform* p = picture.get();
    if (!p || !std::isfinite(steer)) return;
    // Read first, so this frame's update has run and does not undo the picture afterwards.
    const float own = value();
    if (grabbed()) return;
    const float shown = std::clamp(steer, -1.0f, 1.0f);
    // The larger deflection is drawn: own 0.2 against a steer of 1 shows full lock. Only the
    // picture changes, not turned, so displayed steering does not feed back into value().
    p->rotation = std::fabs(shown) > std::fabs(own) ? shown * std::max(maxAngle, 0.0f) : turned;
}

void SteeringWheel::onDisable() {
    grabId = -1;
    turned = 0;
    if (RectTransform* p = picture.get()) p->rotation = 0;
}

void SteeringWheel::update() {
    turn();
    if (RectTransform* p = picture.get()) p->rotation = turned;
}

void SteeringWheel::turn() {
    const float most = std::max(maxAngle, 0.0f);
    auto* rt = object().getComponent<RectTransform>();
    // Under a full-screen layer (an advert) the wheel lets go and returns: fingers there are not
    // the driver's.
    if (!isActiveAndEnabled() || !rt || !EventSystem::instance().reachable(object())) {
        grabId = -1;
        turned = 0;
        return;
    }
    UiRect r = rt->canvasRect();
    Vec2 centre{r.x + r.w * 0.5f, r.y + r.h * 0.5f};
    float radius = std::min(r.w, r.h) * 0.5f;
    auto m = UiRenderer::Mapping::forScreen(Input::screenSize());
    auto pointerAngle = [&](Vec2 canvasPoint) {
        Vec2 d = canvasPoint - centre;
        return std::atan2(d.y, d.x) * kRadToDeg;
    };

    if (grabId >= 0) {
        const Touch* held = nullptr;
        for (const Touch& t : Input::touches())
            if (t.id == grabId) held = &t;
        if (!held) {
            grabId = -1;
        } else {
            Vec2 c = m.toCanvas(held->position);
            // Right at the centre the angle means nothing: keep the wheel where it is.
            if ((c - centre).length() > radius * 0.15f) {
                float a = pointerAngle(c);
                // atan2 jumps between 180 and -180, so the difference is taken the short way
                // round: from 170 to -170 is -340, which becomes 20.
                float delta = std::remainder(a - lastPointerAngle, 360.0f);
                // Stored even when the wheel is at its stop, so reversing the finger turns it back
                // at once instead of first unwinding the excess.
                lastPointerAngle = a;
                // Counter-clockwise on screen turns left.
                turned = std::clamp(turned - delta, -most, most);
            }
            // Checked after the move, so the lifting touch's last position still counts.
            if (held->phase == Touch::Phase::Ended) grabId = -1;
        }
    }
    // Not an else: a grab lost just above can be replaced, or the return begun, in the same frame.
    // Only a touch that begins on the wheel grabs it; one sliding in does not.
    if (grabId < 0) {
        for (const Touch& t : Input::touches()) {
            if (t.phase != Touch::Phase::Began) continue;
            Vec2 c = m.toCanvas(t.position);
            if ((c - centre).length() <= radius) {
                grabId = t.id;
                lastPointerAngle = pointerAngle(c);
                return;
            }
        }
        float back = std::max(returnSpeed, 0.0f) * Time::unscaledDelta();
        // The last step lands on 0 rather than swinging past it: with a step of 7, an angle of 20
        // goes to 13, 6 and then 0.
        turned = std::fabs(turned) <= back ? 0.0f : turned - std::copysign(back, turned);
    }
}

void SteeringWheel::describe(Describe<SteeringWheel>& d) {
    d.field("maxAngle", &SteeringWheel::maxAngle);
    d.field("returnSpeed", &SteeringWheel::returnSpeed);
    d.field("picture", &SteeringWheel::picture);
}

} // namespace tw
