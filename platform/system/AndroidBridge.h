#pragma once
// The bridge to the Android runtime's classes: find a class, make an object, read a static
// field, call a method. The game speaks to Android through this interface only; the phone build
// installs the JNI implementation at start-up, and a desktop has no bridge (current() is null),
// so the code that uses it is compiled and tested in every build with a recording bridge.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace tw {

// An object or class of the Java side; 0 is null.
struct JavaObject {
    int64_t handle = 0;
    explicit operator bool() const { return handle != 0; }
    bool operator==(const JavaObject&) const = default;
};

// An argument or result: nothing, a string, or an object.
using JavaValue = std::variant<std::monostate, std::string, JavaObject>;

class AndroidBridge {
public:
    virtual ~AndroidBridge() = default;

    // The class of a fully qualified name ("android.content.Intent"); null when there is none.
    virtual JavaObject findClass(const std::string& name) = 0;
    // A new object of `cls` made by its constructor without arguments.
    virtual JavaObject newObject(JavaObject cls) = 0;
    // A static field of `cls`.
    virtual JavaValue getStatic(JavaObject cls, const std::string& field) = 0;
    // An instance method of `target`, and a static method of `cls`.
    virtual JavaValue call(JavaObject target, const std::string& method, const std::vector<JavaValue>& args) = 0;
    virtual JavaValue callStatic(JavaObject cls, const std::string& method, const std::vector<JavaValue>& args) = 0;

    // The installed bridge, or null (every desktop build).
    static AndroidBridge* current() { return installed; }
    static void install(AndroidBridge* bridge) { installed = bridge; }

    // The class whose static "currentActivity" is the running activity.
    static constexpr const char* kPlayerClass = "org.tarnwick.game.TarnwickActivity";

private:
    static inline AndroidBridge* installed = nullptr;
};

// A JavaValue's object, or null when it holds none.
inline JavaObject asObject(const JavaValue& v) {
    const JavaObject* o = std::get_if<JavaObject>(&v);
    return o ? *o : JavaObject{};
}

} // namespace tw
