#pragma once
// The game data: the player's profile, the shop's catalogue, missions, records and the localized texts. For now
// it holds the text table, which the interface screens show by key. One instance, reached through GetGameData().

#include "Core/Object.h"

#include <string>
#include <unordered_map>

class CPGameData : public IPObject {
public:
    CPGameData();
    ~CPGameData() override;

    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "CPGameData"; }

    /// The text for a key; empty for a key the table lacks.
    const std::string& GetText(const std::string& key) const;
    void SetText(const std::string& key, const std::string& text) { m_texts[key] = text; }

private:
    std::unordered_map<std::string, std::string> m_texts;
};

/// The game data, or null when none exists.
CPGameData* GetGameData();

/// The text for a key in the game data's table; empty without game data or for a missing key.
const std::string& GameText(const std::string& key);
