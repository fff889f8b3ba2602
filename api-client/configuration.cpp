/*
 * Creates a shared Configuration that starts with its member defaults.
 */
#include "api-client/configuration.h"

namespace qvapi {

std::shared_ptr<Configuration> NewConfiguration() { return std::make_shared<Configuration>(); }

}  // namespace qvapi
