#include "mission/ParkMarker.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "mission/Finish.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiRenderer.h"
#include "platform/ui/Widgets.h"

namespace {
// A world point on the screen of `cam` (pixels from the bottom left of a `screen`-sized window),
// and whether it lies in front of the lens. A point behind the lens is put below the screen, to
// the side it lies on, so the way from the screen's centre still says which way to turn.
bool onScreen(const tw::Camera& cam, tw::Vec3 world, tw::Vec2 screen, tw::Vec2& out) {
    const float* vp = cam.viewport;
    const tw::Vec2 size{screen.x * vp[2], screen.y * vp[3]};
    const float aspect = size.y > 0 ? size.x / size.y : 1;
    tw::Vec3 local = cam.transform().rotation().inverse() * (world - cam.transform().position());
    const bool ahead = local.z > 0.01f;
    float nx = 0, ny = 0;
    if (cam.orthographic) {
        const float h = std::max(cam.orthographicSize, 1e-3f);
        nx = local.x / (h * aspect), ny = local.y / h;
    } else {
        const float t = std::max(std::tan(cam.fieldOfView * tw::kDegToRad * 0.5f), 1e-3f);
        const float z = std::max(std::fabs(local.z), 0.01f);
        nx = local.x / (z * t * aspect), ny = local.y / (z * t);
        if (!ahead) nx = std::clamp(nx, -2.0f, 2.0f), ny = -2;
    }
    out = {vp[0] * screen.x + (nx + 1) * 0.5f * size.x, vp[1] * screen.y + (ny + 1) * 0.5f * size.y};
    return ahead || cam.orthographic;
}
} // namespace

void ParkMarker::onStart() {
    if (!zone)
        if (Finish* f = object().scene().findObjectOfType<Finish>()) zone = &f->object();
}

void ParkMarker::show(bool on) {
    if (on == showing) return;
    showing = on;
    if (tw::RectTransform* a = arrow.get()) a->object().setActive(on);
    if (tw::Text* t = label.get()) t->object().setActive(on);
}

void ParkMarker::onAfterFrame() {
    if (!truck) truck = object().scene().findWithTag("Vehicle");
    tw::SceneObject* z = zone.get();
    tw::SceneObject* t = truck.get();
    tw::Camera* cam = tw::Camera::main();
    auto* rt = object().getComponent<tw::RectTransform>();
    const tw::Vec2 screen = tw::Input::screenSize();
    if (!z || !t || !cam || !rt || screen.x <= 0 || screen.y <= 0) return show(false);
    const tw::Vec3 goal = z->transform.position();
    const tw::Vec3 from = t->transform.position();
    const float metres = std::hypot(goal.x - from.x, goal.z - from.z);
    if (!std::isfinite(metres) || metres < hideWithin) return show(false);
    show(true);

    // The screen in canvas units (the canvas is centred, so it may reach past 0..1280 or 0..720).
    const auto m = tw::UiRenderer::Mapping::forScreen(screen);
    const tw::Vec2 lo = m.toCanvas({0, 0}), hi = m.toCanvas(screen);
    const tw::Vec2 centre = (lo + hi) * 0.5f;
    tw::Vec2 px;
    const bool ahead = onScreen(*cam, goal + tw::Vec3{0, lift, 0}, screen, px);
    tw::Vec2 c = m.toCanvas(px);
    const float x0 = lo.x + margin, x1 = hi.x - margin, y0 = lo.y + margin, y1 = hi.y - margin;
    inView = ahead && c.x >= x0 && c.x <= x1 && c.y >= y0 && c.y <= y1;
    float turn = 90; // degrees clockwise from pointing right: down, at the zone
    if (!inView) {
        // Out of view: along the way from the screen's centre to the zone, stopped at the edge.
        tw::Vec2 d = c - centre;
        if (!(d.length() > 1e-3f)) d = {0, -1};
        const float sx = d.x != 0 ? ((d.x > 0 ? x1 : x0) - centre.x) / d.x : 1e9f;
        const float sy = d.y != 0 ? ((d.y > 0 ? y1 : y0) - centre.y) / d.y : 1e9f;
        const float s = std::max(std::min(sx, sy), 0.0f);
        c = centre + d * s;
        turn = -std::atan2(d.y, d.x) * tw::kRadToDeg;
    }
    placed = c;
    // The marker's own object sits at the point on the canvas's rectangle (anchored bottom-left).
    rt->anchor = {0, 0};
    rt->offset = c;
    if (tw::RectTransform* a = arrow.get()) a->rotation = turn;
    if (tw::Text* l = label.get()) {
        // Written only when the whole metres change: an idle frame allocates nothing.
        const long whole = std::lround(metres);
        if (whole != shownMetres) {
            shownMetres = whole;
            l->text = std::to_string(whole) + " m";
        }
        // Above the arrow, or below it at the top of the screen, where above would leave it.
        if (auto* lr = l->object().getComponent<tw::RectTransform>())
            lr->offset.y = c.y > y1 - 40 ? -std::fabs(lr->offset.y) : std::fabs(lr->offset.y);
    }
}

void ParkMarker::describe(tw::Describe<ParkMarker>& d) {
    d.field("zone", &ParkMarker::zone);
    d.field("arrow", &ParkMarker::arrow);
    d.field("label", &ParkMarker::label);
    d.field("margin", &ParkMarker::margin);
    d.field("lift", &ParkMarker::lift);
    d.field("hideWithin", &ParkMarker::hideWithin);
}
