// Test fixture: a bare HTTP/1.1 server on 127.0.0.1 for the faults a real server library will
// not produce: each request (Content-Length bodies) gets scripted raw bytes (after a delay), a
// dropped connection, bytes followed by silence, or an endless body. Records every request with
// its connection number.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qvtest {

class RawServer {
 public:
  struct Action {
    std::string bytes;                   // written as they are
    bool close = false;                  // close the connection after writing (no bytes: a dropped connection)
    bool stall = false;                  // after writing, keep the connection open and silent until the end
    std::chrono::milliseconds delay{0};  // before writing
    bool endless = false;                // after writing, send filler bytes until the client stops reading
    std::chrono::milliseconds drip{0};   // write the bytes one at a time, this far apart
  };
  struct Seen {
    std::string method, target, head, body;
    int connection = 0;  // 1 for the first connection accepted, and so on
  };

  static Action reply(std::string bytes) { return {std::move(bytes), false, false}; }
  static Action replyAndClose(std::string bytes) { return {std::move(bytes), true, false}; }
  static Action drop() { return {"", true, false}; }
  static Action stallAfter(std::string bytes) { return {std::move(bytes), false, true}; }
  static Action replyAfter(std::chrono::milliseconds delay, std::string bytes) {
    return {std::move(bytes), false, false, delay};
  }
  static Action endlessAfter(std::string bytes) { return {std::move(bytes), false, false, {}, true}; }
  static Action dripped(std::string bytes, std::chrono::milliseconds apart) {
    return {std::move(bytes), false, false, {}, false, apart};
  }
  static std::string ok(const std::string& json) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(json.size()) +
           "\r\n\r\n" + json;
  }

  RawServer() {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 16) != 0) std::abort();
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  ~RawServer() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stopping_ = true;
      for (int fd : fds_)
        if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    }
    wake_.notify_all();
    acceptor_.join();
    for (auto& t : workers_) t.join();
    ::close(listen_);
  }

  std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void enqueue(Action a) {
    std::lock_guard<std::mutex> lock(mu_);
    script_.push_back(std::move(a));
  }
  std::vector<Seen> requests() const {
    std::lock_guard<std::mutex> lock(mu_);
    return seen_;
  }
  // Filler bytes an endless body has sent so far.
  size_t endlessBytesSent() const { return bytesSent_; }
  // Connections neither side has closed yet.
  int openConnections() const {
    std::lock_guard<std::mutex> lock(mu_);
    int n = 0;
    for (int fd : fds_) n += fd >= 0 ? 1 : 0;
    return n;
  }

 private:
  void acceptLoop() {
    for (;;) {
      pollfd p{listen_, POLLIN, 0};
      ::poll(&p, 1, 20);
      std::lock_guard<std::mutex> lock(mu_);
      if (stopping_) return;
      if (!(p.revents & POLLIN)) continue;
      int fd = ::accept(listen_, nullptr, nullptr);
      if (fd < 0) continue;
      fds_.push_back(fd);
      int n = static_cast<int>(fds_.size());
      workers_.emplace_back([this, fd, n] { serve(fd, n); });
    }
  }

  // One request from the connection, or false when it closed first.
  static bool readRequest(int fd, std::string& buf, Seen& out) {
    size_t end;
    while ((end = buf.find("\r\n\r\n")) == std::string::npos)
      if (!fill(fd, buf)) return false;
    out.head = buf.substr(0, end);
    size_t sp1 = out.head.find(' '), sp2 = out.head.find(' ', sp1 + 1);
    out.method = out.head.substr(0, sp1);
    out.target = out.head.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t length = 0;
    std::string lower = out.head;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (size_t at = lower.find("\r\ncontent-length:"); at != std::string::npos)
      length = std::stoul(lower.substr(at + 17));
    while (buf.size() < end + 4 + length)
      if (!fill(fd, buf)) return false;
    out.body = buf.substr(end + 4, length);
    buf.erase(0, end + 4 + length);
    return true;
  }
  static bool fill(int fd, std::string& buf) {
    char chunk[4096];
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buf.append(chunk, static_cast<size_t>(n));
    return true;
  }

  void serve(int fd, int connection) {
    std::string buf;
    for (;;) {
      Seen req;
      if (!readRequest(fd, buf, req)) break;
      req.connection = connection;
      Action a = reply(ok(R"({"key":"k"})"));  // names project "k", which the tests read
      {
        std::lock_guard<std::mutex> lock(mu_);
        seen_.push_back(req);
        if (!script_.empty()) {
          a = script_.front();
          script_.pop_front();
        }
      }
      if (a.delay.count() > 0) {
        std::unique_lock<std::mutex> lock(mu_);
        if (wake_.wait_for(lock, a.delay, [this] { return stopping_; })) break;
      }
      if (a.drip.count() > 0) {
        bool stopped = false;
        for (size_t i = 0; i < a.bytes.size() && !stopped; ++i) {
          if (::send(fd, a.bytes.data() + i, 1, MSG_NOSIGNAL) <= 0) stopped = true;
          std::unique_lock<std::mutex> lock(mu_);
          stopped = stopped || wake_.wait_for(lock, a.drip, [this] { return stopping_; });
        }
        if (stopped) break;
      } else if (!a.bytes.empty()) {
        ::send(fd, a.bytes.data(), a.bytes.size(), MSG_NOSIGNAL);
      }
      if (a.endless) {
        const std::string filler(64 * 1024, 'x');
        while (::send(fd, filler.data(), filler.size(), MSG_NOSIGNAL) > 0) bytesSent_ += filler.size();
        break;
      }
      if (a.stall) {
        std::unique_lock<std::mutex> lock(mu_);
        wake_.wait(lock, [this] { return stopping_; });
        break;
      }
      if (a.close) break;
    }
    ::shutdown(fd, SHUT_RDWR);
    std::lock_guard<std::mutex> lock(mu_);
    for (auto& f : fds_)
      if (f == fd) f = -1;
    ::close(fd);
  }

  int listen_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::vector<std::thread> workers_;
  mutable std::mutex mu_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::vector<int> fds_;
  std::deque<Action> script_;
  std::vector<Seen> seen_;
  std::atomic<size_t> bytesSent_{0};
};

}  // namespace qvtest
