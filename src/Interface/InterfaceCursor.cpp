/*
 * Keeps the installed reader in one file-local pointer and zeroes both outputs before calling it,
 * so a reader that writes nothing also leaves (0, 0).
 */
#include "Interface/InterfaceCursor.h"

namespace {

InterfaceCursorReader g_reader = nullptr;

} // namespace

void SetInterfaceCursorReader(InterfaceCursorReader reader)
{
    g_reader = reader;
}

void ReadInterfaceCursor(int32_t& x, int32_t& y)
{
    x = 0;
    y = 0;
    if (g_reader)
        g_reader(x, y);
}
