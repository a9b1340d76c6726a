/*
** The test that tells inline key=value definitions from the name of a
** definition file. It belongs to the query options of the unload engine
** (FILEBIND) and lives here, beside the key-value reader (cKeyValuePair)
** that asks it, until the unload engine has a library of its own.
**
** Thread-safety: pure function. Precondition: szText is terminated.
*/
#pragma once

// True when szText holds a colon and, somewhere after that colon, an equals
// sign (":name='x'" is inline, "binds.txt" is a file name); never fails.
bool bIsInlineKeyValueText(const char* szText);
