// SDL keeps a thread's error text in storage that it frees only for the
// threads it started itself. Work that calls SDL on the program's own threads
// (sounds that play, pictures decoded on worker threads) gives that storage
// back when it ends, so that a thread that ends leaves nothing behind; SDL
// makes it anew when it is needed again. Include only where SDL is linked.
#pragma once

#include <SDL.h>

namespace shx {

class SdlThreadStorageRelease {
public:
    SdlThreadStorageRelease() = default;
    SdlThreadStorageRelease(const SdlThreadStorageRelease&) = delete;
    SdlThreadStorageRelease& operator=(const SdlThreadStorageRelease&) = delete;
    ~SdlThreadStorageRelease() { SDL_TLSCleanup(); }
};

} // namespace shx
