// Diagnostics the framework hands back to the host: severity, summary and the attribute path the
// host points at. Paths are steps of attribute names and element keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plugin {

struct PathStep {
  enum class Kind { Attribute, KeyString, KeyInt };
  Kind kind = Kind::Attribute;
  std::string name;  // attribute name or string key
  int64_t index = 0;
  static PathStep attr(std::string n) { return {Kind::Attribute, std::move(n), 0}; }
  static PathStep key(std::string k) { return {Kind::KeyString, std::move(k), 0}; }
  static PathStep at(int64_t i) { return {Kind::KeyInt, {}, i}; }
  bool operator==(const PathStep&) const = default;
};
using AttributePath = std::vector<PathStep>;

struct Diagnostic {
  enum class Severity { Error = 1, Warning = 2 };
  Severity severity = Severity::Error;
  std::string summary;
  std::string detail;
  std::optional<AttributePath> attribute;
};
using Diagnostics = std::vector<Diagnostic>;

inline Diagnostic errorDiag(std::string summary, std::optional<AttributePath> path = std::nullopt) {
  return {Diagnostic::Severity::Error, std::move(summary), {}, std::move(path)};
}
inline Diagnostic warningDiag(std::string summary, std::optional<AttributePath> path = std::nullopt) {
  return {Diagnostic::Severity::Warning, std::move(summary), {}, std::move(path)};
}
inline bool hasError(const Diagnostics& d) {
  for (const auto& x : d)
    if (x.severity == Diagnostic::Severity::Error) return true;
  return false;
}

// A warning for the host from below the provider code (the REST client's retry summary): it joins
// the diagnostics of the lifecycle call running on this thread; outside one it is dropped.
void addCallWarning(const std::string& summary, const std::string& detail);
// While alive, addCallWarning on this thread appends to `into` (the framework, around a call).
// Thread safety: per thread (a thread-local slot); one per call, made and ended on its thread.
class CallWarnings {
 public:
  explicit CallWarnings(Diagnostics& into);
  ~CallWarnings();
  CallWarnings(const CallWarnings&) = delete;
  CallWarnings& operator=(const CallWarnings&) = delete;

 private:
  Diagnostics* outer_;
};

// Go's %q of a text for messages (one implementation: gotext::quoteShort, which cuts a huge one).
std::string quote(const std::string& s);

}  // namespace plugin
