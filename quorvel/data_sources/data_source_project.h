// The `quorvel_project` data source: a project looked up by its key, with the attributes the
// project resource reads (every environment of the project in `environments`).
#pragma once

#include "plugin/framework/schema.h"

namespace quorvel {

plugin::Resource dataSourceProject();

}  // namespace quorvel
