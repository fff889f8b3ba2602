// The tfplugin5.Provider gRPC service: translates the host's messages to ProviderServer calls and
// back. Nothing protocol-specific leaks into provider code.
#pragma once

#include <functional>
#include <memory>

#include "tfplugin5.grpc.pb.h"

#include "plugin/framework/provider.h"

namespace plugin {

std::unique_ptr<tfplugin5::Provider::Service> newGrpcProvider(const std::function<Provider()>& factory);

}  // namespace plugin
