/*
 * Turns layout settings into rectangles in canvas units, each resolved against its parent's by
 * recursion up the hierarchy.
 */
#include "platform/ui/RectTransform.h"

#include "platform/core/SceneObject.h"
#include "platform/ui/Widgets.h"

namespace tw {

UiRect RectTransform::resolve(const UiRect& p) const {
    // Stretching ignores anchor, pivot, offset and size.
    if (stretch) return {p.x + inset, p.y + inset, p.w - 2 * inset, p.h - 2 * inset};
    // In a 1280x720 parent, anchor and pivot (1, 0), offset (-20, 20) and size 100x50 give x =
    // 1260 - 100 = 1160, y = 20.
    float ax = p.x + p.w * anchor.x + offset.x, ay = p.y + p.h * anchor.y + offset.y;
    return {ax - size.x * pivot.x, ay - size.y * pivot.y, size.x, size.y};
}

UiRect RectTransform::canvasRect() const {
    UiRect parentRect{0, 0, Canvas::kReferenceWidth, Canvas::kReferenceHeight};
    SceneObject* p = object().parent();
    // A parent without a RectTransform ends the climb, so layouts above it don't count;
    // UiRenderer::walk must agree.
    if (p && !p->getComponent<Canvas>())
        if (auto* pr = p->getComponent<RectTransform>()) parentRect = pr->canvasRect();
    return resolve(parentRect);
}

void RectTransform::describe(Describe<RectTransform>& d) {
    d.field("anchor", &RectTransform::anchor);
    d.field("pivot", &RectTransform::pivot);
    d.field("offset", &RectTransform::offset);
    d.field("size", &RectTransform::size);
    d.field("stretch", &RectTransform::stretch);
    d.field("inset", &RectTransform::inset);
    d.field("rotation", &RectTransform::rotation);
}

} // namespace tw
