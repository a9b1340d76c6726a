// orv_child: the child program of orv's tests. It runs its options in order
// and records what it was given and when it ran, so that the tests can check
// what orv did from the outside:
//   --record FILE      append "start <tag> <pid> <pgid> <ns>", one "arg <text>"
//                      line per argument, and at the end "end <tag> <ns>"
//   --tag T            the tag of the records (default "-")
//   --out TEXT         TEXT and a line feed to standard output
//   --err TEXT         TEXT and a line feed to standard error
//   --sleep MS         sleep
//   --stdin            read standard input to its end and print
//                      "stdin:[<text>]" (the end of input ends the wait)
//   --gate DIR N       count this process as alive in DIR (count, max, under
//                      a lock), then wait until N were alive at once (at most
//                      20 s); leave the count at the end
//   --ignore-term      ignore SIGTERM from here on (inherited by children)
//   --default-term     SIGTERM back to its default action
//   --signal-parent N  send signal N to the parent (orv) at once
//   --pidfile FILE     write the own pid to FILE
//   --grandchild FILE  start a child of its own that writes its pid to FILE
//                      and waits for ever
//   --forever          wait for ever
//   --chatty MS N      N lines, one every MS milliseconds
//   --bytes N          N bytes ("x", a line feed every 64) to standard output
//   --nice FILE        write the own nice value to FILE
//   --wait-file FILE   wait until FILE exists (at most 60 s)
//   --exit N           end with code N
// Times are CLOCK_MONOTONIC nanoseconds, comparable across processes.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

std::string gRecord, gTag = "-", gGateDir;
bool gInGate = false;

long long nowNs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void sleepMs(long ms) {
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void appendLocked(const std::string& szPath, const std::string& szText) {
  int fd = open(szPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  flock(fd, LOCK_EX);
  ssize_t r = write(fd, szText.data(), szText.size());
  (void)r;
  flock(fd, LOCK_UN);
  close(fd);
}

void writeFile(const std::string& szPath, const std::string& szText) {
  std::string tmp = szPath + ".tmp" + std::to_string(getpid());
  FILE* f = fopen(tmp.c_str(), "w");
  if (!f) return;
  fputs(szText.c_str(), f);
  fclose(f);
  rename(tmp.c_str(), szPath.c_str());
}

long readNumber(const std::string& szPath) {
  FILE* f = fopen(szPath.c_str(), "r");
  if (!f) return 0;
  long v = 0;
  if (fscanf(f, "%ld", &v) != 1) v = 0;
  fclose(f);
  return v;
}

// Adds d to the gate's count (and raises its max) under the gate's lock.
void gateAdd(long d) {
  std::string lock = gGateDir + "/lock";
  int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  flock(fd, LOCK_EX);
  long count = readNumber(gGateDir + "/count") + d;
  writeFile(gGateDir + "/count", std::to_string(count));
  if (count > readNumber(gGateDir + "/max")) writeFile(gGateDir + "/max", std::to_string(count));
  flock(fd, LOCK_UN);
  close(fd);
}

void finish(int iCode) {
  fflush(stdout);
  if (gInGate) gateAdd(-1);
  if (!gRecord.empty()) appendLocked(gRecord, "end " + gTag + " " + std::to_string(nowNs()) + "\n");
  _exit(iCode);
}

}  // namespace

int main(int argc, char** argv) {
  // The record needs the tag first: find both before anything runs.
  for (int i = 1; i + 1 < argc; ++i) {
    if (!strcmp(argv[i], "--record")) gRecord = argv[i + 1];
    if (!strcmp(argv[i], "--tag")) gTag = argv[i + 1];
  }
  if (!gRecord.empty()) {
    std::string s = "start " + gTag + " " + std::to_string(getpid()) + " " + std::to_string(getpgid(0)) + " " +
                    std::to_string(nowNs()) + "\n";
    for (int i = 1; i < argc; ++i) s += std::string("arg ") + argv[i] + "\n";
    appendLocked(gRecord, s);
  }
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (a == "--record" || a == "--tag") {
      next();
    } else if (a == "--out") {
      printf("%s\n", next().c_str());
      fflush(stdout);
    } else if (a == "--err") {
      fprintf(stderr, "%s\n", next().c_str());
    } else if (a == "--sleep") {
      sleepMs(atol(next().c_str()));
    } else if (a == "--stdin") {
      std::string in;
      char buf[4096];
      ssize_t n;
      while ((n = read(0, buf, sizeof buf)) > 0) in.append(buf, static_cast<size_t>(n));
      printf("stdin:[%s]\n", in.c_str());
      fflush(stdout);
    } else if (a == "--gate") {
      gGateDir = next();
      long n = atol(next().c_str());
      gateAdd(1);
      gInGate = true;
      for (int k = 0; k < 2000 && readNumber(gGateDir + "/max") < n; ++k) sleepMs(10);
    } else if (a == "--ignore-term") {
      signal(SIGTERM, SIG_IGN);
    } else if (a == "--default-term") {
      signal(SIGTERM, SIG_DFL);
    } else if (a == "--signal-parent") {
      kill(getppid(), atoi(next().c_str()));
    } else if (a == "--pidfile") {
      writeFile(next(), std::to_string(getpid()));
    } else if (a == "--grandchild") {
      std::string f = next();
      pid_t p = fork();
      if (p == 0) {
        writeFile(f, std::to_string(getpid()));
        for (;;) pause();
      }
    } else if (a == "--forever") {
      for (;;) pause();
    } else if (a == "--chatty") {
      long ms = atol(next().c_str());
      long n = atol(next().c_str());
      for (long k = 0; k < n; ++k) {
        printf("chat %ld\n", k);
        fflush(stdout);
        sleepMs(ms);
      }
    } else if (a == "--bytes") {
      // In lines of 64, so that the child itself stays small.
      long n = atol(next().c_str());
      char line[64];
      memset(line, 'x', sizeof line);
      line[63] = '\n';
      for (long k = 0; k < n; k += 64) fwrite(line, 1, n - k < 64 ? static_cast<size_t>(n - k) : 64, stdout);
      fflush(stdout);
    } else if (a == "--wait-file") {
      std::string f = next();
      for (int k = 0; k < 6000 && access(f.c_str(), F_OK) != 0; ++k) sleepMs(10);
    } else if (a == "--nice") {
      writeFile(next(), std::to_string(getpriority(PRIO_PROCESS, 0)));
    } else if (a == "--exit") {
      finish(atoi(next().c_str()));
    }
  }
  finish(0);
}
