// A small XML reader and escaper: elements, character data (entities and CDATA decoded),
// attributes, comments and declarations skipped. Enough for replies decoded into records.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "api-client/error.h"

namespace qvapi {

struct XmlNode {
  std::string name;  // local name, prefix removed
  std::string text;  // character data directly inside the element
  std::vector<XmlNode> children;
};

// Parses a document and returns its root element.
error parseXml(std::string_view doc, XmlNode& root);
void appendXmlEscaped(std::string& out, std::string_view s);

}  // namespace qvapi
