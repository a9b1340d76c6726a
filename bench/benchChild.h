// Whole-program benchmarks (bench_unload, bench_getmeta, bench_unloadParallel):
// run a program as a child process and take its wall-clock time, CPU time,
// peak memory and voluntary context switches; read what it left behind.
// Used on the benchmark's own thread only. The peak memory is taken by
// rss-probe (rssProbe.c, beside the bench programs): a child spawned from
// the bench would count the bench's own peak as its own.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace benchchild {

struct tChild {
  bool ok = false;
  double wall = 0, cpu = 0;  // seconds
  long maxrss_kb = 0;
  long nvcsw = 0;  // voluntary context switches (the child's threads waiting)
};

inline double dNow() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// Runs argv (through rss-probe, from QM_BENCH_BINARY_DIR/bench) with env added to this process's environment (later entries
// win), standard output to szOut, in cwd; waits and takes the child's
// resource use. ok: it exited with 0.
inline tChild rRun(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& szOut, const std::string& cwd) {
  std::vector<std::string> envAll;
  for (char** e = environ; *e; ++e) envAll.push_back(*e);
  for (auto& e : env) envAll.push_back(e);
  const std::string probe = std::string(QM_BENCH_BINARY_DIR) + "/bench/rss-probe";
  const std::string rssFile = szOut + ".rss";
  std::vector<char*> a, v;
  a.push_back(const_cast<char*>(probe.c_str()));
  a.push_back(const_cast<char*>(rssFile.c_str()));
  for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  // Later entries come first, so that they win over the inherited ones.
  for (auto it = envAll.rbegin(); it != envAll.rend(); ++it) v.push_back(const_cast<char*>(it->c_str()));
  v.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, szOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  tChild r;
  pid_t pid = 0;
  // Each run starts with nothing of the runs before it still on its way to
  // the disk: that write-back would slow whichever run comes next.
  sync();
  double t0 = dNow();
  if (posix_spawn(&pid, a[0], &fa, nullptr, a.data(), v.data()) != 0) {
    posix_spawn_file_actions_destroy(&fa);
    return r;
  }
  int st = 0;
  rusage ru{};
  wait4(pid, &st, 0, &ru);
  r.wall = dNow() - t0;
  r.cpu = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
  r.nvcsw = ru.ru_nvcsw;
  std::ifstream rss(rssFile);
  r.ok = WIFEXITED(st) && WEXITSTATUS(st) == 0 && (rss >> r.maxrss_kb) && r.maxrss_kb > 0;
  rss.close();
  unlink(rssFile.c_str());
  posix_spawn_file_actions_destroy(&fa);
  return r;
}

// Keeps in *best the run of the shorter wall time (best of N runs).
inline void vKeepBest(tChild* best, const tChild& c) {
  if (best->wall == 0 || c.wall < best->wall) *best = c;
}

// Lines of a file.
inline long iLines(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  long n = 0;
  std::string line;
  while (std::getline(f, line)) ++n;
  return n;
}

// The array size the unit fetched with, from its trace line
// "[C1021][tid]     array:rows:...: at "TABLE"." (or, with szLabel, of a
// piece: "[ByRowid][tid] ...: at "TABLE 01"."); 0 when not found.
inline long iTracedArraySize(const std::string& trace, const std::string& szTable, const std::string& szLabel = "C1021") {
  std::ifstream f(trace, std::ios::binary);
  std::string line;
  long n = 0;
  const std::string szTag = "[" + szLabel + "][";
  while (std::getline(f, line)) {
    size_t b = line.find(szTag);
    // A whole table: "at \"<table>\""; a piece: "at \"<table> <piece>\"".
    if (b == std::string::npos || (line.find("\"" + szTable + "\"") == std::string::npos &&
                                   line.find("\"" + szTable + " ") == std::string::npos))
      continue;
    size_t p = line.find(']', b + szTag.size());
    if (p == std::string::npos) continue;
    std::string digits;
    for (size_t i = p + 1; i < line.size() && line[i] != ':'; i++)
      if (line[i] >= '0' && line[i] <= '9') digits += line[i];
    if (!digits.empty()) n = atol(digits.c_str());
  }
  return n;
}

}  // namespace benchchild
