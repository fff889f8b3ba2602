/*
 * Implements the shared rules around a service call: rendering its error, treating a 404 as gone,
 * adding an import hint to a create's 409, thinning a patch to real changes, and pausing between
 * retries. The process-wide state here is a random generator and a replaceable sleeper, each
 * behind its own mutex. A pause draws its length under the first lock, copies the sleeper under
 * the second, and then waits with neither held.
 */
#include "quorvel/helper.h"

#include <map>
#include <random>
#include <thread>

#include "plugin/framework/diagnostics.h"
#include "sync/mutex.h"

namespace quorvel {
namespace {

// Each draw changes the generator's state, so concurrent draws have to take turns on `mu`.
struct RetryRandom {
  qvsync::Mutex mu;
  std::mt19937_64 gen ABSL_GUARDED_BY(mu){static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count())};
};

RetryRandom& retryRandom() {
  static RetryRandom r;  // seeded once, on first use; the initialisation itself is thread-safe
  return r;
}

qvsync::Mutex sleeperMutex;
// Empty by default, which makes randomRetrySleep wait on the context.
RetrySleeper sleeper ABSL_GUARDED_BY(sleeperMutex);

}  // namespace

qvapi::error handleQvapiErr(const qvapi::error& err) {
  if (!err) return {};
  const auto* swagger = err.As<qvapi::GenericSwaggerError>();
  if (!swagger) return err;
  // The result is a plain text error, so rendering it again returns it unchanged. Passing the kind
  // on lets isNotFound and isConflict still work on it.
  return qvapi::error::New(swagger->Error() + ": " + qvapi::errorBodyExcerpt(swagger->Body(), swagger->Credentials()),
                           err.kind());
}

bool isStatusNotFound(const qvapi::Response* resp) { return resp && resp->StatusCode == 404; }
bool isStatusNotFound(const std::shared_ptr<qvapi::Response>& resp) { return isStatusNotFound(resp.get()); }

bool deleteGone(plugin::ResourceData& d, const std::shared_ptr<qvapi::Response>& resp, const std::string& what) {
  // A missing response counts as "not gone", so a failed connection is left for the caller to
  // report.
  if (!isStatusNotFound(resp)) return false;
  qvapi::logLine("[WARN] " + what + " was already gone when deleting it (404), removing from state");
  d.addWarning(what + " was already gone when deleting it",
               "The service answered 404 Not Found: it was deleted outside this configuration. It is removed "
               "from the state.");
  return true;
}

plugin::Error goneOnRead(plugin::ResourceData& d, const std::string& message) {
  qvapi::logLine("[WARN] " + message);
  d.setId("");
  return std::nullopt;
}

std::string importHint(const std::string& resourceType, const std::string& importId) {
  return "To manage it with this resource, import it with the ID " + plugin::quote(importId) +
         ":\n  terraform import " + resourceType + ".<name> '" + importId +
         "'\n(or tofu import, or an import block with id = " + plugin::quote(importId) + ")";
}

std::string withImportHint(const std::string& message, const std::shared_ptr<qvapi::Response>& resp,
                           const std::string& resourceType, const std::string& importId) {
  if (!resp || resp->StatusCode != 409) return message;
  return message + "\n\nThe object already exists on the service, but is not in the state. " +
         importHint(resourceType, importId);
}

std::string withImportHint(const std::string& message, SeenAfterConflict seen,
                           const std::shared_ptr<qvapi::Response>& resp, const std::string& resourceType,
                           const std::string& importId) {
  if (seen == SeenAfterConflict::There) return withImportHint(message, resp, resourceType, importId);
  // `There` has returned above, so what passes this line is a 409 whose object the read found
  // gone.
  if (seen == SeenAfterConflict::Unread || !resp || resp->StatusCode != 409) return message;
  return message + "\n\nThe service still refuses the key, but no read finds an object under it (ID " +
         plugin::quote(importId) + "); try the apply again in a moment.";
}

qvapi::PatchOperation patchRemove(const std::string& path) { return {"remove", path, nullptr}; }

std::vector<qvapi::PatchOperation> dropUnchanged(std::vector<qvapi::PatchOperation> planned,
                                                 const std::vector<qvapi::PatchOperation>& prior) {
  // Holds views and pointers into `prior`, which outlives the map; emplace keeps the first entry
  // if a path occurs twice.
  std::map<std::string_view, const qvapi::Any*> before;
  for (const auto& op : prior)
    if (op.Op == "replace") before.emplace(op.Path, &op.Value);
  std::vector<qvapi::PatchOperation> out;
  out.reserve(planned.size());
  for (auto& op : planned) {
    // Adds and removes take the end iterator and are therefore kept, even if `prior` has a replace
    // with the same path.
    auto it = op.Op == "replace" ? before.find(op.Path) : before.end();
    if (it == before.end() || *it->second != op.Value) out.push_back(std::move(op));
  }
  return out;
}

int randomRetryPauseMillis() {
  RetryRandom& r = retryRandom();
  qvsync::MutexLock lock(r.mu);
  // Both bounds of the distribution are inclusive: 200 + 0 up to 200 + 299.
  return 200 + std::uniform_int_distribution<int>(0, 299)(r.gen);
}

void randomRetrySleep(const qvapi::Context& ctx) {
  std::chrono::milliseconds pause(randomRetryPauseMillis());
  RetrySleeper s;
  {
    qvsync::MutexLock lock(sleeperMutex);
    // Copied so that it runs outside the lock; otherwise parallel pauses would queue up, and a
    // sleeper calling setRetrySleeper would deadlock.
    s = sleeper;
  }
  if (s)
    s(pause);
  else
    ctx.SleepFor(pause);
}

RetrySleeper setRetrySleeper(RetrySleeper s) {
  qvsync::MutexLock lock(sleeperMutex);
  RetrySleeper old = std::move(sleeper);
  sleeper = std::move(s);
  return old;
}

std::vector<std::any> stringSliceToInterfaceSlice(const std::vector<std::string>& in) {
  return std::vector<std::any>(in.begin(), in.end());
}

}  // namespace quorvel
