#include "Core/GameData.h"

namespace {
CPGameData* g_gameData = nullptr;
}

CPGameData* GetGameData() { return g_gameData; }

CPGameData::CPGameData() { g_gameData = this; }

CPGameData::~CPGameData()
{
    bonusList.clear();
    if (g_gameData == this)
        g_gameData = nullptr;
}

std::string CPGameData::Text(const std::string& key) const
{
    const auto found = texts.find(key);
    return found == texts.end() ? std::string() : found->second;
}
