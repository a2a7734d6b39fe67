#pragma once
// While it lives, scripts whose bodies end keep their states, so that a test can read what they left in their
// globals; the game lets them go at once.

#include "Script/LuaScript.h"

class KeptEndedScriptStates {
public:
    KeptEndedScriptStates() { CPLuaScript::SetKeepEndedStates(true); }
    ~KeptEndedScriptStates() { CPLuaScript::SetKeepEndedStates(false); }
    KeptEndedScriptStates(const KeptEndedScriptStates&) = delete;
    KeptEndedScriptStates& operator=(const KeptEndedScriptStates&) = delete;
};
