// The core count gRPC sizes its event-engine pool by, capped for the plug-in binary only (linked
// with --wrap=sysconf). A plug-in serves one host with a handful of parallel calls; a pool of one
// thread per core (dozens on a build server) is started at every launch, several per command.
#include <unistd.h>

#include <algorithm>

namespace {
// The pool grows past its reserve when every thread is busy, so a small reserve bounds only the
// idle threads, never the work.
constexpr long kReportedCores = 2;
}  // namespace

extern "C" long __real_sysconf(int name);

extern "C" long __wrap_sysconf(int name) {
  long value = __real_sysconf(name);
  if (name == _SC_NPROCESSORS_CONF && value > kReportedCores) return kReportedCores;
  return value;
}
