#include "platform/ui/UiRenderer.h"

// Sections: mapping; walking canvases; images (plain, nine-slice, fills); text; hit-testing;
// pointer dispatch.

#include <algorithm>
#include <cmath>

#include "platform/core/SceneObject.h"
#include "platform/input/Input.h"
#include "platform/ui/DragHandler.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Font.h"
#include "platform/ui/Sprites.h"
#include "platform/ui/Widgets.h"

namespace tw {

namespace {

const UiRect kCanvasRect{0, 0, Canvas::kReferenceWidth, Canvas::kReferenceHeight};

Color multiply(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// An axis-aligned textured quad cut off at x = clipX (horizontal fills).
void clippedQuad(UiDrawList& out, const UiTexture* tex, float x0, float y0, float x1, float y1, float u0, float v0,
                 float u1, float v1, Color c, float clipX) {
    if (x0 >= clipX || x1 <= x0 || y1 <= y0) return;
    if (x1 > clipX) {
        u1 = u0 + (u1 - u0) * (clipX - x0) / (x1 - x0);
        x1 = clipX;
    }
    out.quad(tex, x0, y0, x1, y1, u0, v0, u1, v1, c);
}

SceneObject* findFill(SceneObject& o) {
    for (auto& child : o.children()) {
        if (child->isPendingDestroy()) continue;
        if (child->name == "Fill" && child->getComponent<Image>()) return child.get();
        if (SceneObject* deeper = findFill(*child)) return deeper;
    }
    return nullptr;
}

} // namespace

// ---- Mapping

UiRenderer::Mapping UiRenderer::Mapping::forScreen(Vec2 screen) {
    Mapping m;
    m.scale = std::max(0.0f, std::min(screen.x / Canvas::kReferenceWidth, screen.y / Canvas::kReferenceHeight));
    m.offsetX = (screen.x - Canvas::kReferenceWidth * m.scale) * 0.5f;
    m.offsetY = (screen.y - Canvas::kReferenceHeight * m.scale) * 0.5f;
    return m;
}

// ---- Walking canvases

void UiRenderer::collectCanvases() {
    canvases.clear();
    Engine* e = Engine::currentOrNull();
    if (!e) return;
    // Canvases inside a canvas draw with their parent, in its hierarchy order.
    auto visit = [this](auto& self, SceneObject& o) -> void {
        if (o.isPendingDestroy() || !o.activeInHierarchy()) return;
        if (auto* c = o.getComponent<Canvas>(); c && c->enabled()) {
            canvases.push_back(&o);
            return;
        }
        for (auto& child : o.children())
            self(self, *child);
    };
    for (auto& root : e->scene().roots())
        visit(visit, *root);
    std::stable_sort(canvases.begin(), canvases.end(), [](SceneObject* a, SceneObject* b) {
        return a->getComponent<Canvas>()->order < b->getComponent<Canvas>()->order;
    });
}

void UiRenderer::walk(SceneObject& o, const UiRect& parent, bool forDrawing, UiDrawList* out, const Mapping& m) {
    if (o.isPendingDestroy() || !o.activeInHierarchy()) return;
    // The canvas itself covers the whole canvas; an object without a RectTransform draws nothing
    // and lays its children out on the whole canvas, as RectTransform::canvasRect() does.
    bool isCanvas = o.getComponent<Canvas>() != nullptr;
    RectTransform* rt = isCanvas ? nullptr : o.getComponent<RectTransform>();
    bool hasRect = isCanvas || rt;
    UiRect rect = rt ? rt->resolve(parent) : kCanvasRect;

    if (auto* s = o.getComponent<Slider>(); s && s->enabled())
        if (SceneObject* fill = findFill(o))
            if (auto* img = fill->getComponent<Image>(); img->fillMethod == Image::Fill::Horizontal)
                img->setFillAmount(s->normalized());

    if (hasRect) {
        if (forDrawing) {
            size_t first = out->vertices.size();
            drawImage(o, rect, *out, m);
            drawText(o, rect, *out, m);
            if (rt && rt->rotation != 0 && std::isfinite(rt->rotation)) {
                Vec2 c = m.toScreen({rect.x + rect.w * 0.5f, rect.y + rect.h * 0.5f});
                float a = -rt->rotation * kDegToRad, cs = std::cos(a), sn = std::sin(a);
                for (size_t i = first; i < out->vertices.size(); ++i) {
                    UiVertex& v = out->vertices[i];
                    float dx = v.x - c.x, dy = v.y - c.y;
                    v.x = c.x + dx * cs - dy * sn;
                    v.y = c.y + dx * sn + dy * cs;
                }
            }
        } else if (auto* img = o.getComponent<Image>();
                   img && img->enabled() && img->raycastTarget && EventSystem::instance().reachable(o)) {
            targets.push_back({&o, rect});
        }
    }
    for (auto& child : o.children())
        walk(*child, hasRect ? rect : kCanvasRect, forDrawing, out, m);
    if (&o == probe) {
        probeRect = rect;
        probeEnd = targets.size();
    }
}

void UiRenderer::build(Vec2 screen, UiDrawList& out) {
    out.clear();
    Mapping m = Mapping::forScreen(screen);
    collectCanvases();
    for (SceneObject* c : canvases)
        walk(*c, kCanvasRect, true, &out, m);
}

// ---- Images

bool UiRenderer::heldDown(const SceneObject& o) const {
    if (!o.getComponent<Button>()) return false;
    for (const Press& p : presses)
        if (!p.ended && p.pressed.get() == &o) return true;
    return false;
}

void UiRenderer::drawImage(SceneObject& o, const UiRect& area, UiDrawList& out, const Mapping& m) {
    auto* img = o.getComponent<Image>();
    if (!img || !img->enabled()) return;
    Color color = img->color;
    if (auto* b = o.getComponent<Button>(); b && !b->interactable) color = multiply(color, b->disabledTint);
    if (color.a <= 0 || area.w <= 0 || area.h <= 0) return;
    UiRect r = area;
    if (img->pressed || heldDown(o)) {
        // Pressed: darker, and shrunk a little about its centre, as a key goes in.
        color = multiply(color, kPressedTint);
        const float in = 1 - kPressedScale;
        r = {area.x + area.w * in * 0.5f, area.y + area.h * in * 0.5f, area.w * kPressedScale, area.h * kPressedScale};
    }
    float fill = img->fillMethod == Image::Fill::None ? 1 : img->fillAmount();
    if (fill <= 0) return;

    const Sprites& sprites = Sprites::instance();
    const UiTexture* tex = &sprites.atlas();
    const Sprite* sprite = img->sprite.empty() ? &sprites.white() : sprites.find(img->sprite);
    if (!sprite) sprite = &sprites.white(); // an unknown picture shows as its rectangle
    Vec2 p0 = m.toScreen({r.x, r.y}), p1 = m.toScreen({r.x + r.w, r.y + r.h});

    if (img->fillMethod == Image::Fill::Radial && fill < 1) {
        // Clockwise from twelve o'clock: a fan from the centre to points on the border, broken at
        // the corners so every edge stays straight.
        float cx = (p0.x + p1.x) / 2, cy = (p0.y + p1.y) / 2, hw = (p1.x - p0.x) / 2, hh = (p1.y - p0.y) / 2;
        auto vertexAt = [&](float angle) {
            float dx = std::sin(angle), dy = std::cos(angle);
            float t = std::min(std::abs(dx) > 1e-6f ? hw / std::abs(dx) : 1e30f,
                               std::abs(dy) > 1e-6f ? hh / std::abs(dy) : 1e30f);
            float x = cx + dx * t, y = cy + dy * t;
            float u = sprite->u0 + (sprite->u1 - sprite->u0) * (x - p0.x) / (p1.x - p0.x);
            float v = sprite->v0 + (sprite->v1 - sprite->v0) * (y - p0.y) / (p1.y - p0.y);
            return UiVertex{x, y, u, v, color};
        };
        float corner = std::atan2(hw, hh), end = fill * 2 * kPi;
        float breaks[6] = {0, corner, kPi - corner, kPi + corner, 2 * kPi - corner, end};
        UiVertex centre{cx, cy, (sprite->u0 + sprite->u1) / 2, (sprite->v0 + sprite->v1) / 2, color};
        UiVertex prev = vertexAt(0);
        for (int i = 1; i < 6; ++i) {
            float a = std::min(breaks[i], end);
            if (a <= breaks[i - 1] && i < 5) continue;
            UiVertex next = vertexAt(a);
            out.triangle(tex, centre, prev, next);
            prev = next;
            if (a >= end) break;
        }
        return;
    }

    float clipX = img->fillMethod == Image::Fill::Horizontal ? p0.x + (p1.x - p0.x) * fill : p1.x;
    if (sprite->border > 0) {
        float b = std::min({sprite->borderUnits * m.scale, (p1.x - p0.x) / 2, (p1.y - p0.y) / 2});
        float ub = sprite->border * (sprite->u1 - sprite->u0), vb = sprite->border * (sprite->v1 - sprite->v0);
        float xs[4] = {p0.x, p0.x + b, p1.x - b, p1.x}, ys[4] = {p0.y, p0.y + b, p1.y - b, p1.y};
        float us[4] = {sprite->u0, sprite->u0 + ub, sprite->u1 - ub, sprite->u1};
        float vs[4] = {sprite->v0, sprite->v0 + vb, sprite->v1 - vb, sprite->v1};
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
                clippedQuad(out, tex, xs[i], ys[j], xs[i + 1], ys[j + 1], us[i], vs[j], us[i + 1], vs[j + 1], color,
                            clipX);
        return;
    }
    clippedQuad(out, tex, p0.x, p0.y, p1.x, p1.y, sprite->u0, sprite->v0, sprite->u1, sprite->v1, color, clipX);
}

// ---- Text

void UiRenderer::drawText(SceneObject& o, const UiRect& r, UiDrawList& out, const Mapping& m) {
    auto* text = o.getComponent<Text>();
    if (!text || !text->enabled() || text->text.empty() || text->color.a <= 0) return;
    const FontAtlas* atlas = Font::standard().atlas(text->fontSize * m.scale);
    if (!atlas) return;
    Vec2 p0 = m.toScreen({r.x, r.y}), p1 = m.toScreen({r.x + r.w, r.y + r.h});
    float maxWidth = p1.x - p0.x;

    // Lines as ranges of the decoded text: explicit breaks, then words wrapped to the rectangle's
    // width. The buffers are members, so steady text allocates nothing frame to frame.
    Font::decodeUtf8(text->text, decoded);
    lineRanges.clear();
    std::u32string_view all(decoded);
    size_t start = 0;
    while (true) {
        size_t nl = all.find(U'\n', start);
        size_t paraEnd = nl == std::u32string_view::npos ? all.size() : nl;
        size_t lineStart = start, lastFit = start; // lastFit: end of the words that fit so far
        for (size_t i = start; i <= paraEnd; ++i) {
            if (i != paraEnd && all[i] != U' ') continue;
            // A word ends at i: does the line still fit with it?
            if (lastFit > lineStart && maxWidth > 0 && atlas->width(all.substr(lineStart, i - lineStart)) > maxWidth) {
                lineRanges.push_back({lineStart, lastFit});
                lineStart = lastFit + 1; // past the space
            }
            lastFit = i;
        }
        lineRanges.push_back({lineStart, std::max(lineStart, paraEnd)});
        if (nl == std::u32string_view::npos) break;
        start = nl + 1;
    }

    float lineHeight = atlas->lineHeight;
    float blockTop = (p0.y + p1.y) / 2 + lineHeight * static_cast<float>(lineRanges.size()) / 2;
    // The line box holds ascent and descent; its baseline sits `ascent` below its top.
    float glyphBox = atlas->ascent - atlas->descent;
    for (size_t li = 0; li < lineRanges.size(); ++li) {
        std::u32string_view line = all.substr(lineRanges[li].first, lineRanges[li].second - lineRanges[li].first);
        float width = atlas->width(line);
        float x = text->align < 0 ? p0.x : text->align > 0 ? p1.x - width : (p0.x + p1.x - width) / 2;
        float baseline = blockTop - static_cast<float>(li) * lineHeight - (lineHeight - glyphBox) / 2 - atlas->ascent;
        x = std::round(x);
        baseline = std::round(baseline);
        for (char32_t c : line) {
            const Glyph& g = atlas->glyph(c);
            if (g.x1 > g.x0)
                out.quad(&atlas->image(), x + g.x0, baseline + g.y0, x + g.x1, baseline + g.y1, g.s0, g.t0, g.s1, g.t1,
                         text->color);
            x += g.advance;
        }
    }
}

// ---- Hit-testing

SceneObject* UiRenderer::hitTest(Vec2 point, Vec2 screen) {
    Mapping m = Mapping::forScreen(screen);
    Vec2 c = m.toCanvas(point);
    targets.clear();
    collectCanvases();
    for (SceneObject* canvas : canvases)
        walk(*canvas, kCanvasRect, false, nullptr, m);
    for (auto it = targets.rbegin(); it != targets.rend(); ++it)
        if (it->rect.contains(c)) return it->object;
    return nullptr;
}

bool UiRenderer::covered(SceneObject& o) {
    if (!EventSystem::instance().reachable(o)) return true;
    targets.clear();
    collectCanvases();
    probe = &o;
    probeRect.reset();
    Mapping m;
    for (SceneObject* canvas : canvases)
        walk(*canvas, kCanvasRect, false, nullptr, m);
    probe = nullptr;
    if (!probeRect) return false;
    Vec2 c{probeRect->x + probeRect->w * 0.5f, probeRect->y + probeRect->h * 0.5f};
    for (size_t i = probeEnd; i < targets.size(); ++i)
        if (targets[i].rect.contains(c)) return true;
    return false;
}

// ---- Pointer dispatch

namespace {

// The widget a hit belongs to (the nearest Button, Toggle or Slider at or above it) and the
// nearest drag handler, looking no higher than the canvas. A slider takes its own drags.
void resolve(SceneObject* hit, SceneObject*& widget, Component*& drag) {
    widget = nullptr;
    drag = nullptr;
    for (SceneObject* o = hit; o; o = o->parent()) {
        if (!drag)
            for (auto& c : o->components())
                if (!c->isPendingDestroy() && c->isActiveAndEnabled() && dynamic_cast<DragHandler*>(c.get())) {
                    drag = c.get();
                    break;
                }
        if (!widget && (o->getComponent<Button>() || o->getComponent<Toggle>() || o->getComponent<Slider>()))
            widget = o;
        if ((widget && widget->getComponent<Slider>()) || o->getComponent<Canvas>()) break;
    }
}

void deliver(Component* c, const char* hook, void (DragHandler::*fn)(const DragEvent&), const DragEvent& e) {
    if (auto* h = dynamic_cast<DragHandler*>(c)) Engine::guarded(c, hook, [&] { (h->*fn)(e); });
}

} // namespace

void UiRenderer::slide(Slider& s, Vec2 at, Vec2 screen) {
    auto* rt = s.object().getComponent<RectTransform>();
    if (!rt) return;
    UiRect r = rt->canvasRect();
    Vec2 c = Mapping::forScreen(screen).toCanvas(at);
    if (r.w > 0) s.setNormalized(clamp01((c.x - r.x) / r.w));
}

void UiRenderer::begin(Press& p, Vec2 at, Vec2 screen) {
    SceneObject* hit = hitTest(at, screen);
    p.onUi = hit != nullptr;
    p.downAt = p.last = at;
    p.dragging = false;
    SceneObject* widget;
    Component* drag;
    resolve(hit, widget, drag);
    p.pressed = widget;
    p.dragHandler = drag;
    auto* surface = dynamic_cast<DragHandler*>(drag);
    p.worldTap = !widget && surface && surface->leavesTapsToWorld();
    if (!widget) return;
    auto* b = widget->getComponent<Button>();
    auto* t = widget->getComponent<Toggle>();
    const bool button = b && b->interactable && b->isActiveAndEnabled();
    if ((button || (t && t->interactable && t->isActiveAndEnabled())) && widgetPressFeedback) widgetPressFeedback();
    if (button) b->press();
    if (auto* s = widget->getComponent<Slider>(); s && s->interactable && s->isActiveAndEnabled())
        slide(*s, at, screen);
}

void UiRenderer::move(Press& p, Vec2 at, Vec2 screen) {
    Vec2 delta = at - p.last;
    p.last = at;
    if (SceneObject* w = p.pressed.get())
        if (auto* s = w->getComponent<Slider>(); s && s->interactable && s->isActiveAndEnabled()) slide(*s, at, screen);
    Component* h = p.dragHandler.get();
    if (!h) return;
    if (!p.dragging) {
        if ((at - p.downAt).length() < dragThreshold) return;
        // The drag's deltas add up to the whole movement since the press.
        p.dragging = true;
        delta = at - p.downAt;
        deliver(h, "onBeginDrag", &DragHandler::onBeginDrag, {p.id, at, delta});
    }
    if ((h = p.dragHandler.get())) deliver(h, "onDrag", &DragHandler::onDrag, {p.id, at, delta});
}

void UiRenderer::end(Press& p, Vec2 at, Vec2 screen) {
    if (at != p.last) move(p, at, screen);
    if (p.dragging)
        if (Component* h = p.dragHandler.get()) deliver(h, "onEndDrag", &DragHandler::onEndDrag, {p.id, at, {}});
    SceneObject* pressed = p.pressed.get();
    if (!pressed) return;
    if (auto* b = pressed->getComponent<Button>()) b->release();
    // A tap only when the pointer lifts over the widget it went down on.
    SceneObject* widget;
    Component* drag;
    resolve(hitTest(at, screen), widget, drag);
    if (widget == pressed && (pressed = p.pressed.get())) EventSystem::instance().tap(*pressed);
}

void UiRenderer::input() {
    // A press that ended last frame was kept so pointerOverUi() answered for it during that frame.
    presses.erase(std::remove_if(presses.begin(), presses.end(), [](const Press& p) { return p.ended; }),
                  presses.end());
    const auto& touches = Input::touches();
    if (touches.empty() && presses.empty()) return; // nothing to do on an idle frame
    Vec2 screen = Input::screenSize();
    for (auto& p : presses) {
        p.seenThisFrame = false;
        // A button made not interactable under the finger lets go now, not when the finger lifts.
        if (SceneObject* w = p.pressed.get())
            if (auto* b = w->getComponent<Button>(); b && b->isHeld() && !b->interactable) b->release();
    }
    // Indices, not iterators: taps run game code, which may feed Input.
    for (size_t i = 0; i < touches.size(); ++i) {
        const Touch t = touches[i];
        auto it = std::find_if(presses.begin(), presses.end(), [&](const Press& p) { return p.id == t.id; });
        if (it == presses.end()) {
            // New to us; a touch that went down and up within one frame arrives already ended.
            presses.push_back(Press{});
            it = presses.end() - 1;
            it->id = t.id;
            begin(*it, t.phase == Touch::Phase::Ended ? t.position - t.deltaPosition : t.position, screen);
        } else if (t.phase == Touch::Phase::Began) {
            // Lifted and pressed again between two frames.
            end(*it, it->last, screen);
            begin(*it, t.position, screen);
        } else if (t.phase == Touch::Phase::Moved) {
            move(*it, t.position, screen);
        }
        it->seenThisFrame = true;
        if (t.phase == Touch::Phase::Ended) {
            end(*it, t.position, screen);
            it->ended = true;
        }
    }
    // A touch that vanished without ending (input reset) still ends its drag and lets go of its
    // button (a horn held as the window lost focus), and is forgotten.
    for (auto& p : presses) {
        if (p.seenThisFrame || p.ended) continue;
        if (p.dragging)
            if (Component* h = p.dragHandler.get())
                deliver(h, "onEndDrag", &DragHandler::onEndDrag, {p.id, p.last, {}});
        if (SceneObject* w = p.pressed.get())
            if (auto* b = w->getComponent<Button>()) b->release();
    }
    presses.erase(std::remove_if(presses.begin(), presses.end(), [](const Press& p) { return !p.seenThisFrame; }),
                  presses.end());
}

void UiRenderer::sceneClosing(Scene&) {
    presses.clear();
    canvases.clear();
    targets.clear();
}

bool UiRenderer::pointerOverUi(int touchId) const {
    // Under a modal layer every touch is the UI's: the world behind it sees none.
    if (EventSystem::instance().modal()) return true;
    for (auto& p : presses)
        if (p.id == touchId) return p.onUi && (!p.worldTap || p.dragging);
    return false;
}

} // namespace tw
