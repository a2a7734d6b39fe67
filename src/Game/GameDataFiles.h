#pragma once
// The game data's own files: the localized texts, a mission's checkpoints and enemy sources, the starting car
// setup, the race factors and the best-time table. Missing or unreadable files change nothing (logged by the
// file reader); numbers that do not parse read as 0.

#include "Base/Result.h"
#include "Core/GameData.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// Data\strings.txt into `texts` ("key~text" lines); `kills` is reset first.
void LoadStrings(CPGameData& data);
/// Data\Levels\<file>: checkpoints, then after a "sources" line the enemy sources placed at the loaded level's
/// source points. Without a level nothing changes.
void LoadMissionInfo(CPGameData& data, const std::string& file);
/// DATA\player.dat into both setups.
void LoadPlayerFile(CPGameData& data);
/// DATA\coeff.dat into the three race factors (all 1 on the easy level with a difficulty set).
void LoadCoefficients(CPGameData& data);

/// "a,30;b,70" as consecutive ranges of a draw from 0 to 99.
std::vector<WeightedChoice> ParseChoiceList(std::string_view text);

/// The best-time table as written: 42 records, unscrambled.
std::vector<uint8_t> ScoreBytes(const CPGameData& data);
/// Data\scores.dat, scrambled, written atomically.
HRESULT SaveScores(const CPGameData& data);
/// Reads Data\scores.dat back. Only a table of exactly 42 well-formed records replaces `records`; anything else
/// is logged and leaves it as it is. False when nothing was taken.
bool LoadScores(CPGameData& data);
