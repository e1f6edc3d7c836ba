/*
 * Serves pictures from maps guarded by one mutex: the first find of a name reads the PNG, and a
 * name that failed is remembered until add or clear drops it.
 */
#include "platform/render/TextureLibrary.h"

#include "platform/core/Assets.h"
#include "platform/log/Log.h"
#include "platform/render/PngFile.h"

namespace tw {

TextureLibrary& TextureLibrary::instance() {
    static TextureLibrary library;
    return library;
}

std::shared_ptr<const TextureLibrary::Image> TextureLibrary::find(const std::string& name) {
    std::lock_guard<std::mutex> hold(lock);
    if (auto it = images.find(name); it != images.end()) return it->second;
    // An empty name gives null without a warning, and a name that failed before is neither read
    // nor logged again.
    if (name.empty() || missing.count(name)) return nullptr;
    auto image = std::make_shared<Image>();
    std::string file = Assets::path(name);
    if (!readPng(file, image->width, image->height, image->rgba) || !image->complete()) {
        missing.insert(name);
        Log::warning(file + ": not a readable PNG picture; drawn without it");
        return nullptr;
    }
    images[name] = image;
    return image;
}

void TextureLibrary::add(const std::string& name, std::shared_ptr<const Image> image) {
    std::lock_guard<std::mutex> hold(lock);
    missing.erase(name);
    // Pointers handed out earlier keep the old image alive; later finds get this one.
    images[name] = std::move(image);
}

void TextureLibrary::clear() {
    std::lock_guard<std::mutex> hold(lock);
    images.clear();
    missing.clear();
}

} // namespace tw
