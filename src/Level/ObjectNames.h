#pragma once
// What a level file's object names mean: the rules that turn a stored name into the player's or an opponent's start,
// a start post, a source point, a check object or a placed description, and the level-name rules for the sky and the
// road physics. The load and the level tool both read names through here.

#include <string>

enum class ObjectRule { Player, Enemy, Skip, LeftPost, RightPost, Source, Check, Object };

struct ObjectPlan {
    ObjectRule rule = ObjectRule::Object;
    std::string key;         ///< Source: the key of the source point
    std::string numberText;  ///< Check: the number in the name
    std::string description; ///< Check and Object: "<base>.rdf"
    bool checkpoint = false; ///< Object: a checkpoint gate, numbered by `number`
    bool arrow = false;      ///< Object: an arrow gate
    float number = 0;        ///< Check and checkpoint: the number's value
};

/// The name without the decimal digits at its end (tree12 gives tree, a1b2 gives a1b).
std::string BaseName(const std::string& name);
/// The rules, tried in order on the base name; in single mode checkpoints are skipped.
ObjectPlan ClassifyObject(const std::string& name, bool singleMode);

/// 1 to 10 for a name that is exactly "level1" ... "level10", else 0.
int SkyNumber(const std::string& levelName);
/// "road_phys<sky>.rdf".
std::string RoadPhysicsName(int skyNumber);
