// error: a nullable error value (empty means success) with its text and kind; GenericSwaggerError
// is the error of a reply with status 300 or above, carrying the body, the status text and a model.
#pragma once

#include <any>
#include <memory>
#include <string>
#include <vector>

namespace qvapi {

class ErrorBase {
 public:
  virtual ~ErrorBase() = default;
  virtual std::string Error() const = 0;
};

// What went wrong, set where the error is made: the status of an error reply; transport for an
// exchange that got no usable reply; InvalidInput for a request refused before it was sent.
enum class ErrorKind {
  Other,         // a plain text: nothing better is known
  NotFound,      // a 404 reply
  Conflict,      // a 409 reply
  Refused,       // any other reply of status 300 or above
  Transport,     // no usable reply: connection, timeout, cancellation, a reply cut short
  InvalidInput,  // not sent: an empty path parameter, a URL or method that cannot be sent
};
// The kind of a reply's status: NotFound, Conflict, Refused (300 or above), else Other.
ErrorKind kindOfStatus(int status);

// Thread safety: immutable; copies share one const ErrorBase, so any thread may read them.
class error {
 public:
  error() = default;
  explicit error(std::shared_ptr<const ErrorBase> e, ErrorKind kind = ErrorKind::Other)
      : e_(std::move(e)), kind_(kind) {}
  static error New(std::string text, ErrorKind kind = ErrorKind::Other);  // a plain error with this text

  explicit operator bool() const { return e_ != nullptr; }
  bool ok() const { return e_ == nullptr; }
  std::string Error() const { return e_ ? e_->Error() : std::string(); }
  ErrorKind kind() const { return e_ ? kind_ : ErrorKind::Other; }
  // The same error with another kind (for the caller that knows more than the maker).
  error withKind(ErrorKind kind) const { return error(e_, kind); }
  template <class T>
  const T* As() const {
    return dynamic_cast<const T*>(e_.get());
  }

 private:
  std::shared_ptr<const ErrorBase> e_;
  ErrorKind kind_ = ErrorKind::Other;
};

class GenericSwaggerError : public ErrorBase {
 public:
  GenericSwaggerError(std::string body, std::string error, std::any model = {},
                      std::vector<std::string> credentials = {})
      : body_(std::move(body)),
        error_(std::move(error)),
        model_(std::move(model)),
        credentials_(std::move(credentials)) {}
  std::string Error() const override { return error_; }
  const std::string& Body() const { return body_; }
  const std::any& Model() const { return model_; }  // empty when no model was decoded
  // What the request sent that an excerpt of the body must blank (Response::Credentials).
  const std::vector<std::string>& Credentials() const { return credentials_; }
  template <class T>
  const T* ModelAs() const {
    return std::any_cast<T>(&model_);
  }

 private:
  std::string body_;
  std::string error_;
  std::any model_;
  std::vector<std::string> credentials_;
};

}  // namespace qvapi
