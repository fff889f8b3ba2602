// The emulator as an object: binds, serves the API and the test controls on its own threads,
// and stops on request. main() and the tests both drive it through this interface.
#pragma once

#include "emulator/faults.h"
#include "emulator/rate_limit.h"
#include "emulator/request_log.h"
#include "emulator/router.h"
#include "emulator/store.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace emulator {

struct Options {
  std::string host = "127.0.0.1";
  int port = 0;            // 0: any free port
  std::string token;       // accepted as the bare Authorization value
  std::string oauthToken;  // accepted after "Bearer "
  size_t pageSize = 20;
  size_t maxBodyBytes = 1 << 20;  // larger bodies get 413, with a length or chunked
  size_t threads = 1024;          // connections served at once (a worker each, started as needed)
  size_t rateLimit = 0;           // API requests per second per token; 0: no limit
};

// Thread safety: start and stop from one controlling thread; requests are served on the worker
// pool's threads, each against the store under its lock; the counters are atomic.
class Emulator {
 public:
  explicit Emulator(Options options);
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  // Binds and starts serving on a background thread; returns the port, or -1 when binding
  // failed.
  int start();
  // Stops serving and waits for the serving thread; safe to call more than once.
  void stop();
  // Blocks until serving ends.
  void wait();

  // Serves one request on the calling thread, without a socket, as the server would (target,
  // method, headers, body and remote address as received); the fuzz harness drives it.
  // Exceptions reach the caller instead of becoming a 500.
  void serve(const httplib::Request& req, httplib::Response& res) { handle(req, res, req.body); }

  Store& store() { return store_; }
  size_t connections() const { return connections_.load(); }

 private:
  // Every request arrives here with its body, read under the body limit whatever its framing.
  void handle(const httplib::Request& req, httplib::Response& res, const std::string& body);
  void handleApi(const httplib::Request& req, httplib::Response& res, const std::string& path, const std::string& query,
                 const std::string& body);
  void handleControl(const httplib::Request& req, httplib::Response& res, const std::string& path,
                     const std::string& body);
  bool authorized(const httplib::Request& req) const;

  Options options_;
  Store store_;
  RequestLog log_;
  FaultTable faults_;
  Router router_;
  AccountLimit limit_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::atomic<bool> listenEnded_{false};
  std::atomic<size_t> connections_{0};
};

}  // namespace emulator

namespace emulator {

// A JSON reply with the service's content type, and the {"code", "message"} error reply.
void sendJson(httplib::Response& res, int status, const Json& body);
void sendError(httplib::Response& res, int status, const std::string& code, const std::string& message);

}  // namespace emulator
