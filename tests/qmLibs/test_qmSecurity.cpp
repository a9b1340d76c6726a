// Process security: the token trace, PROTECT_FROM names (unknown: 8, too
// long: 26), the dumpable attribute cleared for the debugger-style rights,
// and the access lists as they are in force.
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/pfSystem.h"
#include "platform/pfSecurity.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmSecurity.h"
#include "qmTestKit.h"

namespace qmSecurityTest {

// Checks the text and return codes of the token trace and the process-permission call. Two outputs
// are watched: trace lines reach the shared string gTrace through the debug sink, and tests search
// it by substring; error messages go to gOut and are read through a capture object. The fixture
// creates a singleton, empties the string and installs the sink before each of its tests. The
// plain tests cover mask text and right names, which need no singleton. Calls expected to clear
// the dumpable attribute run in a child process, which reports back by its exit status.
std::string gTrace;
// Appends, because a test looks for several lines of one trace; a test that wants only the next
// call's output must clear gTrace first.
void vSink(const char* szText) { gTrace += szText; }

class Security : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(rcSingleton(&o_), kRcOk);
    // Cleared after the singleton exists and before the sink is set, so a test starts with no text
    // left from the previous one.
    gTrace.clear();
    pf::vSetDebugSink(vSink);
  }
  void TearDown() override {
    // The sink goes first, so nothing written while the singleton is released lands in gTrace.
    pf::vSetDebugSink(nullptr);
    vSingleton(&o_);
  }
  static bool Has(const std::string& s, const std::string& part) {
    return s.find(part) != std::string::npos;
  }
  cSingleton* o_ = nullptr;
};

std::string Host() {
  char sz[256];
  pf::vHostName(sz, sizeof(sz));
  return sz;
}
// Falls back to the same "<ERROR>" text that the trace is expected to print for an id without an
// account, so expected lines also match on a machine where the effective user has no name.
std::string User(uid_t u) {
  char sz[256];
  return pf::bUserName(u, sz, sizeof(sz)) ? sz : "<ERROR>";
}

// The text has a fixed order and length; only the case changes. In the second mask, ~0x21 drops
// 0x20 and 0x1, so VW and TM turn to vw and tm, while 0x1000000 raises AS. In the third,
// 0xE0000000 holds the top three bits, giving GR, GW and GX but leaving ga low.
TEST(AccessMaskText, UpperCaseForSetBits) {
  char sz[128];
  EXPECT_STREQ(szAccessMaskText(0, sz, sizeof(sz)),
               "gr,gw,gx,ga,ma,as,sy,wo,wd,rc,de-ql,sr,qi,si,sq,cp,dh,vw,vr,vo,ss,ct,tm");
  EXPECT_STREQ(szAccessMaskText((0x1FFFFF & ~0x21u) | 0x1000000, sz, sizeof(sz)),
               "gr,gw,gx,ga,ma,AS,SY,WO,WD,RC,DE-QL,SR,QI,SI,SQ,CP,DH,vw,VR,VO,SS,CT,tm");
  EXPECT_STREQ(szAccessMaskText(0xE0000000u, sz, sizeof(sz)),
               "GR,GW,GX,ga,ma,as,sy,wo,wd,rc,de-ql,sr,qi,si,sq,cp,dh,vw,vr,vo,ss,ct,tm");
}

