// The yardstick of the start-up benchmark: the least an SDL2 program does before it can draw a
// first frame headless, namely start video and make a 540x960 surface.
#include <SDL2/SDL.h>

int main() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 540, 960, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return 1;
    SDL_FillRect(s, nullptr, 0);
    SDL_FreeSurface(s);
    SDL_Quit();
    return 0;
}
