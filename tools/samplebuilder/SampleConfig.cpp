/*
 * Rewrites configuration text for the sample builder. RaiseWeightDivisor copies the text line by
 * line with its own line ends, but gives a weight_div that is unreadable, non-positive or absent
 * the value 100. AddMissingActions appends each sample line whose action the player text lacks.
 */
#include "samplebuilder/SampleConfig.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace samplebuilder {

namespace {

// Drops a trailing carriage return as well, so CRLF and LF lines compare alike.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

/// Calls `visit` with each line of the text, its line end removed.
template <class Visit>
void ForEachLine(std::string_view text, Visit&& visit)
{
    while (!text.empty()) {
        const size_t end = text.find('\n');
        visit(Trim(text.substr(0, end)));
        // A final newline leaves the text empty, so no empty last line is visited.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
}

// The action is the text before the first ';', or the whole line without one: "jump ; x" gives
// "jump".
std::string_view ActionOf(std::string_view line) { return Trim(line.substr(0, line.find(';'))); }

} // namespace

std::string RaiseWeightDivisor(std::string_view text)
{
    std::string out;
    bool found = false;
    bool crlf = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
        text.remove_prefix(line.size());
        const bool lineCrlf = line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n';
        // Records whether any line ends in CRLF, to choose the ending of an appended key.
        crlf = crlf || lineCrlf;

        const std::string_view body = Trim(line.substr(0, line.find('\n')));
        const size_t equals = body.find('=');
        if (equals != std::string_view::npos && Trim(body.substr(0, equals)) == "weight_div") {
            found = true;
            const std::string value(Trim(body.substr(equals + 1)));
            char* rest = nullptr;
            const long number = std::strtol(value.c_str(), &rest, 10);
            // strtol reads a leading number only, so "50x" stays while "x", "0" and "-3" become
            // 100.
            if (rest == value.c_str() || number <= 0) {
                out += "weight_div = 100";
                out += lineCrlf ? "\r\n" : line.back() == '\n' ? "\n" : "";
                continue;
            }
        }
        out += line;
    }
    if (!found) {
        if (!out.empty() && out.back() != '\n')
            out += crlf ? "\r\n" : "\n";
        // "a=1\nb=2" gains "\n" and then "weight_div = 100\n"; empty text gets the CRLF form.
        out += crlf || out.empty() ? "weight_div = 100\r\n" : "weight_div = 100\n";
    }
    return out;
}

std::string AddMissingActions(std::string_view player, std::string_view sample)
{
    std::string out(player);
    std::vector<std::string_view> known;
    ForEachLine(player, [&](std::string_view line) { known.push_back(ActionOf(line)); });
    ForEachLine(sample, [&](std::string_view line) {
        const std::string_view action = ActionOf(line);
        // Adding each new action to known keeps a repeated sample action from being appended
        // twice.
        if (action.empty() || std::find(known.begin(), known.end(), action) != known.end())
            return;
        if (!out.empty() && out.back() != '\n')
            out += "\r\n";
        out.append(line);
        out += "\r\n";
        known.push_back(action);
    });
    return out;
}

} // namespace samplebuilder