TEST(RightNames, EachNameClearsItsBits) {
  struct {
    const char* szName;
    uint32_t iMask;
  } rights[] = {
      {"PROCESS_ALL_ACCESS", 0x1FFFFF}, {"PROCESS_TERMINATE", 0x1},
      {"PROCESS_CREATE_THREAD", 0x2},   {"PROCESS_SET_SESSIONID", 0x4},
      {"PROCESS_VM_OPERATION", 0x8},    {"PROCESS_VM_READ", 0x10},
      {"PROCESS_VM_WRITE", 0x20},       {"PROCESS_DUP_HANDLE", 0x40},
      {"PROCESS_CREATE_PROCESS", 0x80}, {"PROCESS_SET_QUOTA", 0x100},
      {"PROCESS_SET_INFORMATION", 0x200}, {"PROCESS_QUERY_INFORMATION", 0x400},
      {"PROCESS_SUSPEND_RESUME", 0x800}, {"PROCESS_QUERY_LIMITED_INFORMATION", 0x1000},
      {"SYNCHRONIZE", 0x100000},
  };
  for (const auto& r : rights) {
    // Starts from the full mask for each name, so one name's cleared bits can't hide an error in
    // the next. PROCESS_VM_WRITE must leave 0x1FFFFF & ~0x20 = 0x1FFFDF, and PROCESS_ALL_ACCESS
    // must leave 0.
    uint32_t iMask = 0x1FFFFF;
    EXPECT_EQ(rcOnRepeatAction(&iMask, r.szName), kRcOk) << r.szName;
    EXPECT_EQ(iMask, 0x1FFFFFu & ~r.iMask) << r.szName;
  }
}

TEST(RightNames, LowerCaseIsNotFound) {
  qmtest::tCaptureStream cap(gOut);
  uint32_t iMask = 0x1FFFFF;
  EXPECT_EQ(rcOnRepeatAction(&iMask, "process_terminate"), kRcOutOfRange);
  // A refused name must leave the caller's mask as it was, not partly cleared.
  EXPECT_EQ(iMask, 0x1FFFFFu);
  EXPECT_NE(cap.sText().find("Not found privilege [process_terminate].\n"), std::string::npos);
}

TEST_F(Security, TokenTraceNamesUserGroupsCapabilitiesAndDefaults) {
  ASSERT_EQ(rcProcessTokenToTrace(o_), kRcOk);
  uid_t uid = geteuid();
  std::string who = Host() + "\\" + User(uid) + " (uid=" + std::to_string(uid) + ")";
  EXPECT_TRUE(Has(gTrace, "[Token] User * " + who + " Ty.:User.\n")) << gTrace;
  EXPECT_TRUE(Has(gTrace, "[Token] Real user - ")) << gTrace;
  EXPECT_TRUE(Has(gTrace, "[Token] Number of the Groups is ")) << gTrace;
  EXPECT_TRUE(Has(gTrace, "[Token] Groups * ")) << gTrace;
  EXPECT_TRUE(Has(gTrace, " (gid=" + std::to_string(getegid()) + ") Ty.:Group.\n")) << gTrace;
  EXPECT_TRUE(Has(gTrace, "[Token] Number of the Privileges is ")) << gTrace;
  // The owner is an account, not a logon session.
  EXPECT_TRUE(Has(gTrace, "[Token] Owner * " + who + " Ty.:User.\n")) << gTrace;
  EXPECT_TRUE(Has(gTrace, "[Token] Primary Group * ")) << gTrace;
  EXPECT_TRUE(Has(gTrace, "[Token] Type is Primary.\n")) << gTrace;
  // The default access list follows the file-creation mask.
  mode_t m = umask(022);
  // umask can only be read by setting it, so the old value is put back at once. Its bits take
  // rights away: with m = 022, neither 0400 nor 0200 is set, and entry 0 must begin with GR,GW.
  umask(m);
  EXPECT_TRUE(Has(gTrace, std::string("[Token] DACL-ACE[0] Type:00 Flags:00 Mask:") +
                              ((m & 0400) ? "gr" : "GR") + "," + ((m & 0200) ? "gw" : "GW")))
      << gTrace;
  EXPECT_TRUE(Has(gTrace, "[Token] DACL-ACE[2] Type:00 Flags:00 Mask:")) << gTrace;
  EXPECT_TRUE(Has(gTrace, " \\Everyone (other).\n")) << gTrace;
}

