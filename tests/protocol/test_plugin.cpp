// A plug-in with an empty provider schema: it exercises the server without the framework.
#include "plugin/protocol/serve.h"
#include "tfplugin5.grpc.pb.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

class EmptyProvider final : public tfplugin5::Provider::Service, public plugin::StopsWork {
 public:
  // Never answers: a call still in flight when the host goes away.
  grpc::Status Configure(grpc::ServerContext*, const tfplugin5::Configure::Request*,
                         tfplugin5::Configure::Response*) override {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  void stopWork() override {
    std::fprintf(stderr, "stopWork called\n");
    std::fflush(stderr);
  }
  grpc::Status GetSchema(grpc::ServerContext*, const tfplugin5::GetProviderSchema::Request*,
                         tfplugin5::GetProviderSchema::Response* response) override {
    response->mutable_provider()->mutable_block();
    return grpc::Status::OK;
  }
  // Accepts any configuration, so a large request is received and parsed in full.
  grpc::Status PrepareProviderConfig(grpc::ServerContext*, const tfplugin5::PrepareProviderConfig::Request*,
                                     tfplugin5::PrepareProviderConfig::Response*) override {
    return grpc::Status::OK;
  }
  grpc::Status Stop(grpc::ServerContext*, const tfplugin5::Stop::Request*, tfplugin5::Stop::Response*) override {
    return grpc::Status::OK;
  }
};

}  // namespace

int main() { return plugin::Serve(std::make_unique<EmptyProvider>()); }
