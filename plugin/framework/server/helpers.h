// The steps every request handler of ProviderServer shares: reading host values into the schema's
// form, and running provider code so that what it reports or throws becomes diagnostics.
#pragma once

#include <functional>
#include <string>

#include "plugin/framework/attribute_schema.h"
#include "plugin/framework/diagnostics.h"
#include "plugin/framework/lifecycle.h"
#include "plugin/framework/provider_server.h"
#include "plugin/framework/resource_data.h"
#include "plugin/framework/value.h"

// ProviderServer's private steps several handlers share (the type lookups, the session, the
// identity reply) are defined in helpers.cpp beside these.
namespace plugin::server {

// Whether the host sent the value at all (msgpack or JSON).
bool present(const DynamicValue& dv);
// Decodes a host value; a malformed one becomes an error diagnostic naming `what`.
bool decode(const DynamicValue& dv, const Type& t, const char* what, Value& out, Diagnostics& diags);
// Puts `v` in the schema's form (every attribute, canonical sets); a value that cannot be is an error.
bool conform(const SchemaMap& schema, Value& v, const char* what, Diagnostics& diags);
void append(Diagnostics& diags, const Diagnostics& more);

// Runs provider code: an exception it lets out becomes an error, not a failed gRPC call.
Error guarded(const char* what, const std::function<Error()>& fn);
// Runs a lifecycle function over `d`: what it added to `d` and its Error shorthand join `diags`.
// True when the call failed (the shorthand, or any error it added, a failed `set` included).
bool failedCall(const char* what, const ResourceData& d, const std::function<Error()>& fn, Diagnostics& diags);

// The host shows a refreshed object that is gone only as one to create; this says why.
Diagnostic goneWarning(const std::string& type, const std::string& id);

}  // namespace plugin::server
