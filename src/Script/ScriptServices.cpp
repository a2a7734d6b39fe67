/*
 * Gives every caller the same process-wide table of script services, built on its first call.
 */
#include "Script/ScriptServices.h"

ScriptServices& GetScriptServices()
{
    static ScriptServices services;
    return services;
}