TEST_F(Security, PrivilegeLinesFollowTheCapabilitySets) {
  pf::tProcessCaps caps;
  ASSERT_TRUE(pf::bGetProcessCaps(&caps));
  ASSERT_EQ(rcProcessTokenToTrace(o_), kRcOk);
  // One privilege line is counted per permitted capability, so the expected number is the count of
  // set bits: a permitted set of 0x5 would give 2, and an empty set 0.
  int n = __builtin_popcountll(caps.iPermitted);
  EXPECT_TRUE(Has(gTrace, "[Token] Number of the Privileges is " + std::to_string(n) + ".\n"))
      << gTrace;
  // Capability 19 is CAP_SYS_PTRACE on Linux. It is passed in directly, so the wording is checked
  // even when the test runs without that capability.
  tCapAndAttributes cap{19, 0x2};
  gTrace.clear();
  ASSERT_EQ(rcPrintLuidTrace(o_, &cap), kRcOk);
  EXPECT_TRUE(Has(gTrace, "[Token] Privileges * - CAP_SYS_PTRACE Debug and trace any process \n"))
      << gTrace;
}

// With the logon bits in the attributes, both names stay blank although uid 0 normally has an
// account, which shows that no lookup took place. The second call has attributes 0, so the lookup
// runs, fails, and puts <ERROR> in both places while still returning kRcOk.
TEST_F(Security, LogonSessionBitsSkipTheLookup) {
  tSid sid{kSidUser, 0};
  ASSERT_EQ(rcPrintSidTrace(o_, "Token", "Groups", &sid, 0xC0000007u), kRcOk);
  EXPECT_TRUE(Has(gTrace, "[Token] Groups * \\ (uid=0) Ty.:Logon SID.\n")) << gTrace;
  gTrace.clear();
  tSid nobody{kSidUser, 0x7FFFFFF0u};  // an id without an account
  ASSERT_EQ(rcPrintSidTrace(o_, "Token", "User", &nobody, 0), kRcOk);
  EXPECT_TRUE(Has(gTrace, "[Token] User - <ERROR>\\<ERROR> (uid=2147483632) Ty.:User.\n"))
      << gTrace;
}

// A null list means nothing is to be withheld. The expected entry has all of 0x1FFFFF in upper
// case, and the test relies on the process being dumpable when it starts.
TEST_F(Security, WithoutProtectFromOnlyTheStateIsTraced) {
  ASSERT_EQ(rcSetProcessPermission(nullptr, o_), kRcOk);
  EXPECT_FALSE(Has(gTrace, "It can be protected from")) << gTrace;
  EXPECT_TRUE(Has(gTrace, "[Perm.]         Owner * ")) << gTrace;
  EXPECT_TRUE(Has(gTrace, "[Perm.] Primary group * ")) << gTrace;
  // Dumpable: the own user holds every process right.
  EXPECT_TRUE(Has(gTrace, "[Perm.] DACL-ACE[0] Type:00 Flags:00 "
                          "Mask:gr,gw,gx,ga,ma,as,SY,WO,WD,RC,DE-QL,SR,QI,SI,SQ,CP,DH,VW,VR,VO,SS,CT,TM "))
      << gTrace;
  EXPECT_TRUE(pf::bIsDumpable());
}

