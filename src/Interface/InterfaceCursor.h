#pragma once
// Where the pointer is, as the interface screens read it when one opens. The application fills the hook from the
// input task, so the interface depends on no particular source of input.

#include <cstdint>

/// Stores the pointer's position in screen pixels into x and y.
using InterfaceCursorReader = void (*)(int32_t& x, int32_t& y);

/// Installs the reader; null removes it.
void SetInterfaceCursorReader(InterfaceCursorReader reader);

/// The pointer's position through the installed reader; (0, 0) while none is installed.
void ReadInterfaceCursor(int32_t& x, int32_t& y);
