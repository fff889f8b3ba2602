// Test fixture: an in-process HTTP server on 127.0.0.1 that records every request (method, raw
// target, headers, body, client port) and answers with queued canned replies.
#pragma once

#include <httplib.h>

#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qvtest {

// Runs an httplib server on its own thread and logs what clients send. Requests reach handle(),
// which appends a RecordedRequest and picks the reply: the front of the queue, or the default once
// the queue is empty. Tests queue replies before sending and read copies of the log afterwards;
// one mutex guards queue, default and log.
struct RecordedRequest {
  std::string method;
  std::string target;  // path and query exactly as sent
  httplib::Headers headers;
  std::string body;
  int remotePort = 0;

  // An absent header gives an empty vector, and a header sent twice gives both values.
  std::vector<std::string> values(const std::string& name) const {
    std::vector<std::string> out;
    auto range = headers.equal_range(name);
    for (auto it = range.first; it != range.second; ++it) out.push_back(it->second);
    return out;
  }
};

struct CannedReply {
  int status = 200;
  std::string body = "{}";
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
};

class RecordingServer {
 public:
  RecordingServer() {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
    const char* any = ".*";
    server_.Get(any, handler);
    server_.Post(any, handler);
    server_.Put(any, handler);
    server_.Patch(any, handler);
    server_.Delete(any, handler);
    // A low limit would make the server close reused connections, and the client's new ports would
    // inflate connections().
    server_.set_keep_alive_max_count(10000);
    server_.set_tcp_nodelay(true);
    // Set before the thread starts and not written again, so baseURL() reads it without the lock.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~RecordingServer() {
    // Ends listen_after_bind(); without it join() would block.
    server_.stop();
    thread_.join();
  }

  std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void enqueue(CannedReply r) {
    std::lock_guard<std::mutex> lock(mu_);
    queue_.push_back(std::move(r));
  }
  void setDefault(CannedReply r) {
    std::lock_guard<std::mutex> lock(mu_);
    default_ = std::move(r);
  }
  std::vector<RecordedRequest> requests() const {
    std::lock_guard<std::mutex> lock(mu_);
    return log_;
  }
  size_t connections() const {  // distinct client ports seen
    std::lock_guard<std::mutex> lock(mu_);
    std::set<int> ports;
    for (const auto& r : log_) ports.insert(r.remotePort);
    return ports.size();
  }
  void clearQueue() {
    std::lock_guard<std::mutex> lock(mu_);
    queue_.clear();
  }
  // Empties only the log: queued replies and the default stay, and connections() counts from zero
  // again.
  void clear() {
    std::lock_guard<std::mutex> lock(mu_);
    log_.clear();
  }

 private:
  void handle(const httplib::Request& req, httplib::Response& res) {
    CannedReply reply;
    {
      // One lock covers logging and choosing, so log order matches reply order: with a single 503
      // queued, the first request logged gets 503 and the second gets the default.
      std::lock_guard<std::mutex> lock(mu_);
      log_.push_back({req.method, req.target, req.headers, req.body, req.remote_port});
      if (!queue_.empty()) {
        reply = queue_.front();
        queue_.pop_front();
      } else {
        reply = default_;
      }
    }
    res.status = reply.status;
    for (const auto& [k, v] : reply.headers) res.set_header(k, v);
    if (!reply.body.empty() || !reply.contentType.empty()) res.set_content(reply.body, reply.contentType.c_str());
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mu_;
  std::deque<CannedReply> queue_;
  CannedReply default_;
  std::vector<RecordedRequest> log_;
};

}  // namespace qvtest
