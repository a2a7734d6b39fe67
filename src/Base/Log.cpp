#include "Base/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

LogSink& Sink()
{
    static LogSink sink;
    return sink;
}

std::atomic<LogWriter> g_writer{nullptr};
std::atomic<uint64_t> g_droppedBytes{0};
std::atomic<bool> g_lineCut{false}; ///< the last bytes the stream took ended inside a report

size_t WriteTaken(LogWriter writer, const std::string& text)
{
    const size_t taken = writer(text);
    if (taken > 0)
        g_lineCut = text[taken - 1] != '\n';
    return taken;
}

/// One report, ending with a line feed, to standard error.
void WriteReport(const std::string& line)
{
    const LogWriter writer = g_writer;
    if (!writer) {
        std::fputs(line.c_str(), stderr);
        return;
    }
    if (const uint64_t dropped = g_droppedBytes.exchange(0)) {
        const std::string note = std::string(g_lineCut ? "\n" : "") + "(" + std::to_string(dropped) +
                                 " bytes of earlier reports were dropped: standard error took no more)\n";
        if (WriteTaken(writer, note) < note.size()) {
            g_droppedBytes += dropped + line.size();
            return;
        }
    }
    g_droppedBytes += line.size() - WriteTaken(writer, line);
}

void PrintV(int level, const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0)
        return;
    std::vector<char> text(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    const std::string report(text.data(), static_cast<size_t>(length));

    if (Sink()) {
        Sink()(level, report);
        return;
    }
    WriteReport(report.empty() || report.back() != '\n' ? report + '\n' : report);
}

} // namespace

bool LogFile::Start()
{
    return true;
}

void LogFile::Print(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintV(level, format, args);
    va_end(args);
}

LogFile* GetLogFile()
{
    static LogFile log;
    return &log;
}

void LogError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintV(0, format, args);
    va_end(args);
}

std::string Excerpt(std::string_view text)
{
    if (text.size() <= kExcerptBytes)
        return std::string(text);
    // Back to the first byte of a character the cut would split (at most three bytes back: text that is no UTF-8
    // is cut where it is).
    size_t cut = kExcerptBytes;
    while (cut > kExcerptBytes - 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " bytes)";
}

void ReportDXError(const char* sourceFile, int line, const char* errorName, const char* description)
{
    GetLogFile()->Print(0, "DXError if %s on line %d\n%s\n%s\n", sourceFile, line, errorName, description);
}

void SetLogSink(LogSink sink)
{
    Sink() = std::move(sink);
}

void SetLogWriter(LogWriter writer)
{
    g_writer = writer;
}

LogCapture::LogCapture()
{
    SetLogSink([this](int, const std::string& text) {
        m_text += text;
        if (m_text.empty() || m_text.back() != '\n')
            m_text += '\n';
    });
}

LogCapture::~LogCapture()
{
    SetLogSink({});
}
