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
    // Places are the program's report formats, a fixed set; a bound on them only guards against a caller that
    // makes its formats as it goes. The places past it share the allowance kept under the map's own address.
    if (m_places.size() >= kLogPlaces && !m_places.count(source))
        source = &m_places;
    auto [at, added] = m_places.try_emplace(source);
    Place& place = at->second;
    if (added)
        place.since = seconds;
    if (seconds > place.since) {
        place.allowance = std::min<double>(kLogBurst, place.allowance + (seconds - place.since) * kLogPerSecond);
        place.since = seconds;
    }
    if (!m_started) {
        m_since = seconds;
        m_started = true;
    }
    if (seconds > m_since) {
        m_allowance = std::min<double>(kLogAllBurst, m_allowance + (seconds - m_since) * kLogAllPerSecond);
        m_since = seconds;
    }
    if (place.allowance < 1) {
        if (place.leftOut++ == 0)
            ++m_placesLeftOut;
        place.example = Excerpt(FirstLine(report));
        return false;
    }
    // A place's first report says what went wrong the first time, so the whole's allowance never holds it back.
    if (!added && m_allowance < 1) {
        ++m_allLeftOut;
        return false;
    }
    place.allowance -= 1;
    m_allowance = std::max<double>(0, m_allowance - 1);
    TakeNotes(notes);
    return true;
}

void LogRateBound::TakeNotes(std::string& notes)
{
    const std::string placeBound = "one place writes at most " + std::to_string(kLogBurst) + " at once and " +
                                   std::to_string(kLogPerSecond) + " a second";
    int noted = 0;
    uint64_t restReports = 0;
    size_t restPlaces = 0;
    for (auto it = m_places.begin(); m_placesLeftOut > 0 && it != m_places.end(); ++it) {
        Place& other = it->second;
        if (other.leftOut == 0)
            continue;
        if (noted < kLogNotesAtOnce) {
            notes += "(" + std::to_string(other.leftOut) + " more reports like \"" + other.example +
                     "\" were left out: " + placeBound + ")\n";
            ++noted;
        } else {
            restReports += other.leftOut;
            ++restPlaces;
        }
        other.leftOut = 0;
        other.example.clear();
        --m_placesLeftOut;
    }
    if (restPlaces > 0)
        notes += "(" + std::to_string(restReports) + " more reports from " + std::to_string(restPlaces) +
                 " other places were left out: " + placeBound + ")\n";
    if (m_allLeftOut > 0) {
        notes += "(" + std::to_string(m_allLeftOut) + " more reports were left out: all places together write at most " +
                 std::to_string(kLogAllBurst) + " at once and " + std::to_string(kLogAllPerSecond) +
                 " a second past each one's first)\n";
        m_allLeftOut = 0;
    }
}
