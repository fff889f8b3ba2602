// A plug-in with an empty provider schema: it exercises the server without the framework.
#include "plugin/protocol/serve.h"
#include "tfplugin5.grpc.pb.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

namespace {

class EmptyProvider final : public tfplugin5::Provider::Service, public plugin::StopsWork {
 public:
  // Never answers: a call still in flight when the host goes away.
  grpc::Status Configure(grpc::ServerContext*, const tfplugin5::Configure::Request*,
                         tfplugin5::Configure::Response*) override {
    plugin::callWaits();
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
  // Accepts any configuration and answers with it, so a large request is received and parsed in
  // full, and a large reply goes out in more writes than the socket takes at once.
  grpc::Status PrepareProviderConfig(grpc::ServerContext*, const tfplugin5::PrepareProviderConfig::Request* request,
                                     tfplugin5::PrepareProviderConfig::Response* response) override {
    *response->mutable_prepared_config() = request->config();
    return grpc::Status::OK;
  }
  // Waits for Stop, as a call held up by a slow service does.
  grpc::Status ReadResource(grpc::ServerContext*, const tfplugin5::ReadResource::Request*,
                            tfplugin5::ReadResource::Response*) override {
    plugin::callWaits();
    std::unique_lock<std::mutex> lock(mu_);
    stoppedCv_.wait(lock, [this] { return stopped_; });
    return grpc::Status::OK;
  }
  grpc::Status Stop(grpc::ServerContext*, const tfplugin5::Stop::Request*, tfplugin5::Stop::Response*) override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stopped_ = true;
    }
    stoppedCv_.notify_all();
    return grpc::Status::OK;
  }

 private:
  std::mutex mu_;
  std::condition_variable stoppedCv_;
  bool stopped_ = false;
};

}  // namespace

int main() { return plugin::serve(std::make_unique<EmptyProvider>()); }
