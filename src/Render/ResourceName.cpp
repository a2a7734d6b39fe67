/*
 * Accepts a resource name only if it is relative: not empty, no leading slash or backslash, no
 * drive letter, no ".." component and no NUL byte.
 */
#include "Render/ResourceName.h"

bool IsPlainResourceName(std::string_view file)
{
    if (file.empty() || file[0] == '/' || file[0] == '\\' || (file.size() >= 2 && file[1] == ':'))
        return false;
    size_t start = 0;
    // With "<=", the empty piece after a trailing separator is still checked; once start passes
    // the end, the loop stops.
    while (start <= file.size()) {
        size_t end = file.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = file.size();
        if (file.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return file.find('\0') == std::string_view::npos;
}
