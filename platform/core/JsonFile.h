#pragma once
// Reading JSON that comes from outside the program: scenes, templates, materials, scripts. Such a
// file may be anything a user can put at a path, so the reader refuses, with one line naming the
// file, the place and the reason, what would hang, exhaust or crash the game instead:
//   - anything but a regular file (a FIFO would block the game for good, a device never ends);
//   - a file larger than kMostBytes (far beyond any level we ship, but small enough to parse);
//   - nesting deeper than kMostDepth (the tree's copy, compare and dump recurse per level);
//   - a number beyond a double's range (1e400), as well as any text that is not JSON.
// It never throws: the background scene loader shares it.

#include <cstddef>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace tw {

class JsonFile {
public:
    // The biggest scene we ship is about 200 KB; a hand-made script or level never nears this.
    static constexpr size_t kMostBytes = size_t{16} << 20;
    // Arrays and objects inside each other. A scene object at the deepest level a scene may have
    // (64) sits about 130 levels down.
    static constexpr int kMostDepth = 256;

    // The parsed file, or null with `error` set.
    static std::shared_ptr<const nlohmann::json> read(const std::string& file, std::string& error);
    // The same checks on text in memory; `name` stands for the file in the error.
    static std::shared_ptr<const nlohmann::json> parse(const std::string& text, const std::string& name,
                                                       std::string& error);
};

} // namespace tw
