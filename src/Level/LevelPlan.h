#pragma once
// The checks a level file passes before a level is built from it: every object's rule decided, every spline sampled,
// and the parts without which no race can run present (a path that makes a ring, both borders, both start posts).

#include "Level/LevelFile.h"
#include "Level/ObjectNames.h"
#include "Level/Spline.h"

#include <memory>
#include <string>
#include <vector>

struct LevelPlan {
    std::vector<ObjectPlan> objects;                 ///< one per object record, in file order
    std::vector<std::unique_ptr<CPSpline>> splines;  ///< one per spline record, sampled
    CPSpline* path = nullptr;                        ///< the last "c_path"
    CPSpline* left = nullptr;                        ///< the last "left"
    CPSpline* right = nullptr;                       ///< the last "right"
    const LevelObjectRecord* leftPost = nullptr;     ///< the last of each post
    const LevelObjectRecord* rightPost = nullptr;
};

/// Decides the rules and samples the splines of a parsed file; false with `reason` when the level cannot be raced.
bool PlanLevel(const LevelFileData& file, bool singleMode, LevelPlan& plan, std::string& reason);
