// The record of every API request the emulator received, in arrival order, with credentials
// masked. Thread-safe.
#pragma once

#include "emulator/common.h"

#include <httplib.h>

#include "sync/mutex.h"

namespace emulator {

// Thread safety: safe for concurrent use (one lock).
class RequestLog {
 public:
  void add(Json entry);
  Json all() const;
  void clear();

 private:
  mutable qvsync::Mutex mutex_;
  Json entries_ ABSL_GUARDED_BY(mutex_) = Json::array();
  int64_t seq_ ABSL_GUARDED_BY(mutex_) = 0;
};

// {"method", "path", "query", "headers", "body", "json"} of a request with this body;
// Authorization values keep only their scheme word ("Bearer ****" or "****"); "json" is null
// for a body that is not JSON or nests too deep; bytes that are not UTF-8 become U+FFFD.
Json describeRequest(const httplib::Request& req, const std::string& path, const std::string& query,
                     const std::string& body);

}  // namespace emulator
