#include "Base/LogRateBound.h"

#include "Base/Log.h"

#include <algorithm>

namespace {

/// The first line of a report that is not empty (reports of script errors start with a line feed).
std::string_view FirstLine(std::string_view text)
{
    const size_t start = text.find_first_not_of('\n');
    if (start == std::string_view::npos)
        return {};
    text.remove_prefix(start);
    return text.substr(0, text.find('\n'));
}

} // namespace

bool LogRateBound::Admit(const void* source, double seconds, std::string_view report, std::string& notes)
{
    auto [at, added] = m_places.try_emplace(source);
    Place& place = at->second;
    if (added)
        place.since = seconds;
    if (seconds > place.since) {
        place.allowance = std::min<double>(kLogBurst, place.allowance + (seconds - place.since) * kLogPerSecond);
        place.since = seconds;
    }
    if (place.allowance < 1) {
        if (place.leftOut++ == 0)
            ++m_placesLeftOut;
        place.example = Excerpt(FirstLine(report));
        return false;
    }
    place.allowance -= 1;
    for (auto it = m_places.begin(); m_placesLeftOut > 0 && it != m_places.end(); ++it) {
        Place& other = it->second;
        if (other.leftOut == 0)
            continue;
        notes += "(" + std::to_string(other.leftOut) + " more reports like \"" + other.example +
                 "\" were left out: one place writes at most " + std::to_string(kLogBurst) + " at once and " +
                 std::to_string(kLogPerSecond) + " a second)\n";
        other.leftOut = 0;
        other.example.clear();
        --m_placesLeftOut;
    }
    return true;
}
