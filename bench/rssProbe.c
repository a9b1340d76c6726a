/* rss-probe: runs a program as its own child and writes that child's peak
** resident memory (kB) into a file. Used by the whole-program benches
** (benchChild.h): a process started straight from the bench inherits the
** bench's own peak through fork, so its figure could never fall below the
** bench's size; started from this small program it inherits only this one's.
**
** Usage: rss-probe RESULT-FILE PROGRAM [ARG...]. Exit: the program's exit
** code, 128 + signal when a signal ended it, 127 when it could not run. */
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: rss-probe RESULT-FILE PROGRAM [ARG...]\n");
    return 127;
  }
  pid_t pid = fork();
  if (pid < 0) {
    perror("rss-probe: fork");
    return 127;
  }
  if (pid == 0) {
    execv(argv[2], argv + 2);
    perror("rss-probe: exec");
    _exit(127);
  }
  int st = 0;
  struct rusage ru;
  if (wait4(pid, &st, 0, &ru) != pid) {
    perror("rss-probe: wait4");
    return 127;
  }
  FILE* f = fopen(argv[1], "w");
  if (f == NULL || fprintf(f, "%ld\n", ru.ru_maxrss) < 0 || fclose(f) != 0) {
    perror("rss-probe: result file");
    return 127;
  }
  if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
  return WEXITSTATUS(st);
}
