// The pickups of the sample level: one of each kind the racers react to, just off the road on the first straight
// (before the checkpoint run's second flag), so that the computer cars, which keep to the racing line, leave them
// to the player. Further round the lap the opponents that overtook the player would get there first, and before the
// bend they take its inside, so the last pickups lie outside.

#include "levelwriter/LevelWriter.h"

namespace levelwriter {

std::vector<Object> SamplePickups(const std::function<Vector3(double)>& racePoint)
{
    // Lap fraction from the start line, and the side of the line in y (the straights run along x).
    const struct {
        const char* name;
        double fraction;
        float side;
    } pickups[] = {
        {"bonus_remont1", 0.05, 22},  {"bonus_fast1", 0.09, -22},  {"bonus_plus1", 0.17, -22},
        {"bonus_minus1", 0.19, -22},  {"bonus_gloom1", 0.02, 22},  {"bonus_slow1", 0.065, 22},
    };
    std::vector<Object> objects;
    for (const auto& p : pickups)
        objects.push_back({p.name, racePoint(p.fraction) + Vector3{0, p.side, 0}, {}, {1, 1, 1}});
    return objects;
}

} // namespace levelwriter
