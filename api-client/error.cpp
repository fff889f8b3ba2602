/*
 * Wraps a plain text in a shared, immutable error object and sorts reply statuses into error
 * kinds.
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

error error::New(std::string text, ErrorKind kind) { return error(std::make_shared<TextError>(std::move(text)), kind); }

ErrorKind kindOfStatus(int status) {
  if (status == 404) return ErrorKind::NotFound;
  if (status == 409) return ErrorKind::Conflict;
  // With 404 and 409 already returned above, 302 or 500 gives Refused and 200 gives Other.
  return status >= 300 ? ErrorKind::Refused : ErrorKind::Other;
}

}  // namespace qvapi
