/*
** pfEnv: the one place that reads the process environment. An empty value
** counts as unset: on the system the programs' scripts come from a variable
** cannot be set to nothing, so users clear a setting by emptying it.
** Used by qmLibs' settings reader (qmLibs/qmSettings.h) and by nsCompo.
**
** Thread-safety: reading is safe from any thread as long as no thread
** changes the environment at the same time (the programs never do; tests
** change it between cases only).
*/
#pragma once

namespace pf {

// The value of the environment variable szName, or null when it is unset
// or empty. The text belongs to the environment: copy it to keep it past
// a change of the variable.
const char* szGetEnv(const char* szName);

}  // namespace pf
