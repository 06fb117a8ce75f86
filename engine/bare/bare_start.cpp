// The floor a start of the game is measured against: a program that links what the game
// links and starts what any start needs (SDL's video, images, fonts, the HTTP library),
// then ends. With --window it also opens a window and a renderer as the game does and
// shows one cleared frame before it ends.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <curl/curl.h>
#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const bool window = argc > 1 && std::strcmp(argv[1], "--window") == 0;
    if (!window) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) return 1;
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    TTF_Init();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // The mixer's and the crypto library's loading belongs to the floor too.
    int status = Mix_Linked_Version() && OpenSSL_version_num() ? 0 : 1;
    if (window) {
        SDL_Window* w = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 960,
                                         SDL_WINDOW_RESIZABLE);
        SDL_Renderer* r =
            w ? SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC) : nullptr;
        if (w && !r) r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
        if (r) {
            SDL_PumpEvents();
            SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
            SDL_RenderClear(r);
            SDL_RenderPresent(r);
            SDL_DestroyRenderer(r);
        } else {
            status = 1;
        }
        if (w) SDL_DestroyWindow(w);
    }
    curl_global_cleanup();
    TTF_Quit();
    IMG_Quit();
    SDL_Quit();
    return status;
}
