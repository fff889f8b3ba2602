// Everything provider code declares a provider with: attribute schemas, lifecycle signatures,
// resources, the provider, and the framework's schema helpers. Include the parts directly in new code.
#pragma once

#include "plugin/framework/attribute_schema.h"
#include "plugin/framework/host_schema.h"
#include "plugin/framework/lifecycle.h"
#include "plugin/framework/normalize.h"
#include "plugin/framework/provider.h"
#include "plugin/framework/resource.h"
#include "plugin/framework/set_hash.h"
#include "plugin/framework/value.h"
