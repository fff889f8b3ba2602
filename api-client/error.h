// error: a nullable error value (empty means success) with its text; GenericSwaggerError is the
// error of a reply with status 300 or above, carrying the body, the status text and a decoded model.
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

// Thread safety: immutable; copies share one const ErrorBase, so any thread may read them.
class error {
 public:
  error() = default;
  explicit error(std::shared_ptr<const ErrorBase> e) : e_(std::move(e)) {}
  static error New(std::string text);  // a plain error with this text

  explicit operator bool() const { return e_ != nullptr; }
  bool ok() const { return e_ == nullptr; }
  std::string Error() const { return e_ ? e_->Error() : std::string(); }
  template <class T>
  const T* As() const {
    return dynamic_cast<const T*>(e_.get());
  }

 private:
  std::shared_ptr<const ErrorBase> e_;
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
