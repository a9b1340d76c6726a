/*
** qmCreate: how a module of ulx makes and frees its record. Every record is
** made the same way: take a reference to the process object, allocate the
** zero-filled record from the process object's counted allocator (so the
** allocation counts written to the trace at exit cover it), and when memory
** runs out print the no-memory message and return 5. Freeing gives the
** block back to the same allocator and drops the reference.
**
**   struct cThing { cSingleton* oSingleton; ...; };   // oMalloc optional
**
**   rc_t rcThing(cThing** oNew) {
**     rc_t rc = rcNewRecord(oNew);      // *oNew set, oSingleton taken
**     if (rc != kRcOk) { QM_ABEND(); return rc; }
**     ...                               // on failure: QM_ABEND, return rc;
**   }                                   // the caller frees with vThing
**   void vThing(cThing** oObj) {
**     if (oObj == nullptr || *oObj == nullptr) return;
**     ...                               // members first
**     vFreeRecord(oObj);                // block and reference, *oObj null
**   }
**
** Secondary buffers of a record come from the same allocator: rcAllocCnt
** (with the message) and vFreeCnt (cMalloc.h). A record that needs a
** library container keeps a pointer to one made in such a buffer
** (rcNewCountedObject / vFreeCountedObject).
**
** The records of the process object itself (its allocator, locks, timing
** slots, system information) are made before the process object exists and
** keep the C library's allocator; they print the no-memory message through
** rcNoMemory(nullptr).
**
** Thread-safety: every function may run on any thread. No function here
** prints an abnormal-end line: the caller reports its own.
*/
#pragma once
#include <cstddef>
#include <new>
#include <type_traits>

#include "qmLibs/cMalloc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmBase.h"

// Takes a reference to the process object into *poSingleton and a
// zero-filled block of iSize bytes from its counted allocator into
// *ppvNew. Failures leave both null and hold nothing: the process object's
// code, or no memory (the message, 5).
rc_t rcNewCounted(void** ppvNew, size_t iSize, cSingleton** poSingleton);
// Gives pvObj (null: nothing) back to the counted allocator of *poSingleton
// and drops that reference; *poSingleton is cleared.
void vFreeCounted(void* pvObj, cSingleton** poSingleton);

// A zero-filled block of iCount elements of iSize bytes from the counted
// allocator of oObj into *ppvNew. No memory, or a size beyond size_t: the
// message, 5 (*ppvNew null). Free it with vFreeCnt(oObj->oMalloc, pv).
rc_t rcAllocCnt(cSingleton* oObj, size_t iCount, size_t iSize, void** ppvNew);

// A new record of type T in *oNew with its oSingleton (and its oMalloc,
// when T has one) set; see above. Nothing is constructed or destructed: a
// record holds plain data only.
template <typename T>
rc_t rcNewRecord(T** oNew) {
  static_assert(std::is_trivially_destructible_v<T>, "a record is freed without a destructor");
  void* pv = nullptr;
  cSingleton* oSingleton = nullptr;
  rc_t rc = rcNewCounted(&pv, sizeof(T), &oSingleton);
  T* o = static_cast<T*>(pv);
  *oNew = o;
  if (rc != kRcOk) return rc;
  o->oSingleton = oSingleton;
  if constexpr (requires { o->oMalloc; }) o->oMalloc = oSingleton->oMalloc;
  return kRcOk;
}

// Frees a record made by rcNewRecord (its members must be freed already)
// and clears *oObj; a null *oObj only stays null.
template <typename T>
void vFreeRecord(T** oObj) {
  T* o = *oObj;
  *oObj = nullptr;
  if (o == nullptr) return;
  cSingleton* oSingleton = o->oSingleton;
  vFreeCounted(o, &oSingleton);
}

// A default-constructed T in a block of the counted allocator of oObj into
// *ppNew (a library container a record points at). No memory: the message,
// 5 (*ppNew null). T's default constructor must not throw.
template <typename T>
rc_t rcNewCountedObject(cSingleton* oObj, T** ppNew) {
  static_assert(std::is_nothrow_default_constructible_v<T>, "made without exceptions");
  void* pv = nullptr;
  rc_t rc = rcAllocCnt(oObj, 1, sizeof(T), &pv);
  *ppNew = rc == kRcOk ? new (pv) T() : nullptr;
  return rc;
}

// Destroys and frees an object made by rcNewCountedObject with the same
// oObj and clears *ppObj; a null *ppObj only stays null.
template <typename T>
void vFreeCountedObject(cSingleton* oObj, T** ppObj) {
  T* p = *ppObj;
  *ppObj = nullptr;
  if (p == nullptr) return;
  p->~T();
  vFreeCnt(oObj->oMalloc, p);
}
