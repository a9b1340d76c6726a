// The thread key and the mutexes over the client library's thread services:
// per-thread values across several threads, the destructor hook at thread
// end (installed, absent, freeing), the failure reports of every step, and
// mutex sets made and destroyed by several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ocibindTest.h"
#include "qmLibs/cMutexes.h"
#include "qmLibs/cThreadKey.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmOciCommon.h"

namespace cThreadKeyTest {

using ocibind::NoLines;
using ocibind::SetFaults;

constexpr int kThreads = 8;

std::string Abend(const std::string& sFunc, const std::string& sFile) {
  return "関数 " + sFunc + "() が異常終了しました。(" + sFile + "-N)\n";
}

// Values handed to the test's destroy routine, by any thread.
std::mutex gSeenMutex;
std::multiset<uintptr_t> gSeen;
void vRecordValue(void* oTls) {
  std::lock_guard<std::mutex> lk(gSeenMutex);
  gSeen.insert(reinterpret_cast<uintptr_t>(oTls));
}

class ThreadKeyTest : public ocibind::BoundTest {
 protected:
  void SetUp() override {
    ocibind::BoundTest::SetUp();
    ASSERT_EQ(rcThreadInit(m_oErr), 0);
    m_fnOld = gDestroyThreadValue.exchange(nullptr);
    std::lock_guard<std::mutex> lk(gSeenMutex);
    gSeen.clear();
  }
  void TearDown() override {
    gDestroyThreadValue.store(m_fnOld);
    vThreadKey(&m_oKey);
    ocibind::BoundTest::TearDown();
  }
  tDestroyThreadValue m_fnOld = nullptr;
  cThreadKey* m_oKey = nullptr;
};

TEST_F(ThreadKeyTest, EveryThreadKeepsItsOwnValue) {
  ASSERT_EQ(rcThreadKey(&m_oKey, m_oErr), kRcOk);
  ASSERT_NE(m_oKey->key, nullptr);
  EXPECT_EQ(m_oKey->oOciErr, m_oErr);
  EXPECT_EQ(m_oKey->envhp, m_envhp);
  EXPECT_EQ(m_oKey->errhp, m_oErr->errhp);
  gDestroyThreadValue.store(vRecordValue);

  static int aiValues[kThreads];
  std::atomic<int> iGood{0};
  std::atomic<bool> bGo{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; i++) {
    threads.emplace_back([&, i] {
      void* pv = reinterpret_cast<void*>(0x1);
      // Nothing set yet on this thread.
      if (rcGetThreadKey(m_oKey, &pv) != 0 || pv != nullptr) return;
      if (rcSetThreadKey(m_oKey, &aiValues[i]) != 0) return;
      while (!bGo.load()) std::this_thread::yield();  // all threads hold a value at once
      for (int n = 0; n < 100; n++) {
        if (rcGetThreadKey(m_oKey, &pv) != 0 || pv != &aiValues[i]) return;
      }
      iGood++;
    });
  }
  bGo.store(true);
  for (auto& t : threads) t.join();
  EXPECT_EQ(iGood.load(), kThreads);
  // Each value was handed to the routine once, when its thread ended.
  std::lock_guard<std::mutex> lk(gSeenMutex);
  std::multiset<uintptr_t> want;
  for (int i = 0; i < kThreads; i++) want.insert(reinterpret_cast<uintptr_t>(&aiValues[i]));
  EXPECT_EQ(gSeen, want);
}

TEST_F(ThreadKeyTest, ThreadWithoutValueCallsNoDestructor) {
  ASSERT_EQ(rcThreadKey(&m_oKey, m_oErr), kRcOk);
  gDestroyThreadValue.store(vRecordValue);
  std::thread([&] {
    void* pv = nullptr;
    EXPECT_EQ(rcGetThreadKey(m_oKey, &pv), 0);
    EXPECT_EQ(pv, nullptr);
  }).join();
  std::lock_guard<std::mutex> lk(gSeenMutex);
  EXPECT_TRUE(gSeen.empty());
}

TEST_F(ThreadKeyTest, UnloadEngineRoutineFreesHeapValues) {
  ASSERT_EQ(rcThreadKey(&m_oKey, m_oErr), kRcOk);
  gDestroyThreadValue.store(vFreeThreadValue);
  // Under the leak checker a value that is not freed fails the run.
  std::vector<std::thread> threads;
  std::atomic<int> iSet{0};
  for (int i = 0; i < kThreads; i++) {
    threads.emplace_back([&] {
      void* pv = malloc(64);
      if (pv != nullptr && rcSetThreadKey(m_oKey, pv) == 0) iSet++;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(iSet.load(), kThreads);
}

TEST_F(ThreadKeyTest, NoRoutineReportsTheValueAndLeavesItAlone) {
  ASSERT_EQ(rcThreadKey(&m_oKey, m_oErr), kRcOk);
  ASSERT_EQ(gDestroyThreadValue.load(), nullptr);
  char* szValue = static_cast<char*>(malloc(16));
  ASSERT_NE(szValue, nullptr);
  snprintf(szValue, 16, "%s", "still here");
  std::string sText;
  {
    qmtest::tCaptureStream out(gOut);
    std::thread([&] { EXPECT_EQ(rcSetThreadKey(m_oKey, szValue), 0); }).join();
    sText = out.sText();
  }
  char szAddr[40];
  snprintf(szAddr, sizeof szAddr, "0x%016" PRIXPTR, reinterpret_cast<uintptr_t>(szValue));
  EXPECT_EQ(NoLines(sText), std::string("Error - TLS オブジェクトを解体できません。ADDR:") + szAddr +
                                " (qmLibs/cThreadKey.cpp-N)\n");
  EXPECT_STREQ(szValue, "still here");
  free(szValue);
}

TEST_F(ThreadKeyTest, FailureReports) {
  {
    SetFaults("call=OCIThreadKeyInit,ora=1031");
    cThreadKey* oKey = reinterpret_cast<cThreadKey*>(0x1);
    qmtest::tCaptureStream out(gOut);
    EXPECT_EQ(rcThreadKey(&oKey, m_oErr), 1);
    EXPECT_EQ(oKey, nullptr);
    EXPECT_EQ(NoLines(out.sText()), "\nORA-01031: insufficient privileges\n" +
                                       Abend("rcThreadKeyInit", "qmLibs/cThreadKey.cpp") +
                                       "Error - スレッドキーの構築に失敗しました。\n" +
                                       Abend("rcThreadKey", "qmLibs/cThreadKey.cpp"));
  }
  SetFaults("");
  ASSERT_EQ(rcThreadKey(&m_oKey, m_oErr), kRcOk);
  int iValue = 0;
  {
    SetFaults("call=OCIThreadKeySet,ora=1031");
    qmtest::tCaptureStream out(gOut);
    EXPECT_EQ(rcSetThreadKey(m_oKey, &iValue), 1);
    EXPECT_EQ(NoLines(out.sText()), "\nORA-01031: insufficient privileges\n" +
                                       Abend("rcThreadKeySet", "qmLibs/qmOciCommon.cpp") +
                                       "Error - スレッドキーへ値を設定するのに失敗しました。\n" +
                                       Abend("rcSetThreadKey", "qmLibs/cThreadKey.cpp"));
  }
  {
    SetFaults("call=OCIThreadKeyGet,ora=1031");
    void* pv = nullptr;
    qmtest::tCaptureStream out(gOut);
    EXPECT_EQ(rcGetThreadKey(m_oKey, &pv), 1);
    EXPECT_EQ(NoLines(out.sText()), "\nORA-01031: insufficient privileges\n" +
                                       Abend("rcThreadKeyGet", "qmLibs/cThreadKey.cpp") +
                                       "Error - スレッドキーから値を取得するのに失敗しました。\n" +
                                       Abend("rcGetThreadKey", "qmLibs/cThreadKey.cpp"));
  }
  {
    // A failing destroy is reported, and the record goes all the same.
    SetFaults("call=OCIThreadKeyDestroy,ora=1031");
    OCIThreadKey* key = m_oKey->key;
    qmtest::tCaptureStream out(gOut);
    vThreadKey(&m_oKey);
    EXPECT_EQ(m_oKey, nullptr);
    EXPECT_EQ(NoLines(out.sText()), "\nORA-01031: insufficient privileges\n" +
                                       Abend("vThreadKey", "qmLibs/cThreadKey.cpp"));
    // The key is still alive in the client.
    SetFaults("");
    EXPECT_EQ(gOci.OCIThreadKeyDestroy(m_envhp, m_oErr->errhp, &key), OCI_SUCCESS);
  }
}

class MutexesTest : public ocibind::BoundTest {
 protected:
  void SetUp() override {
    ocibind::BoundTest::SetUp();
    ASSERT_EQ(rcThreadInit(m_oErr), 0);
  }
};

TEST_F(MutexesTest, SetOfTwoNamedAfterTheService) {
  cMutexes* oSet = nullptr;
  ASSERT_EQ(rcMutexes(&oSet, m_oErr), kRcOk);
  EXPECT_STREQ(oSet->szName, "cOciSvc");
  ASSERT_EQ(iNumRowsVector(oSet->oMutexes), 2u);
  OCIThreadMutex* a = *static_cast<OCIThreadMutex**>(lpGetRowVector(oSet->oMutexes, 0));
  OCIThreadMutex* b = *static_cast<OCIThreadMutex**>(lpGetRowVector(oSet->oMutexes, 1));
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_NE(a, b);
  qmtest::tCaptureStream out(gOut);
  vMutexes(&oSet);
  EXPECT_EQ(oSet, nullptr);
  vMutexes(&oSet);
  EXPECT_EQ(out.sText(), "");
}

TEST_F(MutexesTest, CreationStopsAtAFailingMutex) {
  // The second mutex fails; every destroy call answers with information, so
  // each one shows as a warning line and can be counted.
  SetFaults(
      "call=OCIThreadMutexInit,nth=2,ora=1031;"
      "call=OCIThreadMutexDestroy,count=0,status=1,ora=24347");
  cMutexes* oSet = reinterpret_cast<cMutexes*>(0x1);
  qmtest::tCaptureStream out(gOut);
  EXPECT_EQ(rcMutexes(&oSet, m_oErr), 1);
  EXPECT_EQ(oSet, nullptr);
  // The first mutex is destroyed again (one destroy call), then the record goes.
  EXPECT_EQ(NoLines(out.sText()),
            "\nORA-01031: insufficient privileges\n" +
                Abend("rcThreadMutexInit", "qmLibs/qmOciCommon.cpp") +
                "Error - ミューテックスの構築に失敗しました。\n" +
                Abend("rcMutexInit", "qmLibs/cMutexes.cpp") +
                Abend("rcSimpleForEachVector", "qmLibs/cVector.cpp") +
                "\nWarning - OCI_SUCCESS_WITH_INFO: ORA-24347: Warning of a NULL column in an "
                "aggregate function\n" +
                Abend("rcMutexes", "qmLibs/cMutexes.cpp"));
}

TEST_F(MutexesTest, DestructionStopsAtTheFirstFailure) {
  cMutexes* oSet = nullptr;
  ASSERT_EQ(rcMutexes(&oSet, m_oErr), kRcOk);
  OCIThreadMutex* first = *static_cast<OCIThreadMutex**>(lpGetRowVector(oSet->oMutexes, 0));
  OCIThreadMutex* second = *static_cast<OCIThreadMutex**>(lpGetRowVector(oSet->oMutexes, 1));
  SetFaults("call=OCIThreadMutexDestroy,nth=1,ora=1031");
  qmtest::tCaptureStream out(gOut);
  vMutexes(&oSet);
  EXPECT_EQ(oSet, nullptr);
  EXPECT_EQ(NoLines(out.sText()), "\nORA-01031: insufficient privileges\n" +
                                     Abend("rcThreadMutexDestroy", "qmLibs/qmOciCommon.cpp") +
                                     "Error - ミューテックスの解体に失敗しました。\n" +
                                     Abend("rcMutexDestroy", "qmLibs/cMutexes.cpp"));
  // The second mutex was left alone: both are still alive in the client.
  SetFaults("");
  EXPECT_EQ(gOci.OCIThreadMutexDestroy(m_envhp, m_oErr->errhp, &second), OCI_SUCCESS);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(gOci.OCIThreadMutexDestroy(m_envhp, m_oErr->errhp, &first), OCI_SUCCESS);
}

TEST_F(MutexesTest, SeveralThreadsMakeAndDestroySets) {
  std::atomic<int> iGood{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; i++) {
    threads.emplace_back([&] {
      OCIEnv* envhp = nullptr;
      cOciErr* oErr = nullptr;
      if (rcCreateEnv(&envhp, &oErr, OCI_THREADED | OCI_OBJECT) != 0) return;
      bool bOk = rcThreadInit(oErr) == 0;
      for (int n = 0; bOk && n < 50; n++) {
        cMutexes* oSet = nullptr;
        bOk = rcMutexes(&oSet, oErr) == kRcOk && iNumRowsVector(oSet->oMutexes) == 2;
        vMutexes(&oSet);
        bOk = bOk && oSet == nullptr;
      }
      vHandleFree(&envhp, &oErr);
      if (bOk) iGood++;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(iGood.load(), kThreads);
}

}  // namespace cThreadKeyTest
