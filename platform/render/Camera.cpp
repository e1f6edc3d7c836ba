/*
 * Picks the main camera, builds its projection and view matrices, and turns screen points into
 * world rays. The matrices and the rays read the same fields and transform, so a change to the
 * projection must be made in screenPointToRay() too, or taps will miss what is drawn. The
 * viewport, checked when read from JSON, decides both which camera main() prefers and how a point
 * is mapped.
 */
#include "platform/render/Camera.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"

namespace tw {

Camera* Camera::main() {
    Engine* e = Engine::currentOrNull();
    if (!e) return nullptr;
    // Two views left on by mistake draw one over the other: the answer is the one on top, the
    // one on screen, never simply the first found.
    Camera* whole = nullptr;
    Camera* corner = nullptr;
    // The >= lets a later camera win a tie: of two at depth 0, the second visited is kept.
    auto later = [](Camera* best, Camera* c) { return !best || c->depth >= best->depth; };
    e->scene().visit([&](SceneObject& o) {
        if (o.tag != "MainCamera" || !o.activeInHierarchy()) return true;
        for (Camera* c : o.getComponents<Camera>()) {
            if (!c->enabled()) continue;
            const bool full = c->viewport[0] <= 0 && c->viewport[1] <= 0 && c->viewport[0] + c->viewport[2] >= 1 &&
                              c->viewport[1] + c->viewport[3] >= 1;
            // Full-window and corner cameras compete separately, so a mini-map at depth 10 does
            // not beat a full view at depth 0.
            Camera*& best = full ? whole : corner;
            if (later(best, c)) best = c;
        }
        return true;
    });
    return whole ? whole : corner;
}

Mat4 Camera::projection(float aspect) const {
    return orthographic ? Mat4::orthographic(orthographicSize, aspect, nearClip, farClip)
                        : Mat4::perspective(fieldOfView, aspect, nearClip, farClip);
}

Mat4 Camera::view() const {
    // No scale in the view: a scaled parent must not stretch the picture.
    return Mat4::trs(transform().position(), transform().rotation(), Vec3::one()).inverse();
}

void Camera::screenPointToRay(Vec2 point, Vec2 screen, Vec3& origin, Vec3& direction) const {
    // Into the camera's own part of the screen.
    point = {point.x - viewport[0] * screen.x, point.y - viewport[1] * screen.y};
    // In an 800 by 600 window with viewport {0.75, 0.75, 0.25, 0.25}, the point (700, 525) becomes
    // (100, 75) of 200 by 150: nx and ny are 0, the centre of the view.
    screen = {screen.x * viewport[2], screen.y * viewport[3]};
    float aspect = screen.y > 0 ? screen.x / screen.y : 1;
    float nx = screen.x > 0 ? point.x / screen.x * 2 - 1 : 0;
    float ny = screen.y > 0 ? point.y / screen.y * 2 - 1 : 0;
    Quat rot = transform().rotation();
    if (orthographic) {
        // Orthographic rays are parallel, so the point shifts the origin rather than the
        // direction.
        origin = transform().position() + rot * Vec3{nx * orthographicSize * aspect, ny * orthographicSize, 0};
        direction = rot * Vec3::forward();
        return;
    }
    // Half the view's height at distance 1: for 60 degrees about 0.577, so the top edge (ny = 1)
    // points along y 0.577, z 1.
    float t = std::tan(fieldOfView * kDegToRad * 0.5f);
    origin = transform().position();
    direction = (rot * Vec3{nx * t * aspect, ny * t, 1}).normalized();
}

void Camera::describe(Describe<Camera>& d) {
    d.field("fieldOfView", &Camera::fieldOfView);
    d.field("orthographic", &Camera::orthographic);
    d.field("orthographicSize", &Camera::orthographicSize);
    d.field("nearClip", &Camera::nearClip);
    d.field("farClip", &Camera::farClip);
    d.field("depth", &Camera::depth);
    d.field("background", &Camera::background);
    d.field("sky", &Camera::sky);
    d.field("clearColor", &Camera::clearColor);
    d.field("cullingMask", &Camera::cullingMask);
    // [x, y, w, h], each 0..1, the part of the window drawn (a mini-map in a corner).
    d.fields.push_back({"viewport",
                        [](Camera& c, const Json& j, ReadContext& ctx, const std::string& where) {
                            // Filled and checked apart from the camera, so a bad value reports an
                            // error and leaves the old viewport whole.
                            float v[4];
                            bool ok = j.is_array() && j.size() == 4;
                            for (size_t i = 0; ok && i < 4; ++i) {
                                ok = j[i].is_number();
                                if (ok) v[i] = j[i].get<float>();
                                ok = ok && v[i] >= 0 && v[i] <= 1;
                            }
                            // The small excess over 1 allows for float rounding in the sums. !ok
                            // is tested first because v may be only partly filled.
                            if (!ok || v[0] + v[2] > 1.0001f || v[1] + v[3] > 1.0001f || v[2] <= 0 || v[3] <= 0) {
                                ctx.error(where,
                                          "expected [x, y, width, height] within 0..1 of the window, not " + j.dump());
                                return;
                            }
                            std::copy(v, v + 4, c.viewport);
                        },
                        [](const Camera& c) {
                            return Json::array({c.viewport[0], c.viewport[1], c.viewport[2], c.viewport[3]});
                        }});
}

} // namespace tw
