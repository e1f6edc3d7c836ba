/*
 * Holds the input of one frame in static state that the feeding calls change and the readers
 * query. beginFrame must run before a frame's events, because it retires the old edges and then
 * replays whatever was held back. The pointer calls pass through the touch calls with id 0, and
 * each touch call asks holdBack first, so one finger's events keep their order across frames.
 */
#include "platform/input/Input.h"

#include <algorithm>

namespace tw {

Touch Input::touch(int i) {
    if (i < 0 || i >= touchCount()) return {};
    return touchList[static_cast<size_t>(i)];
}

bool Input::key(const std::string& name) {
    auto it = keys.find(name);
    return it != keys.end() && (it->second & 1);
}
bool Input::keyDown(const std::string& name) {
    auto it = keys.find(name);
    return it != keys.end() && (it->second & 2);
}
bool Input::keyUp(const std::string& name) {
    auto it = keys.find(name);
    return it != keys.end() && (it->second & 4);
}
float Input::axis(const std::string& name) {
    float v = 0;
    if (auto it = axes.find(name); it != axes.end()) v += it->second;
    if (auto it = deviceAxes.find(name); it != deviceAxes.end()) v += it->second;
    // The sum is clamped, so 0.8 from a script plus 0.5 from a stick reads as 1.
    return std::clamp(v, -1.0f, 1.0f);
}

void Input::beginFrame() {
    touchList.erase(std::remove_if(touchList.begin(), touchList.end(),
                                   [](const Touch& t) { return t.phase == Touch::Phase::Ended; }),
                    touchList.end());
    for (auto& t : touchList) {
        t.phase = Touch::Phase::Stationary;
        t.deltaPosition = {};
    }
    // Keeping bit 0 turns 3 (held, went down) into 1 and 4 (went up) into 0. The held-back
    // releases must follow, or their 4 would be masked away unseen.
    for (auto& [name, state] : keys) state &= 1;
    for (const std::string& name : lateKeyUps) keys[name] = 4;
    lateKeyUps.clear();
    // Touch events held back from the last frame, in their order (some may wait again).
    std::vector<Touch> late;
    // The swap leaves lateTouches empty, so holdBack can queue again during the replay: after
    // press, lift, press, the second press waits one more frame.
    late.swap(lateTouches);
    for (const Touch& t : late) {
        if (t.phase == Touch::Phase::Began) touchDown(t.id, t.position);
        else if (t.phase == Touch::Phase::Moved) touchMove(t.id, t.position);
        else touchUp(t.id, t.position);
    }
}

// Once one event of an id waits, its later ones must wait too: a move overtaking a held press
// would find just the ended touch and be lost.
bool Input::holdBack(int id, Touch::Phase phase, Vec2 at) {
    bool waiting = std::any_of(lateTouches.begin(), lateTouches.end(), [id](const Touch& t) { return t.id == id; });
    if (!waiting && phase == Touch::Phase::Began)
        waiting = std::any_of(touchList.begin(), touchList.end(),
                              [id](const Touch& t) { return t.id == id && t.phase == Touch::Phase::Ended; });
    if (waiting) lateTouches.push_back({id, phase, at, {}});
    return waiting;
}

void Input::touchDown(int id, Vec2 at) {
    // The same finger (or the mouse) lifted this frame: its next press starts next frame, so the
    // lift is seen where it happened.
    if (holdBack(id, Touch::Phase::Began, at)) return;
    for (auto& t : touchList)
        if (t.id == id) {
            t = {id, Touch::Phase::Began, at, {}};
            return;
        }
    // Touch 0 (the mouse) stays first, the others in the order they went down.
    auto pos = id == 0 ? touchList.begin() : touchList.end();
    touchList.insert(pos, Touch{id, Touch::Phase::Began, at, {}});
}

void Input::touchMove(int id, Vec2 at) {
    if (holdBack(id, Touch::Phase::Moved, at)) return;
    for (auto& t : touchList)
        if (t.id == id && t.phase != Touch::Phase::Ended) {
            // Moves within a frame add up: x going 10, 14, 20 gives a delta of 10.
            t.deltaPosition = t.deltaPosition + (at - t.position);
            t.position = at;
            if (t.phase != Touch::Phase::Began) t.phase = Touch::Phase::Moved;
        }
}

void Input::touchUp(int id, Vec2 at) {
    if (holdBack(id, Touch::Phase::Ended, at)) return;
    for (auto& t : touchList)
        if (t.id == id) {
            t.deltaPosition = t.deltaPosition + (at - t.position);
            t.position = at;
            t.phase = Touch::Phase::Ended;
        }
}

void Input::pointerDown(Vec2 at) {
    pointerAt = at;
    touchDown(0, at);
}
void Input::pointerMove(Vec2 at) {
    pointerAt = at;
    // With no button down there is usually no touch 0, and the move then changes pointerAt alone.
    touchMove(0, at);
}
void Input::pointerUp(Vec2 at) {
    pointerAt = at;
    touchUp(0, at);
}

void Input::setKey(const std::string& name, bool down) {
    int& s = keys[name];
    bool was = s & 1;
    if (down) std::erase(lateKeyUps, name); // pressed again before a held-back release
    if (down && !was) s = 1 | 2;
    else if (!down && was) {
        // Writing 4 now would wipe out the press before it is read, so s stays 3 until beginFrame
        // sets the release.
        if (s & 2) lateKeyUps.push_back(name); // pressed this very frame: released next frame
        else s = 4;
    }
}

// The screen size survives a reset.
void Input::reset() {
    touchList.clear();
    lateTouches.clear();
    lateKeyUps.clear();
    keys.clear();
    axes.clear();
    deviceAxes.clear();
    accel = {0, 0, -1};
    pointerAt = {-1, -1};
}

} // namespace tw
