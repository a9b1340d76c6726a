/*
** The thread key over the client library's thread services (see
** cThreadKey.h).
*/
#include "qmLibs/cThreadKey.h"

#include <cinttypes>
#include <cstdlib>

#include "qmLibs/cSingleton.h"
#include "qmLibs/qmOciCommon.h"

std::atomic<tDestroyThreadValue> gDestroyThreadValue{nullptr};

namespace {

rc_t rcThreadKeyInit(cThreadKey* oObj) {
  rc_t rc = QM_CHECK_OCI(oObj->oOciErr, nullptr,
                         gOci.OCIThreadKeyInit(oObj->envhp, oObj->errhp, &oObj->key,
                                               vDestroyThreadValue));
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcThreadKeyGet(cThreadKey* oObj, void** pValue) {
  rc_t rc = QM_CHECK_OCI(oObj->oOciErr, nullptr,
                         gOci.OCIThreadKeyGet(oObj->envhp, oObj->errhp, oObj->key, pValue));
  if (rc != 0) QM_ABEND();
  return rc;
}

void vPrint(cThreadKey* oObj, const char* szText) {
  iPrintSafeConsole(oObj->oOciErr->oSingleton, "%s %s\n", "Error -", szText);
}

}  // namespace

rc_t rcThreadKey(cThreadKey** oNew, cOciErr* oOciErr) {
  assert(oNew != nullptr && "oNew");
  assert(oOciErr != nullptr && "oOciErr");
  *oNew = nullptr;
  cThreadKey* o = static_cast<cThreadKey*>(calloc(1, sizeof(cThreadKey)));
  if (o == nullptr) {
    rcNoMemory(nullptr);
    QM_ABEND();
    return kRcNoMemory;
  }
  o->oOciErr = oOciErr;
  o->envhp = oOciErr->envhp;
  o->errhp = oOciErr->errhp;
  rc_t rc = rcThreadKeyInit(o);
  if (rc != 0) {
    vPrint(o, "スレッドキーの構築に失敗しました。");
    free(o);
    QM_ABEND();
    return rc;
  }
  *oNew = o;
  return kRcOk;
}

rc_t rcSetThreadKey(cThreadKey* oObj, void* pvValue) {
  assert(oObj != nullptr && "oObj");
  assert(pvValue != nullptr && "value");
  rc_t rc = rcThreadKeySet(oObj->oOciErr, oObj->key, pvValue);
  if (rc != 0) {
    vPrint(oObj, "スレッドキーへ値を設定するのに失敗しました。");
    QM_ABEND();
  }
  return rc;
}

rc_t rcGetThreadKey(cThreadKey* oObj, void** pValue) {
  assert(pValue != nullptr && "pValue");
  assert(oObj != nullptr && oObj->key != nullptr && "oObj->key");
  rc_t rc = rcThreadKeyGet(oObj, pValue);
  if (rc != 0) {
    vPrint(oObj, "スレッドキーから値を取得するのに失敗しました。");
    QM_ABEND();
  }
  return rc;
}

void vDestroyThreadValue(void* oTls) {
  tDestroyThreadValue fnDestroy = gDestroyThreadValue.load();
  if (fnDestroy != nullptr) {
    assert(oTls != nullptr && "oTls");
    fnDestroy(oTls);
    return;
  }
  // No owner to hand it to: the value stays as it is, and the user learns
  // which one it was.
  cSingleton* oObj = nullptr;
  if (rcSingleton(&oObj) != kRcOk) return;
  iPrintSafeConsole(oObj, "%s TLS オブジェクトを解体できません。ADDR:0x%016" PRIXPTR " (%s-%d)\n",
                    "Error -", reinterpret_cast<uintptr_t>(oTls), __FILE__, __LINE__);
  vSingleton(&oObj);
}

void vThreadKey(cThreadKey** oObj) {
  assert(oObj != nullptr && "oObj");
  cThreadKey* o = *oObj;
  if (o == nullptr) return;
  if (o->key != nullptr &&
      QM_CHECK_OCI(o->oOciErr, nullptr,
                   gOci.OCIThreadKeyDestroy(o->envhp, o->errhp, &o->key)) != 0)
    QM_ABEND();
  free(o);
  *oObj = nullptr;
}

void vFreeThreadValue(void* oTls) {
  assert(oTls != nullptr && "oTls");
  free(oTls);
}
