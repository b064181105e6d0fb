// bench_peak_rss: the peak resident memory of one program run, for bench_cli.
//
//     bench_peak_rss OUT PROGRAM [ARG...]
//
// Runs PROGRAM with ARGs on this process's standard streams, waits for it and writes its
// peak resident set size in bytes (getrusage's ru_maxrss of the child) to the file OUT, as
// decimal text. Exits with the program's status, 125 when it could not be run or measured.
//
// Why a process of its own: a child's peak counts the pages it inherits at fork, so a
// program forked straight from the benchmark, which holds its inputs in memory, would be
// charged for them. This small process is exec'd first and the program forked from it.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_peak_rss OUT PROGRAM [ARG...]\n");
    return 125;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("bench_peak_rss: fork");
    return 125;
  }
  if (child == 0) {
    ::execv(argv[2], argv + 2);
    std::perror("bench_peak_rss: exec");
    ::_exit(125);
  }
  int status = 0;
  struct rusage usage {};
  if (::wait4(child, &status, 0, &usage) != child) {
    std::perror("bench_peak_rss: wait");
    return 125;
  }
  FILE* out = std::fopen(argv[1], "w");
  // ru_maxrss is in KiB on Linux.
  if (out == nullptr || std::fprintf(out, "%ld\n", usage.ru_maxrss * 1024L) < 0 ||
      std::fclose(out) != 0) {
    std::perror("bench_peak_rss: report");
    return 125;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 125;
}
