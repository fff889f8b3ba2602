// Injected faults: for the next N requests that match a method and a path prefix, reply with a
// given status, headers and body, or wait first, or drop the connection. Thread-safe.
#pragma once

#include "emulator/common.h"

#include <optional>
#include <string>
#include <vector>

#include "sync/mutex.h"

namespace emulator {

struct Fault {
  int id = 0;
  std::string method;      // "" matches every method
  std::string pathPrefix;  // matched against the raw path, without query
  int remaining = 1;
  int status = 0;  // 0: no reply of its own (delay only, or close)
  Json headers = Json::object();
  std::string body;
  std::string contentType;
  int delayMs = 0;
  bool close = false;
  int used = 0;  // uses so far; "{{use}}" in the body becomes the number of this use
};

// Thread safety: safe for concurrent use (one lock).
class FaultTable {
 public:
  // Adds a rule from its JSON description (see README.md); throws ApiError(400) when invalid.
  Json add(const Json& description);
  // The first rule that matches, with one use consumed, or nothing.
  std::optional<Fault> take(const std::string& method, const std::string& path);
  Json list() const;
  void clear();

 private:
  mutable qvsync::Mutex mutex_;
  std::vector<Fault> faults_ ABSL_GUARDED_BY(mutex_);
  int nextId_ ABSL_GUARDED_BY(mutex_) = 1;
};

Json toJson(const Fault& fault);

}  // namespace emulator
