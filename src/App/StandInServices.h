#pragma once
// A service table of stand-ins, for a run of the application without the game's subsystems: each entry is a task or
// object with the real class's name and task kind that does nothing, except the input stand-in, whose Start reads
// "Actions.cfg" as the input task does (and is refused when it cannot), so that the bindings are written back at
// shutdown.

#include "App/AppServices.h"

/// A fresh table of stand-ins. What its entries create lives until the last copy of the table is destroyed
/// (for the program: its end), as the tasks that the application only releases are never deleted.
AppServices MakeStandInServices();
