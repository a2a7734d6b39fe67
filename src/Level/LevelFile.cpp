/*
 * Parses a level file's bytes into LevelFileData and stops at the first fault, writing one reason
 * with its byte offset into the caller's string. A Parser reads through a BoundedReader in the
 * file's fixed order: four header floats, a light count with its records skipped, the objects (a
 * name and ten pose floats each), then the splines (a name, a closed flag, a segment count and
 * twelve floats a segment). Whatever follows the splines is counted as trailing bytes.
 * ParseLevelFile clears the output before and after a failed parse so no partial data survives;
 * ReadLevelFile checks the name, loads the file within kLevelFileLimit, parses it and logs each
 * failure.
 */
#include "Level/LevelFile.h"

#include "Base/Log.h"
#include "Core/BoundedReader.h"
#include "Core/DataFile.h"

#include <cmath>
#include <cstdio>

namespace {

// The first light record takes 52 bytes (a 4-byte field and twelve 4-byte values), each later one
// 28; none are read, only skipped.
constexpr size_t kFirstLightBytes = 4 + 12 * 4;
constexpr size_t kLightBytes = 28;
// The smallest object record is 44 bytes, the name length plus ten pose floats, so the object
// count is bounded by remaining / 44 before any vector is sized.
constexpr size_t kObjectMinBytes = 4 + 10 * 4;
// The smallest spline record is 12 bytes: name length, closed flag and segment count.
constexpr size_t kSplineMinBytes = 4 + 4 + 4;
// Each segment holds twelve floats, 48 bytes.
constexpr size_t kSegmentBytes = 12 * 4;

std::string At(const char* what, size_t offset)
{
    // snprintf cuts a longer message to 159 characters and always ends the buffer with a zero.
    char text[160];
    std::snprintf(text, sizeof text, "%s at byte %zu", what, offset);
    return text;
}

// Every reading method returns false only after Fail has set the reason, so each caller just
// returns false in turn and the first fault's message is the one kept.
class Parser {
public:
    Parser(const uint8_t* data, size_t size, std::string& reason) : m_in(data, size), m_reason(reason) {}

    // Returns false so that a failure can be written as `return Fail(...)`.
    bool Fail(const std::string& what)
    {
        m_reason = what;
        return false;
    }
    /// A count that must fit what remains at `recordBytes` a record.
    bool Count(const char* what, int32_t& count, size_t recordBytes)
    {
        // The reported offset is that of the count itself, not of the records it governs; for
        // example an object count of 3 needs at least 3 * 44 = 132 bytes left after it.
        const size_t at = m_in.Position();
        if (!m_in.Int(count))
            return Fail(At((std::string(what) + " missing").c_str(), at));
        if (!m_in.Fits(count, recordBytes))
            return Fail(At((std::string(what) + " " + std::to_string(count) + " does not fit the " +
                            std::to_string(m_in.Remaining()) + " bytes left").c_str(),
                           at));
        return true;
    }
    bool String(const char* what, std::string& text)
    {
        int32_t length = 0;
        // A string length is a count of 1-byte records, so Fits bounds it by the bytes that remain
        // before Take is called.
        if (!Count(what, length, 1))
            return false;
        // The full stored length is taken from the input even when a zero ends the text early.
        const uint8_t* bytes = m_in.Take(size_t(length));
        size_t n = 0;
        // For example, a length of 8 over the bytes "crate" and three zeros gives "crate" (n = 5)
        // while all 8 bytes are consumed.
        while (n < size_t(length) && bytes[n] != 0)
            ++n; // the text stops at a zero byte
        text.assign(reinterpret_cast<const char*>(bytes), n);
        return true;
    }
    /// `what` and `name` make the message only on failure: built for every record, a long name would be copied
    /// once per segment of its spline.
    bool Coordinates(const char* what, const std::string& name, float* values, int count)
    {
        // A short read is reported at the record's start; a bad value at its own offset, so the
        // third float (i = 2) of a record starting at byte 100 is reported at byte 108.
        const size_t at = m_in.Position();
        for (int i = 0; i < count; ++i) {
            if (!m_in.Float(values[i]))
                return Fail(At((Label(what, name) + " is short").c_str(), at));
            // isfinite turns away NaN and infinities, which would otherwise pass the magnitude
            // test since any comparison with NaN is false.
            if (!std::isfinite(values[i]) || std::fabs(values[i]) > kLevelCoordinateLimit)
                return Fail(At((Label(what, name) + " holds " + std::to_string(values[i])).c_str(),
                               at + size_t(i) * 4));
        }
        return true;
    }
    static std::string Label(const char* what, const std::string& name)
    {
        return std::string(what) + " \"" + Excerpt(name) + "\"";
    }

