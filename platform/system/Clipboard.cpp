/*
 * Stores the text before trying SDL, so lastText() has it even when setText returns false.
 */
#include "platform/system/Clipboard.h"

#include <SDL.h>

namespace tw {

bool Clipboard::setText(const std::string& text) {
    last = text;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    return SDL_SetClipboardText(text.c_str()) == 0;
}

} // namespace tw
