// The tfplugin5.Provider gRPC service: translates the host's messages to ProviderServer calls and
// back. Nothing protocol-specific leaks into provider code.
#pragma once

#include <functional>
#include <memory>

#include <grpcpp/grpcpp.h>

#include "plugin/framework/provider.h"

namespace plugin {

std::unique_ptr<grpc::Service> newGrpcProvider(const std::function<Provider()>& factory);

}  // namespace plugin
