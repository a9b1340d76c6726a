/*
** cMutexes: a named set of two mutexes of the client library's thread
** services, created with the service object right after the client's thread
** initialisation and destroyed at its close. No operation acquires them;
** they exist from service creation to service close.
**
** Ownership: the record, its vector of slots and the client's mutexes belong
** to the service object; the error object is borrowed and must outlive the
** record. Thread-safety: creation and destruction run on one thread.
*/
#pragma once
#include "qmLibs/cOciErr.h"
#include "qmLibs/ociDefs.h"
#include "qmLibs/qmBase.h"

struct cVector;

enum {
  kMutexNameSize = 88,  // name of the set, terminator included
  kMutexSlotSize = 16,  // bytes of one slot (the client's mutex pointer first)
  kNumMutexes = 2,      // slots of the set
};

struct cMutexes {
  cOciErr* oOciErr;               // borrowed
  OCIEnv* envhp;                  // taken from oOciErr
  OCIError* errhp;                // taken from oOciErr
  char szName[kMutexNameSize];    // "cOciSvc" once every mutex was created
  cVector* oMutexes;              // kNumMutexes slots of kMutexSlotSize bytes
};

// Creates the set and its mutexes in slot order. No memory: 5; a failing
// mutex stops the creation, the mutexes made so far are destroyed again and
// the check's result (1) is returned. *oNew is set only on success.
rc_t rcMutexes(cMutexes** oNew, cOciErr* oOciErr);
// Destroys one mutex of the set (the client clears *mutex).
rc_t rcMutexDestroy(cMutexes* oObj, OCIThreadMutex** mutex);
// Destroys the mutexes in slot order, stopping at the first failure, then
// frees the vector and the record and clears *oObj; null does nothing.
void vMutexes(cMutexes** oObj);
