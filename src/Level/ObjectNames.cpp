/*
 * Turns a level object's stored name into an ObjectPlan by stripping its trailing digits and
 * testing the base against fixed rules in order: player, enemy, names starting "che", check
 * objects, sources, start posts, then a plain description. Names may carry comma-separated fields,
 * which Field reads. The level name picks the sky number and the road physics file.
 */
#include "Level/ObjectNames.h"

#include "Core/StringUtil.h"
#include "Core/TextNumbers.h"

#include <cctype>

namespace {

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

/// The comma-separated field `index` of a name; empty when it has fewer.
std::string Field(const std::string& name, size_t index)
{
    size_t from = 0;
    // Each pass moves just past one more comma; asking for a field beyond the last one returns
    // empty.
    for (size_t i = 0; i < index; ++i) {
        from = name.find(',', from);
        if (from == std::string::npos)
            return {};
        ++from;
    }
    return name.substr(from, name.find(',', from) - from);
}

ObjectPlan CheckObject(const std::string& base)
{
    ObjectPlan plan;
    plan.rule = ObjectRule::Check;
    size_t i = 3;
    // The number text grows one character at a time while IsInteger accepts the part after "chk"
    // up to i; the first character it rejects ends the number.
    while (i < base.size() && IsInteger(std::string_view(base).substr(3, i + 1 - 3)))
        ++i;
    plan.numberText = base.substr(3, i - 3);
    plan.number = TextToFloat(plan.numberText);
    if (i < base.size())
        ++i; // the separator
    plan.description = base.substr(i) + ".rdf";
    return plan;
}

} // namespace

std::string BaseName(const std::string& name)
{
    size_t end = name.size();
    while (end > 0 && IsDigit(name[end - 1]))
        --end;
    return name.substr(0, end);
}

ObjectPlan ClassifyObject(const std::string& name, bool singleMode)
{
    std::string base = BaseName(name);
    ObjectPlan plan;
    if (base == "player") {
        plan.rule = ObjectRule::Player;
        return plan;
    }
    if (base.starts_with("enemy")) {
        plan.rule = ObjectRule::Enemy;
        return plan;
    }
    // Names starting "che" keep their fields: for "checkpoint,3" BaseName leaves "checkpoint,", so
    // the base is read again from field 0 as "checkpoint", and field 1's "3" later goes to
    // TextToFloat.
    if (base.starts_with("che")) {
        if (singleMode) {
            plan.rule = ObjectRule::Skip;
            return plan;
        }
        base = BaseName(Field(name, 0));
    }
    if (base.starts_with("chk"))
        return CheckObject(base);
    if (base.starts_with("src")) {
        plan.rule = ObjectRule::Source;
        // Drops "chk"-style prefix "src" plus the one character after it.
        plan.key = base.size() > 4 ? base.substr(4) : std::string();
        return plan;
    }
    const std::string description = base + ".rdf";
    if (description == "stolb_start_left.rdf") {
        plan.rule = ObjectRule::LeftPost;
        return plan;
    }
    if (description == "stolb_start_right.rdf") {
        plan.rule = ObjectRule::RightPost;
        return plan;
    }
    plan.description = description;
    plan.arrow = description == "arrow_blue.rdf" || description == "arrow_blue_b.rdf";
    plan.checkpoint = description == "checkpoint.rdf" || description == "checkpoint_a.rdf";
    if (plan.checkpoint)
        plan.number = TextToFloat(Field(name, 1));
    return plan;
}

int SkyNumber(const std::string& levelName)
{
    for (int i = 1; i <= 10; ++i)
        if (levelName == "level" + std::to_string(i))
            return i;
    return 0;
}

std::string RoadPhysicsName(int skyNumber) { return "road_phys" + std::to_string(skyNumber) + ".rdf"; }
