#pragma once
// The road by which engine code that sits below the script host (game objects and their parts) sends commands
// to a script. The script host fills it in InstallScriptHost (Script/ScriptManager.h), called once from the
// application's service table; while none is installed, commands go nowhere. Tests install a recorder.

#include "Core/Object.h"

#include <functional>
#include <string>

/// Queues `command` with its comma-separated parameter text on `script` (a script task); the sink decides
/// whether the script receives it (it must be a live script that is running).
using ScriptCommandSink =
    std::function<void(IPRunnable* script, const std::string& command, const std::string& params)>;

/// Installs the sink (an empty one removes it).
void SetScriptCommandSink(ScriptCommandSink sink);

/// Hands the command to the installed sink; does nothing without a sink or without a script.
void SendScriptCommand(IPRunnable* script, const std::string& command, const std::string& params);

/// An object's handle as scripts read it in command texts: the signed decimal of its address, full width.
std::string ObjectHandleText(const IPObject* object);
