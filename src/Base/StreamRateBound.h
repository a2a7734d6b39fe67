#pragma once
// How much of a stream of text that the program passes on from outside (the scripts' standard error) reaches the
// terminal. A script writing in a loop would otherwise fill the terminal with megabytes a second, and one writing
// escape sequences could retitle, clear or colour it. So the stream is bounded as the log is: kStreamBurstLines
// lines at once, then kStreamLinesPerSecond more each second, and, as a line may be of any length, a byte allowance
// beside it. What passes either is left out, and the count is said in a note before the next text that gets
// through. What gets through has its control bytes escaped (EscapeControlBytes); its line feeds and tabs stay, as
// every line of the stream is the script's own writing.

#include <cstdint>
#include <string>
#include <string_view>

/// Lines the stream may start at once.
constexpr int kStreamBurstLines = 50;
/// Lines it may start each second after its burst.
constexpr int kStreamLinesPerSecond = 5;
/// Bytes it may write at once: room for a script's one large honest dump.
constexpr double kStreamBurstBytes = 2 << 20;
/// Bytes it may write each second after that.
constexpr double kStreamBytesPerSecond = 16 << 10;

class StreamRateBound {
public:
    /// `name` is the stream as the notes call it ("the scripts' standard error").
    explicit StreamRateBound(std::string name);

    /// What of the write `text`, made at `seconds` (any clock that never goes back), goes to the stream: the note of
    /// what was left out before it, if any, then the part of it within the allowance, escaped. The part is the
    /// text's start: once a byte is left out, the rest of the write is too.
    std::string Admit(double seconds, std::string_view text);

    /// The same in two parts, for a stream that several writers share: the note (a whole line, or empty), and the
    /// part of the text. The text goes on the line that the writer's last write left open; after anyone else's, it
    /// starts one, which the allowance of lines is charged.
    struct Admitted {
        std::string note;
        std::string text;
    };
    Admitted AdmitApart(double seconds, std::string_view text, const void* writer = nullptr);

private:
    std::string m_name;
    double m_lines = kStreamBurstLines; ///< lines it may start now
    double m_bytes = kStreamBurstBytes; ///< bytes it may write now
    double m_since = 0;                 ///< when the allowances were last worked out
    bool m_started = false;             ///< m_since has been set
    bool m_inLine = false;              ///< the last byte written ended no line: the next bytes go on its line
    const void* m_writer = nullptr;     ///< who wrote that last byte
    uint64_t m_leftOut = 0;             ///< bytes left out since the last note
};