    bool Parse(LevelFileData& level)
    {
        // The four header floats are read and stored without any range check.
        for (float& f : level.header)
            if (!m_in.Float(f))
                return Fail(At("header is short", m_in.Position()));
        const size_t lightAt = m_in.Position();
        if (!m_in.Int(level.lightCount))
            return Fail(At("light count missing", lightAt));
        // A count of 0 or below means no light bytes follow; only a count of 1 or more reads the
        // larger first record.
        if (level.lightCount >= 1) {
            // The first record is skipped before the rest are checked; a count of 3 needs 52 + 2 *
            // 28 = 108 bytes. Once Fits has passed, the following Skip cannot run short, so its
            // result is not tested.
            if (!m_in.Skip(kFirstLightBytes) || !m_in.Fits(level.lightCount - 1, kLightBytes))
                return Fail(At(("light count " + std::to_string(level.lightCount) + " does not fit").c_str(), lightAt));
            m_in.Skip(size_t(level.lightCount - 1) * kLightBytes);
        }

        int32_t objects = 0;
        if (!Count("object count", objects, kObjectMinBytes))
            return false;
        level.objects.resize(size_t(objects));
        for (auto& o : level.objects) {
            if (!String("object name length", o.name))
                return false;
            float pose[10];
            if (!Coordinates("pose of", o.name, pose, 10))
                return false;
            // Pose layout: three position floats, four rotation floats in the order the Quaternion
            // is built, three scale floats.
            o.position = {pose[0], pose[1], pose[2]};
            o.rotation = {pose[3], pose[4], pose[5], pose[6]};
            o.scale = {pose[7], pose[8], pose[9]};
        }

        int32_t splines = 0;
        if (!Count("spline count", splines, kSplineMinBytes))
            return false;
        level.splines.resize(size_t(splines));
        for (auto& s : level.splines) {
            if (!String("spline name length", s.name))
                return false;
            int32_t closed = 0, segments = 0;
            if (!m_in.Int(closed))
                return Fail(At((Label("spline", s.name) + " is short").c_str(), m_in.Position()));
            const size_t countAt = m_in.Position();
            if (!m_in.Int(segments))
                return Fail(At((Label("spline", s.name) + " is short").c_str(), countAt));
            // Any nonzero stored value marks the spline closed.
            s.closed = closed != 0;
            // A zero or negative segment count leaves the spline with no segments instead of
            // failing, and Fits is applied only to positive counts.
            if (segments <= 0)
                continue; // no segments
            if (!m_in.Fits(segments, kSegmentBytes))
                return Fail(At(("segment count " + std::to_string(segments) + " of " + Label("spline", s.name) +
                                " does not fit the " + std::to_string(m_in.Remaining()) + " bytes left")
                                   .c_str(),
                               countAt));
            s.segments.resize(size_t(segments));
            for (auto& g : s.segments) {
                float f[12];
                if (!Coordinates("segment of", s.name, f, 12))
                    return false;
                // Each segment stores both end points first, then the two control points.
                g.p0 = {f[0], f[1], f[2]};
                g.p3 = {f[3], f[4], f[5]};
                g.c1 = {f[6], f[7], f[8]};
                g.c2 = {f[9], f[10], f[11]};
            }
        }
        // Trailing bytes are not a failure; ReadLevelFile only logs them.
        level.trailingBytes = m_in.Remaining();
        return true;
    }

private:
    BoundedReader m_in;
    std::string& m_reason;
};

} // namespace

bool ParseLevelFile(const uint8_t* data, size_t size, LevelFileData& level, std::string& reason)
{
    // Cleared on entry and again on failure, so a failed parse never leaves records of the damaged
    // file behind.
    level = LevelFileData();
    if (Parser(data, size, reason).Parse(level))
        return true;
    level = LevelFileData();
    return false;
}

bool IsLevelName(const std::string& name)
{
    // Refuses the empty name, any slash, backslash or colon, an embedded NUL and the names "." and
    // "..", so the path LevelFilePath builds stays a single file name inside Data\Levels.
    return !name.empty() && name.find_first_of("/\\:") == std::string::npos && name.find('\0') == std::string::npos &&
           name != "." && name != "..";
}

// Joined with backslashes; the name is not checked here, so callers go through IsLevelName first
// as ReadLevelFile does.
std::string LevelFilePath(const std::string& name) { return "Data\\Levels\\" + name + ".lvl"; }

bool ReadLevelFile(const std::string& name, LevelFileData& level)
{
    // Cleared first so that a refused name or a missing file also leaves `level` empty.
    level = LevelFileData();
    if (!IsLevelName(name)) {
        LogError("Level: \"%s\" is not a level name", Excerpt(name).c_str());
        return false;
    }
    const std::string path = LevelFilePath(name);
    // Loaded through the game's data files with kLevelFileLimit as the size bound.
    DataFile file(path, kLevelFileLimit);
    if (Failed(file.Load())) {
        LogError("Level: cannot open %s", Excerpt(path).c_str());
        return false;
    }
    std::string reason;
    if (!ParseLevelFile(file.GetData(), size_t(file.GetLength()), level, reason)) {
        LogError("Level: %s is damaged: %s", path.c_str(), reason.c_str());
        return false;
    }
    // Trailing bytes are logged yet the read still succeeds.
    if (level.trailingBytes)
        LogError("Level: %s has %zu bytes after its splines, ignored", path.c_str(), level.trailingBytes);
    return true;
}
