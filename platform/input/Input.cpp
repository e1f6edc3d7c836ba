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
    auto it = axes.find(name);
    return it == axes.end() ? 0.0f : it->second;
}

void Input::beginFrame() {
    touchList.erase(std::remove_if(touchList.begin(), touchList.end(),
                                   [](const Touch& t) { return t.phase == Touch::Phase::Ended; }),
                    touchList.end());
    for (auto& t : touchList) {
        t.phase = Touch::Phase::Stationary;
        t.deltaPosition = {};
    }
    for (auto& [name, state] : keys) state &= 1;
}

void Input::pointerDown(Vec2 at) {
    for (auto& t : touchList)
        if (t.id == 0) {
            t = {0, Touch::Phase::Began, at, {}};
            return;
        }
    touchList.insert(touchList.begin(), Touch{0, Touch::Phase::Began, at, {}});
}

void Input::pointerMove(Vec2 at) {
    for (auto& t : touchList)
        if (t.id == 0 && t.phase != Touch::Phase::Ended) {
            t.deltaPosition = t.deltaPosition + (at - t.position);
            t.position = at;
            if (t.phase != Touch::Phase::Began) t.phase = Touch::Phase::Moved;
        }
}

void Input::pointerUp(Vec2 at) {
    for (auto& t : touchList)
        if (t.id == 0) {
            t.deltaPosition = t.deltaPosition + (at - t.position);
            t.position = at;
            t.phase = Touch::Phase::Ended;
        }
}

void Input::setKey(const std::string& name, bool down) {
    int& s = keys[name];
    bool was = s & 1;
    if (down && !was) s = 1 | 2;
    else if (!down && was) s = 4;
}

void Input::reset() {
    touchList.clear();
    keys.clear();
    axes.clear();
}

} // namespace tw
