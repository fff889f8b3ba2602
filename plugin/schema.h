// Everything provider code declares a provider with: attribute schemas, lifecycle signatures,
// resources, the provider, and the framework's schema helpers. Include the parts directly in new code.
#pragma once

#include "plugin/attribute_schema.h"
#include "plugin/host_schema.h"
#include "plugin/lifecycle.h"
#include "plugin/normalize.h"
#include "plugin/provider.h"
#include "plugin/resource.h"
#include "plugin/set_hash.h"
#include "plugin/value.h"
