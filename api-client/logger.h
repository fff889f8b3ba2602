// The process-wide logger: one line per call on standard error, prefixed with the local date and
// time ("2006/01/02 15:04:05 "), safe for concurrent use. Tests may capture lines with a sink.
#pragma once

#include <functional>
#include <string>

namespace qvapi {

void logPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logLine(const std::string& message);

// Receives each whole line (prefix included, no newline) instead of standard error.
using LogSink = std::function<void(const std::string& line)>;
LogSink setLogSink(LogSink sink);  // returns the previous sink; an empty sink restores stderr

}  // namespace qvapi
