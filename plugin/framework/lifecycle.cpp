/*
 * Turns a NotFound error into success with a cleared ID; success has kind Other, so it passes
 * through.
 */
#include "plugin/framework/lifecycle.h"

#include <cstdio>

#include "plugin/framework/resource_data.h"

namespace plugin {

Error goneWhenNotFound(ResourceData& d, Error err) {
  if (err.kind() != ErrorKind::NotFound) return err;
  std::fprintf(stderr, "[WARN] %s\n", err->c_str());
  std::fflush(stderr);
  d.setId("");
  return std::nullopt;
}

}  // namespace plugin
