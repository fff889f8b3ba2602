// plugin_meter OUT BINARY [ARGS...]: runs BINARY in place of the plug-in the host starts, with the
// same standard streams and environment, passes stop signals on, and when it ends appends
// "<cpu seconds> <peak RSS KiB> <voluntary context switches>" to OUT, so a benchmark can total what the host's starts
// cost.
#include <sys/resource.h>
#include <sys/wait.h>

#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <initializer_list>

namespace {

pid_t child = -1;

void passOn(int sig) {
  if (child > 0) kill(child, sig);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: plugin_meter OUT BINARY [ARGS...]\n");
    return 2;
  }
  child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    execv(argv[2], argv + 2);
    std::perror("plugin_meter: exec");
    _exit(127);
  }
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) std::signal(sig, passOn);
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) return 1;
  }
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  if (FILE* out = std::fopen(argv[1], "a")) {
    // Voluntary context switches: a thread that blocks, mostly one call handing work to another.
    std::fprintf(out, "%.4f %ld %ld\n", cpu, usage.ru_maxrss, usage.ru_nvcsw);
    std::fclose(out);
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
