#include <SDL.h> // only the platform layer wraps SDL
