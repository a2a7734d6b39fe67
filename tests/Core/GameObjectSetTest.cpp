/*
 * Checks that GameObjectSet refuses null and repeat inserts, iterates in order of first insertion,
 * and after Clear is empty yet accepts the same objects again.
 */
#include "Core/GameObjectSet.h"

#include <gtest/gtest.h>

#include <vector>

TEST(GameObjectSet, KeepsEachObjectOnceInOrderOfFirstInsertion)
{
    CPGameObject a("a"), b("b"), c("c");
    GameObjectSet set;
    EXPECT_TRUE(set.Insert(&b));
    EXPECT_TRUE(set.Insert(&a));
    // The repeat returns false and leaves b in first place, so the order stays b, a, c.
    EXPECT_FALSE(set.Insert(&b));
    EXPECT_FALSE(set.Insert(nullptr));
    EXPECT_TRUE(set.Insert(&c));
    std::vector<CPGameObject*> order;
    for (const auto& object : set)
        order.push_back(object.Get());
    EXPECT_EQ(order, (std::vector<CPGameObject*>{&b, &a, &c}));
    EXPECT_TRUE(set.Contains(&a));
    set.Clear();
    EXPECT_TRUE(set.Empty());
    EXPECT_FALSE(set.Contains(&a));
    EXPECT_TRUE(set.Insert(&a)) << "a cleared set takes objects again";
    EXPECT_EQ(set.Size(), 1u);
}