// The dumpable attribute is process-wide: each protection runs in a child.
TEST_F(Security, ReadAndWriteRightsAreWithheld) {
  // Each failed check has its own exit status: 2 to 5 for the checks, and 10 + rc when the call
  // fails, so an unknown name (8) shows as 18. Asking for PROCESS_VM_WRITE costs more than that
  // right, since one attribute governs the whole group: QI, DH, VW, VR, VO and CT (0x47A) all go,
  // leaving 0x1FFB85.
  EXPECT_EXIT(
      {
        std::string out;
        {
          qmtest::tCaptureStream cap(gOut);
          rc_t rc = rcSetProcessPermission("PROCESS_TERMINATE, PROCESS_VM_WRITE", o_);
          out = cap.sText();
          if (rc != kRcOk) _exit(10 + rc);
        }
        if (prctl(PR_GET_DUMPABLE) != 0) _exit(2);
        if (!Has(gTrace, "[Perm.] It can be protected from PROCESS_TERMINATE, PROCESS_VM_WRITE "
                         "operation.\n"))
          _exit(3);
        // Terminate cannot be withheld from the same user on Linux: said so.
        if (!Has(gTrace, "[Perm.] Rights the same user keeps on this system: "
                         "Mask:gr,gw,gx,ga,ma,as,sy,wo,wd,rc,de-ql,sr,qi,si,sq,cp,dh,vw,vr,vo,ss,ct,TM\n"))
          _exit(4);
        // In force: the debugger-style rights are gone, terminate stays.
        if (!Has(gTrace, "[Perm.] DACL-ACE[0] Type:00 Flags:00 "
                         "Mask:gr,gw,gx,ga,ma,as,SY,WO,WD,RC,DE-QL,SR,qi,SI,SQ,CP,dh,vw,vr,vo,SS,ct,TM "))
          _exit(5);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// Neither right depends on the dumpable attribute, so the call succeeds without clearing it. Exit
// status 1 means the call failed, 2 that the attribute changed.
TEST_F(Security, OnlyUnwithholdableRightsLeaveTheProcessDumpable) {
  EXPECT_EXIT(
      {
        if (rcSetProcessPermission("PROCESS_TERMINATE,SYNCHRONIZE", o_) != kRcOk) _exit(1);
        _exit(prctl(PR_GET_DUMPABLE) == 1 ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

// The full mask includes the debugger-style rights, so the attribute must be cleared, and the
// rights that can't be withheld don't turn the call into a failure.
TEST_F(Security, AllAccessWithholdsAllThatLinuxCan) {
  EXPECT_EXIT(
      {
        if (rcSetProcessPermission("PROCESS_ALL_ACCESS", o_) != kRcOk) _exit(1);
        _exit(prctl(PR_GET_DUMPABLE) == 0 ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

// The first name is valid and would clear the dumpable attribute by itself. The whole list must
// therefore be checked before any of it is applied; otherwise this call would leave the test
// process changed for the tests after it.
TEST_F(Security, UnknownNameIs8AndChangesNothing) {
  qmtest::tCaptureStream cap(gOut);
  EXPECT_EQ(rcSetProcessPermission("PROCESS_VM_READ,process_terminate", o_), kRcOutOfRange);
  EXPECT_TRUE(Has(cap.sText(), "Not found privilege [process_terminate].\n")) << cap.sText();
  EXPECT_TRUE(Has(cap.sText(), "関数 rcSetProcessPermission() が異常終了しました。")) << cap.sText();
  EXPECT_TRUE(pf::bIsDumpable());
}

TEST_F(Security, NamesOfFortyBytesAreRefusedBlankItemsSkipped) {
  qmtest::tCaptureStream cap(gOut);
  // The two sides of the limit: 39 characters and the terminator fill 40 bytes, one more character
  // overruns. The different return codes show whether the length check or the name lookup refused
  // the name.
  std::string n39(39, 'X'), n40(40, 'X');
  EXPECT_EQ(rcSetProcessPermission(n40.c_str(), o_), kRcOverrun);
  EXPECT_TRUE(Has(cap.sText(), "バッファ領域のオーバー・ランが発生しました。")) << cap.sText();
  EXPECT_EQ(rcSetProcessPermission(n39.c_str(), o_), kRcOutOfRange);  // fits, unknown
  EXPECT_TRUE(Has(cap.sText(), "Not found privilege [" + n39 + "].\n"));
  // Blank items (and the blanks around names) are passed over; neither name
  // below touches the dumpable attribute, so they run in this process.
  EXPECT_EQ(rcSetProcessPermission(" , \t,\r\n PROCESS_SYNCHRONIZE_X,", o_), kRcOutOfRange);
  EXPECT_TRUE(Has(cap.sText(), "Not found privilege [PROCESS_SYNCHRONIZE_X].\n"));
  // Only one item is left once the blank ones are skipped, and trailing commas are no error.
  EXPECT_EQ(rcSetProcessPermission(" ,\t SYNCHRONIZE \t, ,", o_), kRcOk);
  EXPECT_TRUE(pf::bIsDumpable());
}

}  // namespace qmSecurityTest
