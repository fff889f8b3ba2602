/*
 * Backs error::New with a private text holder; even an empty text gives a non-null error, hence a
 * failure.
 */
#include "api-client/error.h"

namespace qvapi {
namespace {
class TextError : public ErrorBase {
 public:
  explicit TextError(std::string t) : text_(std::move(t)) {}
  std::string Error() const override { return text_; }

 private:
  std::string text_;
};
}  // namespace

error error::New(std::string text) { return error(std::make_shared<TextError>(std::move(text))); }

}  // namespace qvapi
