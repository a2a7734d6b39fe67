/*
 * Keeps the music task's global, which the task's registration member fills.
 */
#include "Core/Music.h"

namespace {

CPMusic* g_music = nullptr;

} // namespace

CPMusic* GetMusic()
{
    return g_music;
}

CPMusic::CPMusic() : m_registration(&g_music, this, "CPMusic") {}

CPMusic::~CPMusic() = default;
