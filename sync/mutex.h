// Mutex, SharedMutex and their scoped locks: std::mutex and std::shared_mutex with clang's
// capability attributes, so -Wthread-safety checks every ABSL_GUARDED_BY field against its lock.
//
// Not absl::Mutex: Debian's abseil is built without ThreadSanitizer, whose run then sees none of
// absl::Mutex's locking and reports every guarded field as a race; these lock through pthreads,
// which it watches. Mutex is BasicLockable, so std::condition_variable_any waits on it directly
// (a predicate that reads guarded fields is a lambda marked ABSL_EXCLUSIVE_LOCKS_REQUIRED).
// Thread safety: that is their purpose; a lock object belongs to the thread that made it.
#pragma once

#include <absl/base/thread_annotations.h>

#include <mutex>
#include <shared_mutex>

namespace qvsync {

class ABSL_LOCKABLE Mutex {
 public:
  void lock() ABSL_EXCLUSIVE_LOCK_FUNCTION() { m_.lock(); }
  void unlock() ABSL_UNLOCK_FUNCTION() { m_.unlock(); }

 private:
  std::mutex m_;
};

class ABSL_LOCKABLE SharedMutex {
 public:
  void lock() ABSL_EXCLUSIVE_LOCK_FUNCTION() { m_.lock(); }
  void unlock() ABSL_UNLOCK_FUNCTION() { m_.unlock(); }
  void lock_shared() ABSL_SHARED_LOCK_FUNCTION() { m_.lock_shared(); }
  void unlock_shared() ABSL_UNLOCK_FUNCTION() { m_.unlock_shared(); }

 private:
  std::shared_mutex m_;
};

// Holds `m` exclusively for its scope.
template <typename M>
class ABSL_SCOPED_LOCKABLE BasicLock {
 public:
  explicit BasicLock(M& m) ABSL_EXCLUSIVE_LOCK_FUNCTION(m) : m_(m) { m_.lock(); }
  ~BasicLock() ABSL_UNLOCK_FUNCTION() { m_.unlock(); }
  BasicLock(const BasicLock&) = delete;
  BasicLock& operator=(const BasicLock&) = delete;

 private:
  M& m_;
};
using MutexLock = BasicLock<Mutex>;
using WriterLock = BasicLock<SharedMutex>;

// Holds a SharedMutex shared for its scope.
class ABSL_SCOPED_LOCKABLE ReaderLock {
 public:
  explicit ReaderLock(SharedMutex& m) ABSL_SHARED_LOCK_FUNCTION(m) : m_(m) { m_.lock_shared(); }
  ~ReaderLock() ABSL_UNLOCK_FUNCTION() { m_.unlock_shared(); }
  ReaderLock(const ReaderLock&) = delete;
  ReaderLock& operator=(const ReaderLock&) = delete;

 private:
  SharedMutex& m_;
};

}  // namespace qvsync
