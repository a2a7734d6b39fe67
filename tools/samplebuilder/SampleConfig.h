#pragma once
// The settings file a player already has is theirs, but a few settings must hold for the sample to work at all:
// a mass divisor of 0 or less makes every car a hundred times too heavy for its springs, and a bindings file
// without the sample's actions leaves the car without controls.

#include <string>
#include <string_view>

namespace samplebuilder {

/// The settings text with every "weight_div" line whose value is 0 or less (or not a number) set to 100, and such
/// a line appended when there is none; every other line is kept as it stands, line endings included.
std::string RaiseWeightDivisor(std::string_view text);

/// The player's bindings text with every line of the sample's bindings whose action (the text before the first
/// ';') it lacks appended, CR LF ended; the player's own lines are kept as they stand.
std::string AddMissingActions(std::string_view player, std::string_view sample);

} // namespace samplebuilder
