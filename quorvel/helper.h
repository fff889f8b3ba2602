// Shared rules for service calls: rendering REST client errors, telling "gone" and "conflict" by
// an error's kind, building JSON-patch operations, and repeating an update call on 409 Conflict.
#pragma once

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "api-client/call.h"
#include "api-client/logger.h"
#include "api-client/records.h"
#include "plugin/framework/resource_data.h"

namespace quorvel {

// The error unchanged, unless it is a GenericSwaggerError: then "<status text>: <reply body>".
// The kind is kept.
qvapi::error handleQvapiErr(const qvapi::error& err);

// True exactly when a response exists and its status is 404.
bool isStatusNotFound(const std::shared_ptr<qvapi::Response>& resp);
bool isStatusNotFound(const qvapi::Response* resp);

// The gone and conflict rules read the kind the REST client gave the error: the service's 404
// (also one whose body broke off) and its 409. A transport failure is neither.
inline bool isNotFound(const qvapi::error& err) { return err.kind() == qvapi::ErrorKind::NotFound; }
inline bool isConflict(const qvapi::error& err) { return err.kind() == qvapi::ErrorKind::Conflict; }

// Delete rule of every resource: a 404 on delete means the object is already gone (deleted
// outside, or a saved plan applied late), which is what delete wants. Writes a "[WARN]" line
// naming `what` (e.g. "project \"shop\""), warns the host the same way, and answers true;
// answers false for any other reply.
bool deleteGone(plugin::ResourceData& d, const std::shared_ptr<qvapi::Response>& resp, const std::string& what);

// Read rule of every resource, for a 404: the object was deleted outside. Writes `message` as a
// "[WARN]" line and clears the ID; the framework tells the host the object is gone. Returns success.
plugin::Error goneOnRead(plugin::ResourceData& d, const std::string& message);

// Exists rule of every resource: a 404 answers false (writing `goneLog` first, when given);
// another failure answers `failed` of the rendered error; a reply found is kept for the read of
// the same refresh when `keep` is given (ResourceData::keepFetched).
template <class T>
std::pair<bool, plugin::Error> foundOnService(qvapi::Result<T> got, plugin::ResourceData* keep,
                                              const std::function<std::string(const qvapi::error&)>& failed,
                                              const std::string& goneLog = {}) {
  if (isNotFound(got.err)) {
    if (!goneLog.empty()) qvapi::logLine(goneLog);
    return {false, std::nullopt};
  }
  if (got.err) return {false, failed(handleQvapiErr(got.err))};
  if (keep) keep->keepFetched(std::move(got));
  return {true, std::nullopt};
}

// What a read works on: the reply exists kept in this refresh (ResourceData::keepFetched), else
// the reply of `get`, so a refresh sends one GET per object.
template <class F>
auto fetchForRead(plugin::ResourceData& d, F&& get) -> std::decay_t<std::invoke_result_t<F&>> {
  if (auto kept = d.takeFetched<std::decay_t<std::invoke_result_t<F&>>>()) return std::move(*kept);
  return get();
}

// What a read after a create's 409 saw of the object: nothing (no 409, or the read failed), the
// object (only then is an import the way out), or none.
enum class SeenAfterConflict { Unread, There, Gone };

// Create rule of every resource: when `resp` is a 409 reply (the object is already on the
// service, e.g. created by a request whose reply was lost), the message followed by how to adopt
// it: the import command for `resourceType` with the exact `importId`. Otherwise the message.
std::string withImportHint(const std::string& message, const std::shared_ptr<qvapi::Response>& resp,
                           const std::string& resourceType, const std::string& importId);
// The same for a create through createUnlessThere: the import only when a read found the object;
// a 409 for an object the read found gone says so.
std::string withImportHint(const std::string& message, SeenAfterConflict seen,
                           const std::shared_ptr<qvapi::Response>& resp, const std::string& resourceType,
                           const std::string& importId);

// "To manage it with this resource, import it with the ID ...": the import command for
// `resourceType` with `importId`, for the host's CLI and as an import block.
std::string importHint(const std::string& resourceType, const std::string& importId);

// The JSON value of a patch operand: texts, numbers, booleans, generic trees as themselves;
// lists, maps and wire records as their JSON encoding.
template <class T>
qvapi::Any patchValue(const T& v) {
  if constexpr (std::is_same_v<T, qvapi::Any>)
    return v;
  else if constexpr (std::is_convertible_v<const T&, std::string_view>)
    return qvapi::Any(std::string(std::string_view(v)));
  else if constexpr (std::is_same_v<T, float>)
    return qvapi::toAny(v);  // keeps the 32-bit shortest text
  else if constexpr (std::is_arithmetic_v<T>)
    return qvapi::Any(v);
  else
    return qvapi::toAny(v);
}

template <class T>
qvapi::PatchOperation patchAdd(const std::string& path, const T& value) {
  return {"add", path, patchValue(value)};
}
template <class T>
qvapi::PatchOperation patchReplace(const std::string& path, const T& value) {
  return {"replace", path, patchValue(value)};
}
qvapi::PatchOperation patchRemove(const std::string& path);  // "value" is written as null

// Update rule of every resource: `planned` less each "replace" that `prior` (the same list
// built from the stored state) holds with the same path and value; adds and removes stay, and
// the order is kept, so the order rules of the list still hold.
std::vector<qvapi::PatchOperation> dropUnchanged(std::vector<qvapi::PatchOperation> planned,
                                                 const std::vector<qvapi::PatchOperation>& prior);
// The same for a list built by `build` from resource data: built from `d` and from a view of
// its stored state. Without a stored state (a create's follow-up patch) every operation stays.
template <class Build>
std::vector<qvapi::PatchOperation> changedOperations(const plugin::ResourceData& d, Build&& build) {
  std::vector<qvapi::PatchOperation> planned = build(d);
  if (d.priorState().isNull()) return planned;
  const plugin::ResourceData prior(&d.schema(), d.priorState(), d.priorState());
  return dropUnchanged(std::move(planned), build(prior));
}

// Pauses 200 to 499 ms, drawn from a process-wide random source seeded once from the clock; the
// pause ends early when the context is cancelled (the host's Stop). Safe from any thread: the
// random source and the sleeper are each under a lock.
void randomRetrySleep(const qvapi::Context& ctx);
int randomRetryPauseMillis();
// Test hook: replaces the pause (an empty function restores real sleeping); returns the old one.
using RetrySleeper = std::function<void(std::chrono::milliseconds)>;
RetrySleeper setRetrySleeper(RetrySleeper sleeper);

// An update call's last outcome was the service's 409: its error's kind; a result without an
// error (one not made by the REST client) by the reply's status.
template <class R>
bool endedInConflict(const R& result) {
  if (result.err) return isConflict(result.err);
  return result.resp && result.resp->StatusCode == 409;
}

// Performs the update call (one patch request; its result holds the reply, the response and the
// error), then repeats it (at most 5 times, pausing before each) while the last one ended in a
// conflict. Returns the last results unchanged. The context is the one the call sends with
// (required, so that every caller's pause wakes on Stop; the next attempt then fails at once
// without a request).
template <class F>
auto repeatUntilNoConflict(F&& call, const qvapi::Context& ctx) -> std::decay_t<std::invoke_result_t<F&>> {
  auto result = call();
  for (int retries = 0; endedInConflict(result) && retries < 5; ++retries) {
    qvapi::logPrintf("[DEBUG] received a 409 conflict. retrying");
    randomRetrySleep(ctx);
    result = call();
  }
  return result;
}

template <class T>
struct CreateOutcome {
  qvapi::Result<T> result;
  SeenAfterConflict seen = SeenAfterConflict::Unread;
};

// Create rule of every keyed type: a 409 says an object with the key is there, or was a moment
// ago (a replace or a renamed address deletes the old one in parallel with this create). `get`
// looks at it after each 409: gone (404) sends the create again; found, it may be going, so it is
// looked at again; each after the retry pause, 5 pauses in all. Found at the last look, the 409
// stands (seen: there); a failed look ends with the 409 at once (seen: unread).
template <class Post, class Get>
auto createUnlessThere(Post&& post, Get&& get, const qvapi::Context& ctx) -> CreateOutcome<decltype(post().value)> {
  CreateOutcome<decltype(post().value)> out{post()};
  for (int pauses = 0; isConflict(out.result.err); ++pauses) {
    auto got = get();
    const bool gone = isNotFound(got.err);
    out.seen = gone ? SeenAfterConflict::Gone : got.err ? SeenAfterConflict::Unread : SeenAfterConflict::There;
    if (out.seen == SeenAfterConflict::Unread || pauses == 5) return out;
    qvapi::logPrintf(gone ? "[DEBUG] received a 409 conflict for an object that is gone. creating it again"
                          : "[DEBUG] received a 409 conflict for an object that is there. looking again");
    randomRetrySleep(ctx);
    if (gone) out.result = post();
  }
  return out;
}

// A list of texts as generic values for writing into resource data, kept for that role: the
// reads hand their texts to `ResourceData::set` directly, so only tests call it.
std::vector<std::any> stringSliceToInterfaceSlice(const std::vector<std::string>& in);

}  // namespace quorvel
