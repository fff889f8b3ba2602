// Pages a list reply: "items" holds at most the page size (or a smaller "limit") starting at
// "offset", and "_links.next" points at the following page while one remains.
#pragma once

#include "emulator/common.h"
#include "emulator/router.h"

namespace emulator {

// The list document {"_links": {"self", "next"?}, "items": [...]} for all of `items`.
Json page(const Call& call, const Json& items);

// {"self": {"href": "/api/v2" + path, "type": "application/json"}}.
Json selfLinks(const std::string& path);

}  // namespace emulator
