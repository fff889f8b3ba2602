// Compiled by annotations_test.sh with clang's -Wthread-safety: as it stands it must compile, and
// with each WRONG_<n> defined it must fail, so annotations that silently check nothing are caught.
#include <condition_variable>

#include "sync/mutex.h"

namespace {

struct Counter {
  qvsync::Mutex mu;
  std::condition_variable_any changed;
  int n ABSL_GUARDED_BY(mu) = 0;

  void bumpLocked() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu) { ++n; }
  void bump() {
    qvsync::MutexLock lock(mu);
    bumpLocked();
    changed.notify_all();
  }
  void awaitPositive() {
    qvsync::MutexLock lock(mu);
    changed.wait(mu, [this]() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu) { return n > 0; });
  }
  int drain() {
    mu.lock();
    const int seen = n;
    n = 0;
    mu.unlock();
    return seen;
  }
#ifdef WRONG_1  // a read without the lock
  int peek() { return n; }
#endif
#ifdef WRONG_2  // a function that needs the lock, called without it
  void bumpUnlocked() { bumpLocked(); }
#endif
#ifdef WRONG_3  // a wait predicate not marked as running under the lock
  void awaitUnmarked() {
    qvsync::MutexLock lock(mu);
    changed.wait(mu, [this] { return n > 0; });
  }
#endif
#ifdef WRONG_4  // a lock still held when the function returns
  void leak() { mu.lock(); }
#endif
};

struct Session {
  mutable qvsync::SharedMutex mu;
  int value ABSL_GUARDED_BY(mu) = 0;

  int read() const {
    qvsync::ReaderLock lock(mu);
    return value;
  }
  void write(int v) {
    qvsync::WriterLock lock(mu);
    value = v;
  }
#ifdef WRONG_5  // a write under a shared lock
  void writeShared(int v) {
    qvsync::ReaderLock lock(mu);
    value = v;
  }
#endif
};

}  // namespace

int main() {
  Counter c;
  c.bump();
  c.awaitPositive();
  Session s;
  s.write(c.drain());
  return s.read() == 1 ? 0 : 1;
}
