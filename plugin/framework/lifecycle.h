// The signatures of a resource's lifecycle functions: each reads and writes its ResourceData and
// returns an Error (a text with a kind and an optional attribute path) or success. Meta is the
// provider's session from configure.
#pragma once

#include <any>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "plugin/framework/diagnostics.h"

namespace plugin {

class ResourceData;

// What went wrong, as far as the code that made the error knows; policies read it (a read that
// ends in NotFound means the object is gone). A plain text is `Other`.
enum class ErrorKind {
  Other,
  NotFound,      // the service answered 404
  Conflict,      // the service answered 409
  Refused,       // any other reply of status 300 or above
  Transport,     // no usable reply: connection, timeout, cancellation, an unreadable body
  InvalidInput,  // refused before any request: a bad value, an empty path parameter
};

// A lifecycle function's error: no value is success. It converts from std::nullopt and from a
// text, tests as a bool, and `*err` / `err->` give the text, as an optional text would.
class Error {
 public:
  Error() = default;
  Error(std::nullopt_t) {}
  Error(std::string message, ErrorKind kind = ErrorKind::Other, std::optional<AttributePath> path = std::nullopt)
      : message_(std::move(message)), kind_(kind), path_(std::move(path)) {}
  Error(const char* message) : Error(std::string(message)) {}
  Error(std::optional<std::string> message) : message_(std::move(message)) {}

  explicit operator bool() const { return message_.has_value(); }
  bool has_value() const { return message_.has_value(); }
  const std::string& operator*() const { return *message_; }
  std::string& operator*() { return *message_; }
  const std::string* operator->() const { return &*message_; }
  const std::string& value() const { return message_.value(); }
  std::string value_or(std::string fallback) const { return message_ ? *message_ : std::move(fallback); }
  // The kind of an error; success has none (`other`).
  ErrorKind kind() const { return message_ ? kind_ : ErrorKind::Other; }
  // The attribute the error is about, which the host points at; none for the resource as a whole.
  const std::optional<AttributePath>& path() const { return path_; }

  bool operator==(const Error&) const = default;
  // Against a text or none, as an optional text compares (the kind aside).
  bool operator==(std::nullopt_t) const { return !message_; }
  bool operator==(const std::optional<std::string>& text) const { return message_ == text; }
  bool operator==(const std::string& text) const { return message_ == text; }
  bool operator==(const char* text) const { return message_ == text; }

 private:
  std::optional<std::string> message_;
  ErrorKind kind_ = ErrorKind::Other;
  std::optional<AttributePath> path_;
};

// The error diagnostic the framework makes of an error: its text, at its attribute path.
inline Diagnostic diagnosticOf(const Error& err) { return errorDiag(*err, err.path()); }

// The gone policy of a read: a NotFound error means the object is gone, the same outcome as a
// read that clears the ID. Clears the ID, writes the error as a "[WARN]" log line, and answers
// success; any other outcome is returned unchanged.
Error goneWhenNotFound(ResourceData& d, Error err);
// The provider's session handed to every lifecycle function.
// Thread safety: every call gets a copy of the one Meta configure returned, on its own thread at
// once, so what it points to must be safe for concurrent use (quorvel's Client is read-only).
using Meta = std::any;

using CreateFunc = std::function<Error(ResourceData& d, const Meta& meta)>;
using ReadFunc = CreateFunc;
using UpdateFunc = CreateFunc;
using DeleteFunc = CreateFunc;
using ExistsFunc = std::function<std::pair<bool, Error>(ResourceData& d, const Meta& meta)>;
// Prepares the resource data of an import; the host reads the resource afterwards.
using ImportFunc = std::function<Error(ResourceData& d, const Meta& meta)>;
// Builds the provider's session from its configuration.
using ConfigureFunc = std::function<std::pair<Meta, Error>(ResourceData& d)>;

}  // namespace plugin
