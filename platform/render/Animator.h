#pragma once
// Named bool parameters that drive simple animations. The one animation built in is a fade: while
// the parameter named by `fadeParameter` is true, the alpha of the Image on this object rises to 1
// over `fadeSeconds` (scaled time); while false it falls back to 0.

#include <map>
#include <string>

#include "platform/core/Component.h"
#include "platform/describe/Describe.h"

namespace tw {

class Animator : public Component {
public:
    std::string fadeParameter = "FadeOut";
    float fadeSeconds = 1;

    void setBool(const std::string& name, bool value) { bools[name] = value; }
    bool getBool(const std::string& name) const;

    void onFrame() override;
    static void describe(Describe<Animator>& d);

private:
    std::map<std::string, bool> bools;
};

} // namespace tw
