// The process-wide logger: one line per call on standard error, safe for concurrent use. A line
// starts with its level tag ("[DEBUG] ...", "[WARN] ..."), which is what the host reads to file it
// by level; the host stamps each line with its own time. Tests may capture lines with a sink.
#pragma once

#include <functional>
#include <string>

namespace qvapi {

void logPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logLine(const std::string& message);

// Receives each whole line (no newline) instead of standard error.
using LogSink = std::function<void(const std::string& line)>;
LogSink setLogSink(LogSink sink);  // returns the previous sink; an empty sink restores stderr

}  // namespace qvapi
