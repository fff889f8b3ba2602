// The versions of libcurl, OpenSSL, gRPC and protobuf the plug-in was built with, and how they are
// linked, as the one "[DEBUG]" line a start logs (crash reports and support start from it).
#pragma once

#include <string>

namespace quorvel {

std::string buildRecordLine();

}  // namespace quorvel
