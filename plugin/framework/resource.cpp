/*
 * Builds an importer that changes nothing and wraps a schema as a shared nested block.
 */
#include "plugin/framework/resource.h"

namespace plugin {

ImportFunc importStatePassthrough() {
  return [](ResourceData&, const Meta&) -> Error { return std::nullopt; };
}

std::shared_ptr<const Resource> blockOf(SchemaMap schema) {
  auto r = std::make_shared<Resource>();
  r->schema = std::move(schema);
  return r;
}

}  // namespace plugin
