#include "Core/GameData.h"

namespace {

CPGameData* g_gameData = nullptr;
const std::string kNoText;

} // namespace

CPGameData::CPGameData()
{
    g_gameData = this;
}

CPGameData::~CPGameData()
{
    if (g_gameData == this)
        g_gameData = nullptr;
}

CPGameData* GetGameData()
{
    return g_gameData;
}

const std::string& CPGameData::GetText(const std::string& key) const
{
    const auto found = m_texts.find(key);
    return found == m_texts.end() ? kNoText : found->second;
}

const std::string& GameText(const std::string& key)
{
    return g_gameData ? g_gameData->GetText(key) : kNoText;
}
