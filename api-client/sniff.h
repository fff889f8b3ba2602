// MIME type sniffing of a byte body after the WHATWG algorithm (the common signatures).
#pragma once

#include <string>
#include <string_view>

namespace qvapi {

std::string sniffContentType(std::string_view data);

}  // namespace qvapi
