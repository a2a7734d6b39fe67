/*
 * Keeps the installed level view in one file-local pointer, which starts null.
 */
#include "Render/LevelView.h"

namespace {
LevelView* g_levelView = nullptr;
}

LevelView* GetLevelView() { return g_levelView; }

void SetLevelView(LevelView* view) { g_levelView = view; }
