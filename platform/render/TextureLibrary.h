#pragma once
// Pictures the renderer samples (ground detail, material textures), kept on the CPU once and
// shared. Scene data and materials name a picture by its path under assets/
// ("textures/grass.png"): the first request reads the PNG, later ones get the same image. Code
// may add images of its own under any name (the terrain adds the detail it packs for itself).
// The renderer uploads an image when it first draws with it, mipmapped and repeating, and again
// after a change (revision).

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace tw {

class TextureLibrary {
public:
    struct Image {
        int width = 0, height = 0;
        std::vector<uint8_t> rgba; // rows bottom-up, 4 bytes a pixel
        uint64_t revision = 1;
        bool complete() const { return width > 0 && height > 0 && rgba.size() >= size_t(width) * size_t(height) * 4; }
    };

    static TextureLibrary& instance();
    // The image of that name: one added, or else the PNG at assets/NAME read now. Null (and a
    // warning, once a name) when there is no such picture or it cannot be read.
    std::shared_ptr<const Image> find(const std::string& name);
    void add(const std::string& name, std::shared_ptr<const Image> image);
    void clear();

private:
    std::mutex lock; // scene files may be read on the loading thread
    std::map<std::string, std::shared_ptr<const Image>> images;
    std::set<std::string> missing;
};

} // namespace tw
