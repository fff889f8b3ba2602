#include "api-client/logger.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "sync/mutex.h"

namespace qvapi {
namespace {

// Lines go out whole: one writer at a time, to the sink or to stderr.
struct Log {
  qvsync::Mutex mu;
  LogSink sink ABSL_GUARDED_BY(mu);
};
Log& theLog() {
  static Log log;
  return log;
}

}  // namespace

// No date of our own in front: the host files a plug-in's line by the level tag it starts with
// (anything else counts as DEBUG), so a date first would hide every warning under TF_LOG=WARN.
void logLine(const std::string& message) {
  std::string line = message;
  if (!line.empty() && line.back() == '\n') line.pop_back();
  Log& log = theLog();
  qvsync::MutexLock lock(log.mu);
  if (log.sink) {
    log.sink(line);
    return;
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void logPrintf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  va_list copy;
  va_copy(copy, ap);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::vector<char> buf(n > 0 ? static_cast<size_t>(n) + 1 : 1);
  std::vsnprintf(buf.data(), buf.size(), format, ap);
  va_end(ap);
  logLine(std::string(buf.data(), n > 0 ? static_cast<size_t>(n) : 0));
}

LogSink setLogSink(LogSink sink) {
  Log& log = theLog();
  qvsync::MutexLock lock(log.mu);
  LogSink old = std::move(log.sink);
  log.sink = std::move(sink);
  return old;
}

}  // namespace qvapi
