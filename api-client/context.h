// Request context: an immutable key/value bag that carries credentials under contextKey keys and
// may be cancelled. Credentials: APIKey ("apikey"), a TokenSource ("token"), BasicAuth ("basic"),
// a bearer text ("accesstoken").
#pragma once

#include <any>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "api-client/error.h"

namespace qvapi {

struct APIKey {
  std::string Key;
  std::string Prefix;  // scheme word put before the key, empty for none
};

struct BasicAuth {
  std::string UserName;
  std::string Password;
};

// A key type of its own: only values stored under a contextKey are ever found by one.
class contextKey {
 public:
  explicit constexpr contextKey(const char* name) : name_(name) {}
  std::string String() const { return std::string("auth ") + name_; }
  std::string_view name() const { return name_; }
  bool operator==(const contextKey& o) const { return std::string_view(name_) == o.name_; }

 private:
  const char* name_;
};

inline constexpr contextKey ContextOAuth2{"token"};
inline constexpr contextKey ContextBasicAuth{"basic"};
inline constexpr contextKey ContextAccessToken{"accesstoken"};
inline constexpr contextKey ContextAPIKey{"apikey"};

struct OAuth2Token {
  std::string AccessToken;
  std::string TokenType;  // Bearer when empty
};

// Stored as std::shared_ptr<TokenSource> under ContextOAuth2.
// Thread safety: Token is called by concurrent requests: an implementation must be safe for that.
class TokenSource {
 public:
  virtual ~TokenSource() = default;
  virtual error Token(OAuth2Token& out) const = 0;
};

// Thread safety: immutable (With* return new contexts); cancelling is an atomic flag and a
// notify, so one Context may be read, waited on and cancelled from any threads at once.
class Context {
 public:
  static Context Background() { return Context(); }
  Context WithValue(contextKey key, std::any value) const;
  const std::any* Value(contextKey key) const;  // nullptr when absent
  template <class T>
  const T* ValueAs(contextKey key) const {
    const std::any* v = Value(key);
    return v ? std::any_cast<T>(v) : nullptr;
  }
  // A derived context and the function that cancels it (and every context derived from it).
  std::pair<Context, std::function<void()>> WithCancel() const;
  bool Cancelled() const;
  // Waits for the duration; returns false at once when the context is (or gets) cancelled.
  bool SleepFor(std::chrono::milliseconds d) const;

 private:
  struct Node;
  struct CancelFlag;
  std::shared_ptr<const Node> values_;
  std::shared_ptr<const CancelFlag> cancel_;
};

// A function called on a thread about to wait for the service (a request, a retry pause), so a
// server that runs calls on few threads can hand the next ones to another. None by default.
void SetWaitHook(void (*hook)());
void AboutToWait();

// The context argument of every operation: a context, a pointer to one, or nothing.
class ContextArg {
 public:
  ContextArg(const Context& c) : p_(&c) {}  // NOLINT: implicit by design
  ContextArg(const Context* c) : p_(c) {}   // NOLINT
  ContextArg(std::nullptr_t) {}             // NOLINT
  const Context* get() const { return p_; }

 private:
  const Context* p_ = nullptr;
};

}  // namespace qvapi
