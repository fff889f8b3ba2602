#include "api-client/logger.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace qvapi {
namespace {

std::mutex& logMutex() {
  static std::mutex m;
  return m;
}
LogSink& sinkRef() {
  static LogSink s;
  return s;
}

}  // namespace

// No date of our own in front: the host files a plug-in's line by the level tag it starts with
// (anything else counts as DEBUG), so a date first would hide every warning under TF_LOG=WARN.
void logLine(const std::string& message) {
  std::string line = message;
  if (!line.empty() && line.back() == '\n') line.pop_back();
  std::lock_guard<std::mutex> lock(logMutex());
  if (sinkRef()) {
    sinkRef()(line);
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
  std::lock_guard<std::mutex> lock(logMutex());
  LogSink old = std::move(sinkRef());
  sinkRef() = std::move(sink);
  return old;
}

}  // namespace qvapi
