/*
 * Checks the name rules of ObjectNames directly. It covers how BaseName trims names, how
 * ClassifyObject picks one rule per name in a fixed order and fills in its detail text and
 * numbers, and how a level name gives a sky number and a road physics file. Table cases carry
 * their input into each failure message.
 */
#include "Level/ObjectNames.h"

#include <gtest/gtest.h>

TEST(ObjectNames, BaseNameDropsTrailingDigitsOnly)
{
    // Only a run of digits at the very end is dropped; digits inside the name stay. An all-digit
    // name or an empty name yields an empty base.
    EXPECT_EQ(BaseName("tree12"), "tree");
    EXPECT_EQ(BaseName("a1b2"), "a1b");
    EXPECT_EQ(BaseName("123"), "");
    EXPECT_EQ(BaseName(""), "");
}

TEST(ObjectNames, RulesAreTriedInOrder)
{
    struct Case {
        const char* name;
        bool single;
        ObjectRule rule;
        const char* detail; ///< key, description or number text
    };
    // Overlapping names show the order of the rules. With single set, both "cheese4" and the
    // checkpoint name are skipped, ahead of the object rule that applies to the checkpoint name
    // without single. "player_b" falls through to the object rule, while "enemy_a" still counts as
    // an enemy.
    const Case cases[] = {
        {"player2", false, ObjectRule::Player, ""},
        {"player", true, ObjectRule::Player, ""},
        {"player_b", false, ObjectRule::Object, "player_b.rdf"},
        {"enemy12", false, ObjectRule::Enemy, ""},
        {"enemy_a", false, ObjectRule::Enemy, ""},
        {"checkpoint3,25", true, ObjectRule::Skip, ""},
        {"cheese4", true, ObjectRule::Skip, ""},
        {"checkpoint3,25", false, ObjectRule::Object, "checkpoint.rdf"},
        {"src_fire7", false, ObjectRule::Source, "fire"},
        {"srcfire", false, ObjectRule::Source, "ire"},
        {"src", false, ObjectRule::Source, ""},
        {"chk12_flag", false, ObjectRule::Check, "12"},
        {"stolb_start_left", false, ObjectRule::LeftPost, ""},
        {"stolb_start_right3", false, ObjectRule::RightPost, ""},
        {"a1b2", false, ObjectRule::Object, "a1b.rdf"},
        {"arrow_blue2", false, ObjectRule::Object, "arrow_blue.rdf"},
    };
    for (const Case& c : cases) {
        const ObjectPlan plan = ClassifyObject(c.name, c.single);
        EXPECT_EQ(plan.rule, c.rule) << c.name;
        // Picks the field that carries each rule's detail, so one column in the table covers keys,
        // check numbers and descriptions.
        const std::string detail = plan.rule == ObjectRule::Source  ? plan.key
                                   : plan.rule == ObjectRule::Check ? plan.numberText
                                                                    : plan.description;
        EXPECT_EQ(detail, c.detail) << c.name;
    }
}

TEST(ObjectNames, CheckpointsArrowsAndChecksCarryTheirNumbers)
{
    const ObjectPlan checkpoint = ClassifyObject("checkpoint3,25", false);
    EXPECT_TRUE(checkpoint.checkpoint);
    EXPECT_FALSE(checkpoint.arrow);
    EXPECT_EQ(checkpoint.number, 25.0f);
    // Only the numeric prefix after the comma is read, so "2.5x" gives 2.5. Infinity, NaN and a
    // missing comma all give 0.
    EXPECT_EQ(ClassifyObject("checkpoint_a1,2.5x", false).number, 2.5f); // a "C"-locale prefix
    EXPECT_EQ(ClassifyObject("checkpoint1,inf", false).number, 0.0f);
    EXPECT_EQ(ClassifyObject("checkpoint1,nan", false).number, 0.0f);
    EXPECT_EQ(ClassifyObject("checkpoint1", false).number, 0.0f);
    // The checkpoint rule renames by the first field; anything named after it goes on through the rules.
    EXPECT_EQ(ClassifyObject("chess1,4", false).description, "chess.rdf");
    // The arrow flag is set even though this name ends in "_b" rather than digits.
    EXPECT_TRUE(ClassifyObject("arrow_blue_b", false).arrow);

    const ObjectPlan check = ClassifyObject("chk12_flag", false);
    EXPECT_EQ(check.description, "flag.rdf");
    EXPECT_EQ(check.number, 12.0f);
    // The number after chk may be negative and stops at the first character that cannot continue
    // it. What follows, "box", becomes the description.
    const ObjectPlan negative = ClassifyObject("chk-3xbox", false);
    EXPECT_EQ(negative.numberText, "-3");
    EXPECT_EQ(negative.description, "box.rdf");
    // With nothing after chk, the description is just the extension.
    EXPECT_EQ(ClassifyObject("chk", false).description, ".rdf");
}

TEST(ObjectNames, OnlyExactLevelNamesGetASky)
{
    struct Case {
        const char* name;
        int sky;
        const char* road;
    };
    // Only a lower-case "level" followed by a number without a leading zero gets a sky. Here 1 and
    // 10 qualify and 0 and 11 do not, and sky 0 gives road_phys0.rdf.
    for (const Case c : {Case{"level7", 7, "road_phys7.rdf"}, Case{"Level7", 0, "road_phys0.rdf"},
                         Case{"level07", 0, "road_phys0.rdf"}, Case{"level10", 10, "road_phys10.rdf"},
                         Case{"level11", 0, "road_phys0.rdf"}, Case{"level1", 1, "road_phys1.rdf"},
                         Case{"level0", 0, "road_phys0.rdf"}}) {
        EXPECT_EQ(SkyNumber(c.name), c.sky) << c.name;
        EXPECT_EQ(RoadPhysicsName(SkyNumber(c.name)), c.road) << c.name;
    }
}
