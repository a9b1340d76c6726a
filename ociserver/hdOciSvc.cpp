/*
** Handlers of the blocks the service object and the privilege probe send:
** the logon report (user, global name, audit id, server date, dbms_output
** on), the server type from V$SESSION, the schema look-up in ALL_USERS, the
** privilege probe, dbms_output (enable, put_line, get_lines into the work
** package's collection and reading it back), the undo-management check and
** flashback query on and off.
**
** Settings of the fixture (OS$SETTINGS) they read: "server_type" (the
** server of a session that V$SESSION does not list; default DEDICATED),
** "undo_management" (default AUTO) and "privilege_probe" (the probe's
** answers per object name, before the fixture's grants: bProbeAnswer).
*/
#include <cstdlib>
#include <map>
#include <mutex>

#include "ociserver/osHandlers.h"

namespace os {

namespace {

std::string szSettingOr(Call& call, const char* name, const char* def) {
  Value v = call.one("SELECT value FROM \"OS$SETTINGS\" WHERE name = ?1", {Value::text(name)});
  return v.isNull() || v.s.empty() ? std::string(def) : v.s;
}

sb8 iCount(Call& call, const std::string& sql, std::initializer_list<Value> args) {
  Value v = call.one(sql, args);
  return v.kind == Value::kInt ? v.i : 0;
}

// The work package's line collection of each session, filled by get_lines.
std::mutex gLinesMutex;
std::map<const Session*, std::vector<std::string>> gLines;

// The answer a test gives the privilege probe for an object: the fixture's
// setting "privilege_probe" is a list "NAME=count,..." whose names are LIKE
// patterns ("DBA_SEGMENTS=1,DBA_%=0"); the first that matches the object
// name answers. False when no entry matches (the fixture's grants answer).
bool bProbeAnswer(Call& call, const std::string& name, sb8& n) {
  Value v = call.one("SELECT value FROM \"OS$SETTINGS\" WHERE name = 'privilege_probe'");
  if (v.isNull() || v.s.empty()) return false;
  size_t pos = 0;
  const std::string& list = v.s;
  while (pos <= list.size()) {
    size_t comma = list.find(',', pos);
    std::string entry = list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    pos = comma == std::string::npos ? list.size() + 1 : comma + 1;
    size_t b = entry.find_first_not_of(' '), e = entry.find_last_not_of(' ');
    if (b == std::string::npos) continue;
    entry = entry.substr(b, e - b + 1);
    size_t eq = entry.find('=');
    char* end = nullptr;
    long long count = eq == std::string::npos ? -1 : strtoll(entry.c_str() + eq + 1, &end, 10);
    if (eq == std::string::npos || eq == 0 || count < 0 || !end || *end != '\0')
      call.fail(96, "'" + entry + "' in the fixture setting privilege_probe, must be NAME=count");
    if (iLikeMatch(name.c_str(), entry.substr(0, eq).c_str(), 0) == 1) {
      n = count;
      return true;
    }
  }
  return false;
}

}  // namespace

// Logon report of the service object.
OS_HANDLER(kSvcPostOpen,
           "begin dbms_output.enable (1000000);select user, global_name into :b_user, "
           ":b_global_name from global_name; select userenv('sessionid') into :b_audsid from dual; "
           "select sysdate into :b_sysdate from dual; end;") {
  call.ses->bOutputEnabled = true;
  call.out(":b_user", Value::text(call.ses->szUser));
  call.out(":b_global_name", call.must("SELECT global_name FROM GLOBAL_NAME"));
  call.out(":b_audsid", Value::of(call.ses->iAudsid));
  auto r = call.oracleRows("select sysdate from dual");
  call.out(":b_sysdate", r.at(0).at(0), kSrcDate);
}

// The server type of the own session; a session that V$SESSION does not
// list answers the fixture's setting.
OS_HANDLER(kSvcServerType,
           "begin select server into :b_server from v$session where type = 'USER' and status = "
           "'ACTIVE' and audsid = :b_audsid and username = user and last_call_et = 0; exception when "
           "no_data_found then  :b_server := NULL; end;") {
  Value aud = call.in(":b_audsid");
  auto rows = call.rows(
      "SELECT server FROM V_$SESSION WHERE type = 'USER' AND status = 'ACTIVE' AND audsid = ?1 "
      "AND username = ?2 AND last_call_et = 0",
      {aud, Value::text(call.ses->szUser)});
  if (rows.size() > 1) call.fail(1422);
  if (rows.size() == 1) {
    call.out(":b_server", rows[0][0]);
    return;
  }
  auto listed = call.rows("SELECT 1 FROM V_$SESSION WHERE audsid = ?1", {aud});
  call.out(":b_server", listed.empty() ? Value::text(szSettingOr(call, "server_type", "DEDICATED"))
                                       : Value::null());
}

// The schema worked on: exact with a name quote, else in upper case.
OS_HANDLER(kSvcSrcUser,
           "begin if substrb(:b_i_nmencls,1,1) = chr(34) then select username into :b_o_src_user "
           "from all_users where username = :b_i_src_user; else select username into :b_o_src_user "
           "from all_users where username = upper(:b_i_src_user); end if; exception when "
           "no_data_found then raise_application_error ( -20020,'Specified user ' || :b_i_src_user "
           "|| ' is not exists.'); end;") {
  Value enc = call.in(":b_i_nmencls");
  std::string name = call.in(":b_i_src_user").s;
  bool quoted = !enc.isNull() && !enc.s.empty() && enc.s[0] == '"';
  Value v = call.one("SELECT username FROM ALL_USERS WHERE username = ?1",
                     {Value::text(quoted ? name : szUpper(name))});
  if (v.isNull()) call.fail(20020, "Specified user " + name + " is not exists.");
  call.out(":b_o_src_user", v);
}

// The privilege probe, once per iteration of its array execution.
OS_HANDLER(kPrivsGiven,
           "begin if :b_table_schema = USER then select count(*) into :b_privs_given from "
           "user_objects where object_name = :b_table_name; else select count(*) into :b_privs_given "
           "from all_tab_privs where table_schema = :b_table_schema and table_name = :b_table_name "
           "and privilege = :b_privilege; end if; if :b_privs_given = 0 then select count(*) into "
           ":b_privs_given from all_objects where owner = :b_table_schema and owner != 'SYS' and "
           "object_name = :b_table_name; if :b_privs_given > 0 then if :b_privilege in "
           "('INSERT','SELECT','UPDATE','DELETE') then select count(*) into :b_privs_given from "
           "session_privs where privilege = :b_privilege || ' ANY TABLE'; elsif :b_privilege = "
           "'EXECUTE' then select count(*) into :b_privs_given from session_privs where privilege = "
           ":b_privilege || ' ANY PROCEDURE'; end if; end if; end if; end; ") {
  const std::string owner = call.in(":b_table_schema").s;
  const std::string name = call.in(":b_table_name").s;
  const std::string priv = call.in(":b_privilege").s;
  const std::string& user = call.ses->szUser;
  sb8 n;
  if (bProbeAnswer(call, name, n)) {
    call.out(":b_privs_given", Value::of(n));
    return;
  }
  if (owner == user) {
    n = iCount(call, "SELECT count(*) FROM ALL_OBJECTS WHERE owner = ?1 AND object_name = ?2",
               {Value::text(user), Value::text(name)});
  } else {
    // ALL_TAB_PRIVS shows the grants to the user or to PUBLIC, and those
    // the user made.
    n = iCount(call,
               "SELECT count(*) FROM ALL_TAB_PRIVS WHERE table_schema = ?1 AND table_name = ?2 "
               "AND privilege = ?3 AND (grantee IN (?4, 'PUBLIC') OR grantor = ?4)",
               {Value::text(owner), Value::text(name), Value::text(priv), Value::text(user)});
  }
  if (n == 0) {
    n = iCount(call,
               "SELECT count(*) FROM ALL_OBJECTS WHERE owner = ?1 AND owner != 'SYS' AND "
               "object_name = ?2",
               {Value::text(owner), Value::text(name)});
    if (n > 0) {
      const char* suffix = nullptr;
      if (priv == "INSERT" || priv == "SELECT" || priv == "UPDATE" || priv == "DELETE") {
        suffix = " ANY TABLE";
      } else if (priv == "EXECUTE") {
        suffix = " ANY PROCEDURE";
      }
      if (suffix != nullptr)
        n = iCount(call, "SELECT count(*) FROM SESSION_PRIVS WHERE privilege = ?1",
                   {Value::text(priv + suffix)});
    }
  }
  call.out(":b_privs_given", Value::of(n));
}

OS_HANDLER(kOutputEnableSize, "begin dbms_output.enable( buffer_size => :b_size ); end;") {
  call.ses->bOutputEnabled = true;
}

OS_HANDLER(kOutputPutLine, "begin dbms_output.put_line(:b_text); end;") {
  Value v = call.in(":b_text");
  call.output(v.isNull() ? std::string() : v.s);
}

// get_lines into "<owner>".aplddp01.lines: moves at most numlines lines out
// of the session's buffer into the package collection.
OS_PATTERN_FIRST(kOutputGetLines,
                 "^begin dbms_output\\.get_lines\\(\"?[^\".]+\"?\\.aplddp01\\.lines, (:\\w+)\\); "
                 "end;$") {
  Value want = call.in(call.groups[1]);
  sb8 max = want.kind == Value::kInt ? want.i : 0;
  std::vector<std::string> taken;
  auto& buf = call.ses->output;
  while (!buf.empty() && static_cast<sb8>(taken.size()) < max) {
    taken.push_back(buf.front());
    buf.erase(buf.begin());
  }
  call.out(call.groups[1], Value::of(static_cast<sb8>(taken.size())));
  std::lock_guard<std::mutex> lk(gLinesMutex);
  gLines[call.ses] = std::move(taken);
}

// One element of the collection (1-based), as PL/SQL reads it: an index
// past its end is ORA-01403.
OS_PATTERN_FIRST(kOutputLine,
                 "^begin (:\\w+) := \"?[^\".]+\"?\\.aplddp01\\.lines\\((:\\w+) \\+ 1\\); end;$") {
  Value idx = call.in(call.groups[2]);
  std::string line;
  {
    std::lock_guard<std::mutex> lk(gLinesMutex);
    auto it = gLines.find(call.ses);
    if (idx.kind != Value::kInt || it == gLines.end() || idx.i < 0 ||
        idx.i >= static_cast<sb8>(it->second.size()))
      call.fail(1403);
    line = it->second[static_cast<size_t>(idx.i)];
  }
  call.out(call.groups[1], line.empty() ? Value::null() : Value::text(line));
}

OS_HANDLER(kUndoManagement,
           "declare intval number; ret number; begin ret := dbms_utility.get_parameter_value "
           "('undo_management', intval, :b_undo_management); end;") {
  call.out(":b_undo_management", Value::text(szSettingOr(call, "undo_management", "AUTO")));
}

// Flashback query: each commits first, as the block does; the call log
// shows the target.
OS_HANDLER(kFlashbackScn,
           "begin commit;dbms_flashback.enable_at_system_change_number(QUERY_SCN => :b_fbqscn); "
           "end;") {
  vCommit(call.ses);
  vLog("FLASHBACK SCN " + szRender(call.in(":b_fbqscn")));
}

OS_HANDLER(kFlashbackTime,
           "begin commit;dbms_flashback.enable_at_time(QUERY_TIME => to_timestamp(:b_fbqtime, "
           "'yyyymmddhh24miss')); end;") {
  vCommit(call.ses);
  vLog("FLASHBACK TIME " + szRender(call.in(":b_fbqtime")));
}

OS_HANDLER(kFlashbackOff, "begin dbms_flashback.disable; end; ") { vLog("FLASHBACK OFF"); }

}  // namespace os
