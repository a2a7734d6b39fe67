/*
 * Turns a parsed level file into a LevelPlan: one ObjectPlan per object record in file order, one
 * sampled CPSpline per spline record, and pointers to the path, the two border splines and the two
 * start posts, each the last record of its kind. PlanLevel fails with a reason when a spline needs
 * more nodes than CPSpline allows, or when a race part is missing, checked in a fixed order so the
 * first missing one is named.
 */
#include "Level/LevelPlan.h"

bool PlanLevel(const LevelFileData& file, bool singleMode, LevelPlan& plan, std::string& reason)
{
    plan = LevelPlan();
    for (const LevelObjectRecord& o : file.objects) {
        plan.objects.push_back(ClassifyObject(o.name, singleMode));
        if (plan.objects.back().rule == ObjectRule::LeftPost)
            plan.leftPost = &o;
        else if (plan.objects.back().rule == ObjectRule::RightPost)
            plan.rightPost = &o;
    }
    for (const SplineRecord& record : file.splines) {
        auto spline = std::make_unique<CPSpline>();
        if (!spline->Build(record)) {
            reason = "spline \"" + record.name + "\" needs more than " + std::to_string(CPSpline::kMaxNodes) + " nodes";
            return false;
        }
        if (record.name == "c_path")
            plan.path = spline.get();
        else if (record.name == "left")
            plan.left = spline.get();
        else if (record.name == "right")
            plan.right = spline.get();
        plan.splines.push_back(std::move(spline));
    }
    if (!plan.path || !plan.path->HasRing())
        reason = "no \"c_path\" spline whose nodes make a ring";
    else if (!plan.left)
        reason = "no \"left\" spline";
    else if (!plan.right)
        reason = "no \"right\" spline";
    else if (!plan.leftPost)
        reason = "no left start post";
    else if (!plan.rightPost)
        reason = "no right start post";
    else
        return true;
    return false;
}
