/*
 * Turns legacy policy blocks into API policies and back, and maps policies to statements and the
 * reverse. Blocks are sorted as they are converted, and the set hash is taken from that converted
 * form, so the identity of a block and the content sent for it follow from the same step. The
 * other conversions copy lists in the order they arrive.
 */
#include "quorvel/blocks/policies_helper.h"

#include <algorithm>
#include <string>

#include "plugin/framework/resource.h"
#include "plugin/framework/set_hash.h"

namespace quorvel {

using plugin::Schema;
using plugin::Value;
using plugin::ValueType;

namespace {

// Sets, not lists: their order means nothing (they are sent sorted), so two blocks that differ only
// in that order are the same value, to the host and to the set that holds them.
Schema requiredStrings(std::string description) {
  Schema s{.type = ValueType::Set, .required = true};
  s.description = std::move(description);
  s.elem = plugin::elemOf(Schema{.type = ValueType::String});
  return s;
}

// Takes its argument by value, so the caller's list stays as it was. For example, proj/b, proj/a
// comes back as proj/a, proj/b.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());  // std::string compares bytes as unsigned, like the service
  return v;
}

// Policy and Statement carry the same five members.
template <class To, class From>
To sameMembers(const From& f) {
  // Lists are copied without sorting, so converting to the other record and back gives the same
  // content. A member added to both records must be added here too, or it is lost on the way.
  To t;
  t.Resources = f.Resources;
  t.NotResources = f.NotResources;
  t.Actions = f.Actions;
  t.NotActions = f.NotActions;
  t.Effect = f.Effect;
  return t;
}

}  // namespace

Schema policySchema(const char* deprecation) {
  plugin::SchemaMap block;
  block["resources"] = requiredStrings("Resource specifiers the policy applies to, e.g. proj/*.");
  block["actions"] = requiredStrings("Actions the policy allows or denies, e.g. * for every action.");
  block["effect"] = Schema{.type = ValueType::String,
                           .required = true,
                           .description = "Whether the policy allows or denies the actions, normally allow or deny."};
  Schema s{.type = ValueType::Set, .optional = true};
  s.description = "Legacy access policy blocks; the order of resources and actions does not matter.";
  s.deprecated = deprecation;
  // The set identifies its elements by this hash, which makes two blocks with reordered actions
  // collapse into one.
  s.setHash = policyHash;
  s.elemResource = plugin::blockOf(std::move(block));
  return s;
}

std::vector<qvapi::Policy> policiesFromResourceData(const plugin::ResourceData& d) {
  std::vector<qvapi::Policy> out;
  for (const auto& block : d.getList("policy")) out.push_back(policyFromResourceData(block));
  return out;
}

qvapi::Policy policyFromResourceData(const Value& block) {
  qvapi::Policy p;
  p.Effect = block.get("effect").asString();
  // The sort must happen here and not in the callers, because the hash relies on it as much as the
  // request does. NotResources and NotActions stay empty, as the block has no attributes for them.
  p.Resources = sorted(block.get("resources").asStrings());
  p.Actions = sorted(block.get("actions").asStrings());
  return p;
}

Value policiesToResourceData(const std::vector<qvapi::Policy>& policies) {
  Value::List out;
  out.reserve(policies.size());
  for (const auto& p : policies) {
    // NotResources and NotActions have no place in the block and are dropped, so a policy that
    // uses them does not survive a round trip through this form.
    out.push_back(Value::object({
        {"resources", Value::strings(p.Resources)},
        {"actions", Value::strings(p.Actions)},
        {"effect", Value::string(p.Effect)},
    }));
  }
  return Value::list(std::move(out));
}

int64_t policyHash(const Value& block) {
  // Whatever the conversion puts into the policy enters the hash. Changing the conversion or the
  // text form therefore changes the hash of existing blocks.
  return plugin::hashString(qvapi::toString(policyFromResourceData(block), false));
}

std::vector<qvapi::Policy> statementsToPolicies(const std::vector<qvapi::Statement>& statements) {
  std::vector<qvapi::Policy> out;
  out.reserve(statements.size());
  for (const auto& s : statements) out.push_back(sameMembers<qvapi::Policy>(s));
  return out;
}

std::vector<qvapi::Statement> policiesToStatements(const std::vector<qvapi::Policy>& policies) {
  std::vector<qvapi::Statement> out;
  out.reserve(policies.size());
  for (const auto& p : policies) out.push_back(sameMembers<qvapi::Statement>(p));
  return out;
}

}  // namespace quorvel
