/*
 * Pumps SDL's events only while its video subsystem is running.
 */
#include "Platform/Window/EventPump.h"

#include <SDL.h>

void PumpWindowEvents()
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_PumpEvents();
}
