/*
 * Lets through the start of each write while refreshed line and byte allowances last, and counts
 * the rest for a note placed ahead of the next write that gets through. AdmitApart does the work:
 * it commits the allowances, the line state, the writer and the left-out count only when some byte
 * gets through. Admit passes the last writer back in, so a single writer's open line goes on, and
 * it joins the note and the text into one string.
 */
#include "Base/StreamRateBound.h"

#include "Base/Log.h"

#include <algorithm>
#include <utility>

StreamRateBound::StreamRateBound(std::string name) : m_name(std::move(name)) {}

std::string StreamRateBound::Admit(double seconds, std::string_view text)
{
    const bool inLine = m_inLine;
    Admitted admitted = AdmitApart(seconds, text, m_writer);
    // A note ends the line a cut left open.
    return (inLine && !admitted.note.empty() ? "\n" : "") + admitted.note + admitted.text;
}

StreamRateBound::Admitted StreamRateBound::AdmitApart(double seconds, std::string_view text, const void* writer)
{
    // An empty write changes nothing, not even the clock.
    if (text.empty())
        return {};
    if (!m_started) {
        m_since = seconds;
        m_started = true;
    }
    if (seconds > m_since) {
        m_lines = std::min<double>(kStreamBurstLines, m_lines + (seconds - m_since) * kStreamLinesPerSecond);
        m_bytes = std::min(kStreamBurstBytes, m_bytes + (seconds - m_since) * kStreamBytesPerSecond);
        m_since = seconds;
    }
    // A note ends its line, so the text after it starts a line of its own.
    bool inLine = m_inLine && m_leftOut == 0 && writer == m_writer;
    double lines = m_lines;
    double bytes = m_bytes;
    size_t admitted = 0;
    while (admitted < text.size() && bytes >= 1) {
        if (!inLine) {
            if (lines < 1)
                break;
            lines -= 1;
        }
        // The segment runs through the next line feed or to the text's end: for "ab\ncd" from 0,
        // end is 3 ("ab\n"), then 5 ("cd").
        const size_t end = std::min(text.find('\n', admitted), text.size() - 1) + 1;
        // Whole bytes only: with 2.5 bytes left, a 3-byte segment yields 2, the loop stops, and
        // the line stays open.
        const size_t taken = std::min<size_t>(end - admitted, size_t(bytes));
        bytes -= double(taken);
        admitted += taken;
        inLine = text[admitted - 1] != '\n';
        if (admitted < end)
            break;
    }
    // Nothing got through: only the count grows, and its note waits for the next write that gets
    // through.
    if (admitted == 0) {
        m_leftOut += text.size();
        return {};
    }
    Admitted written;
    if (m_leftOut > 0) {
        written.note = "(" + std::to_string(m_leftOut) + " bytes of " + m_name + " were left out: it takes at most " +
                       std::to_string(kStreamBurstLines) + " lines and " +
                       std::to_string(int(kStreamBurstBytes) >> 10) + " KB at once, then " +
                       std::to_string(kStreamLinesPerSecond) + " lines and " +
                       std::to_string(int(kStreamBytesPerSecond) >> 10) + " KB a second)\n";
    }
    written.text = EscapeControlBytes(text.substr(0, admitted));
    m_lines = lines;
    m_bytes = bytes;
    m_inLine = inLine;
    m_writer = writer;
    // This write's note already covers every earlier count, so the count restarts with the bytes
    // this write cut off.
    m_leftOut = text.size() - admitted;
    return written;
}
