// The race order's rule on standings made by hand: finishers, laps, progress along the lap and the grid, each
// deciding only where everything before it is equal.

#include "Level/RaceOrder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Fills a standing in declaration order: id, player flag, finish place, lap, progress along the
// lap, and grid place. The car with id 10 is the player, and a finish place of -1 means not
// finished.
RaceStanding Car(int32_t id, int32_t lap, int32_t progress, float grid, int32_t finishPlace = -1)
{
    return {id, id == 10, finishPlace, lap, progress, grid};
}

// Traced: in the first case, cars 1, 0 and 10 hold finish places 0, 1 and 2 and lead in that order
// whatever their progress, with unfinished car 2 after them. Before the start the higher grid
// value goes first, so -1, -2 and -30 give 1, 0, 10. A NaN grid value ranks below even -100.
TEST(RaceOrder, FinishersThenLapsThenProgressThenTheGrid)
{
    struct Case {
        const char* name;
        bool started;
        std::vector<RaceStanding> standings;
        std::vector<int32_t> order;
    } cases[] = {
        {"finishers in the order they finished, however far each drove on", true,
         {Car(0, 3, 2, 0, 1), Car(1, 3, 9, 0, 0), Car(10, 3, 40, 0, 2), Car(2, 3, 50, 0)},
         {1, 0, 10, 2}},
        {"a later lap first, whatever the node", true, {Car(0, 1, 100, 5), Car(1, 2, 10, 0)}, {1, 0}},
        {"then further along the lap", true, {Car(0, 1, -1, 9), Car(10, 1, 3, 0)}, {10, 0}},
        {"equal progress keeps the grid", true, {Car(10, 2, 7, 9), Car(3, 2, 7, 1), Car(0, 2, 7, 4)}, {10, 0, 3}},
        {"before the start only the grid counts", false, {Car(10, 1, 5, -30), Car(0, 1, 0, -2), Car(1, 1, 0, -1)},
         {1, 0, 10}},
        {"an equal grid place: a computer car before the player, a lower id first", false,
         {Car(10, 1, 0, 0), Car(4, 1, 0, 0), Car(2, 1, 0, 0)}, {2, 4, 10}},
        {"a grid place that is no number stands at the back", false,
         {Car(0, 1, 0, NAN), Car(1, 1, 0, -100)}, {1, 0}},
    };
    // RankStandings returns car ids from first place to last.
    for (const Case& c : cases)
        EXPECT_EQ(RankStandings(c.standings, c.started), c.order) << c.name;
}

} // namespace
