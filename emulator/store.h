// The emulator's whole state: one JSON document guarded by one mutex, plus the generator of
// service-assigned values. Callers hold lock() while they read or change data().
#pragma once

#include "emulator/common.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace emulator {

// Thread safety: one lock over everything. Its fields are not annotated: the lock is held across
// a whole request's handlers, which reach the store through their Call, beyond the analysis's view;
// the server (serve), the test controls and main take it, handlers never do.
class Store {
 public:
  Store();

  std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(mutex_); }

  // The document; see README.md for its shape. Requires the lock.
  Json& data() { return data_; }

  // 24 lower-case hex digits, unique within this store (requires the lock).
  std::string newId();
  // A key in the form prefix-xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx (requires the lock).
  std::string newKey(const std::string& prefix);
  // n random-looking hex digits drawn from the same sequence (requires the lock).
  std::string newHex(size_t n);

  // Replaces the state with a document of the README's shape, filling in what a seed may
  // leave out; throws ApiError(400) for a document of the wrong shape. Requires the lock.
  void load(const Json& state);

  // The projects array grows with the service and every request under a project looks the
  // project up, so it is indexed by key. It changes only through these two (and load), which
  // keep the index exact; a project's key never changes once stored. Require the lock.
  Json* findProject(const std::string& key);
  void addProject(Json project);
  bool eraseProject(const std::string& key);

 private:
  uint64_t next();
  void indexProjects();
  std::mutex mutex_;
  Json data_;
  std::unordered_map<std::string, size_t> projectIndex_;  // key -> position in "projects"
  bool projectsIndexed_ = false;
};

// An empty state with every collection present.
Json emptyState();

// Milliseconds since the epoch, as the service stamps creation and change times.
int64_t nowMillis();

}  // namespace emulator

namespace emulator {

// Lookups inside data() (the lock must be held). The require* forms throw 404.
Json* findBy(Json& list, const std::string& member, const std::string& value);
Json& requireProject(Store& store, const std::string& projectKey);
Json& environmentsOf(Store& store, const std::string& projectKey);
Json& requireEnvironment(Store& store, const std::string& projectKey, const std::string& envKey);
Json& flagsOf(Store& store, const std::string& projectKey);
// A collection kept per project and environment ("segments", "destinations").
Json& perEnvironment(Store& store, const std::string& collection, const std::string& projectKey,
                     const std::string& envKey);
// Reads that must not add to the state (a read or a failed request leaves it as it was): the
// list under key in a collection object ("environments", "flags", "segments", "destinations"),
// or null / an empty list when it has none yet, and the element of that list whose member
// equals value. The *Of forms above create the list, for the write that adds to it.
Json* existingList(Store& store, const char* collection, const std::string& key);
const Json& listIn(Store& store, const char* collection, const std::string& key);
Json* findIn(Store& store, const char* collection, const std::string& key, const std::string& member,
             const std::string& value);
// Removes the elements whose member equals value; returns whether one was removed.
bool eraseBy(Json& list, const std::string& member, const std::string& value);

}  // namespace emulator
