// A multipart/form-data writer with a random boundary: plain fields and file parts, built whole
// in memory.
#pragma once

#include <string>
#include <string_view>

#include "api-client/error.h"

namespace qvapi {

// Thread safety: one per request body, on one thread.
class MultipartWriter {
 public:
  MultipartWriter();
  const std::string& Boundary() const { return boundary_; }
  std::string FormDataContentType() const { return "multipart/form-data; boundary=" + boundary_; }
  void WriteField(std::string_view name, std::string_view value);
  void WriteFile(std::string_view field, std::string_view fileName, std::string_view content);
  std::string Close();  // the whole document with its closing boundary

 private:
  void beginPart(const std::string& headers);
  std::string boundary_;
  std::string body_;
  bool first_ = true;
};

// Appends the file at path as a form-file part named field (file name: the path's last element).
error addFile(MultipartWriter& w, const std::string& field, const std::string& path);

}  // namespace qvapi
