/*
** cThreadKey: one key of the client library's thread services, under which
** every thread keeps its own value. The unload engine keeps each worker's
** private state there and installs, in gDestroyThreadValue, the routine that
** destroys that state when the worker ends; the client library calls the
** key's destructor (vDestroyThreadValue) on the ending thread.
**
** Users: the service object creates the key right after the client's thread
** initialisation and destroys it at close (vThreadKey).
**
** Ownership: the record and the client's key belong to the service object;
** the error object is borrowed and must outlive the record. A thread's value
** belongs to that thread's owner and is handed to the hook at thread end.
** Thread-safety: rcSetThreadKey/rcGetThreadKey act on the calling thread's
** own value and need no lock; creation and destruction run on the service
** object's thread. The hook is atomic.
*/
#pragma once
#include <atomic>

#include "qmLibs/cOciErr.h"
#include "qmLibs/ociDefs.h"
#include "qmLibs/qmBase.h"

// Destroys one thread's value.
typedef void (*tDestroyThreadValue)(void* oTls);
// The routine that destroys a thread's value when the thread ends; none at
// start. An installer keeps the routine it replaces (exchange) and puts it
// back when done.
extern std::atomic<tDestroyThreadValue> gDestroyThreadValue;

struct cThreadKey {
  cOciErr* oOciErr;   // borrowed
  OCIEnv* envhp;      // taken from oOciErr
  OCIError* errhp;    // taken from oOciErr
  OCIThreadKey* key;  // the client's key
};

// Creates the record and the key, with vDestroyThreadValue as its
// destructor. No memory: 5; a failing key: the check's result (1).
rc_t rcThreadKey(cThreadKey** oNew, cOciErr* oOciErr);
// Sets the calling thread's value (not null).
rc_t rcSetThreadKey(cThreadKey* oObj, void* pvValue);
// The calling thread's value into *pValue (null when it set none).
rc_t rcGetThreadKey(cThreadKey* oObj, void** pValue);
// The key's destructor, run by the client library on an ending thread with
// a value: hands the value to gDestroyThreadValue, or, with no routine
// installed, reports the value's address and leaves it alone.
void vDestroyThreadValue(void* oTls);
// Destroys the key (values still set are not destroyed), frees the record
// and clears *oObj; null does nothing. A failure is reported and the record
// freed all the same.
void vThreadKey(cThreadKey** oObj);

// The routine the unload engine installs in gDestroyThreadValue: its values
// are plain heap blocks (malloc), freed here. The value must be present.
void vFreeThreadValue(void* oTls);
