// ResourceData: the per-call accessor a lifecycle function reads and writes attributes through.
// Reads see the planned (or stored) values plus what the function set; absent reads as zero.
#pragma once

#include <any>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "plugin/framework/attribute_schema.h"
#include "plugin/framework/diagnostics.h"
#include "plugin/framework/lifecycle.h"

namespace plugin {

// Thread safety: one per call, owned by the thread running it; never shared or kept past the call.
class ResourceData {
 public:
  // `schema` must include `id`. `prior` is the stored state (null on create), `planned` what the
  // plan holds (equal to `prior` on read, delete and import).
  ResourceData(const SchemaMap* schema, Value prior, Value planned);

  // Keys are attribute names or dotted paths into nested values ("environments.0.key").
  // Returns a value of its own: `for (const auto& e : d.get("x").asList())` is safe.
  Value get(const std::string& key) const;
  std::pair<Value, bool> getOk(const std::string& key) const;
  bool hasChange(const std::string& key) const;
  std::pair<Value, Value> getChange(const std::string& key) const;
  Error set(const std::string& key, const Value& value);

  std::string getString(const std::string& key) const { return get(key).asString(); }
  int64_t getInt(const std::string& key) const { return get(key).asInt(); }
  double getFloat(const std::string& key) const { return get(key).asDouble(); }
  bool getBool(const std::string& key) const { return get(key).asBool(); }
  Value::List getList(const std::string& key) const { return get(key).asList(); }

  // Typed writes for provider code; errors only for an unknown name or a misfit value.
  Error set(const std::string& key, const std::string& s) { return set(key, Value::string(s)); }
  Error set(const std::string& key, const char* s) { return set(key, Value::string(s)); }
  Error set(const std::string& key, bool b) { return set(key, Value::boolean(b)); }
  Error set(const std::string& key, int v) { return set(key, Value::integer(v)); }
  Error set(const std::string& key, int64_t v) { return set(key, Value::integer(v)); }
  Error set(const std::string& key, double v) { return set(key, Value::floating(v)); }
  Error set(const std::string& key, const std::vector<std::string>& v) { return set(key, Value::strings(v)); }

  std::string id() const;
  void setId(const std::string& id);

  // Diagnostics provider code adds beside (or instead of) its Error shorthand; the framework
  // returns them with the call's reply. A failed `set` adds an error at its attribute, so a read
  // need not check every write: the call fails once it returns.
  void addError(std::string summary, std::string detail = {}, std::optional<AttributePath> path = std::nullopt);
  void addWarning(std::string summary, std::string detail = {}, std::optional<AttributePath> path = std::nullopt);
  const Diagnostics& diagnostics() const { return diags_; }

  // One slot per refresh: exists leaves the record it fetched, and the read of the same refresh
  // takes it instead of fetching it again. Empty outside a refresh, and once taken.
  void keepFetched(std::any record) { fetched_ = std::move(record); }
  template <class T>
  std::optional<T> takeFetched() {
    std::optional<T> out;
    if (auto* p = std::any_cast<T>(&fetched_)) out = std::move(*p);
    fetched_.reset();
    return out;
  }

  // A write-only attribute's configured value (null when not configured, or outside apply): the
  // plan and the state never hold it. The framework hands over the configuration before apply.
  Value getWriteOnly(const std::string& key) const { return lookup(config_, key); }
  void setConfig(Value config) { config_ = std::move(config); }

  // The new state as the function left it, in the shape kept in the state; null when the ID is empty.
  // Apply, read and import all return it, so the same service object always gives the same state.
  Value state() const;
  // The prior state with only the attributes the function set: what a failed update leaves.
  Value stateFromPrior() const;
  const SchemaMap& schema() const { return *schema_; }
  // The stored state the call started from (null on create).
  const Value& priorState() const { return prior_; }

 private:
  const Schema* schemaAt(const std::string& key) const;
  Value lookup(const Value& root, const std::string& key) const;

  const SchemaMap* schema_;
  Value prior_;
  Value planned_;
  Value current_;
  Value config_;
  std::set<std::string> written_;
  Diagnostics diags_;
  std::any fetched_;
};

// Splits a dotted path into its parts ("a.0.b" -> a, 0, b).
std::vector<std::string> splitPath(const std::string& key);
// The attribute path of a dotted key, digits read as list indexes ("a.0.b" -> a, [0], b).
AttributePath attributePath(const std::string& key);

}  // namespace plugin
