/*
 * Builds a pugixml document from a DataSetElement tree and saves it as indented UTF-8. The tree
 * may come from compiled bytes that hold more than the text form can express, so nodes are checked
 * as they are added, by the same rules for reserved names that the reader applies. A failed check
 * throws before the save, so no partial text comes out.
 */
#include "datasetc/DataSetTextWriter.h"

#include <pugixml.hpp>

#include <set>
#include <sstream>
#include <string_view>

#include "datasetc/DataSetTextForm.h"
#include "common/ToolError.h"
#include "datasetc/Utf8Text.h"

namespace zel::tools {
namespace {

bool isUtf8(std::string_view text) {
  return findInvalidUtf8(text) == std::string_view::npos;
}

// The name characters the XML parser accepts: letters, '_', ':' and every
// non-ASCII byte to start; digits, '-' and '.' as well after that.
bool isXmlName(std::string_view name) {
  const auto startChar = [](unsigned char c) {
    return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
  };
  // "a-1" is accepted, while "1a", "-a" and the empty name are not.
  if (name.empty() || !startChar(static_cast<unsigned char>(name[0]))) {
    return false;
  }
  for (const char c : name.substr(1)) {
    const auto u = static_cast<unsigned char>(c);
    if (!startChar(u) && !(u >= '0' && u <= '9') && u != '-' && u != '.') {
      return false;
    }
  }
  // Bytes from 0x80 up passed one by one above; this makes sure that together they form valid
  // characters.
  return isUtf8(name);
}

std::string describe(const DataSetElement& element, bool isRoot) {
  if (isRoot) {
    return "the document root";
  }
  if (element.isTemplate) {
    return "run-time template \"" + element.name + "\"";
  }
  return "<" + element.tag + (element.name.empty() ? "" : " name=\"" + element.name + "\"") + ">";
}

class TextWriter {
public:
  std::string write(const DataSetElement& root) {
    if (!root.tag.empty()) {
      throw ToolError("the document tag \"" + root.tag + "\" has no text form (it must be empty)");
    }
    if (root.isTemplate || !root.name.empty()) {
      throw ToolError("the document root must be a plain element without a name");
    }
    // pugixml takes a zero-terminated string, which a string_view does not promise, hence the
    // copy.
    pugi::xml_node node = document_.append_child(std::string(kTextDocumentElement).c_str());
    element(root, node, true);
    std::ostringstream out;
    document_.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
  }

private:
  static void checkText(const std::string& text, const DataSetElement& owner, bool isRoot) {
    if (!isUtf8(text)) {
      throw ToolError(describe(owner, isRoot) + " holds text that is not UTF-8");
    }
  }

  void element(const DataSetElement& e, pugi::xml_node& node, bool isRoot) {
    if (!isRoot) {
      // The reader tells a template from an element by its tag alone, so a template must carry the
      // reserved tag and an element must not.
      if (e.isTemplate ? e.tag != kTextTemplateTag : (e.tag == kTextTemplateTag || !isXmlName(e.tag))) {
        throw ToolError(describe(e, isRoot) + ": the tag \"" + e.tag + "\" has no text form here");
      }
      checkText(e.name, e, isRoot);
      // An empty name is left out without loss, as the reader leaves the name empty when the
      // attribute is missing.
      if (!e.name.empty()) {
        node.append_attribute(std::string(kTextNameAttribute).c_str()).set_value(e.name.c_str());
      }
      if (e.isTemplate) {
        if (e.creator.empty()) {
          throw ToolError(describe(e, isRoot) + " has an empty creator tag");
        }
        checkText(e.creator, e, isRoot);
        node.append_attribute(std::string(kTextCreatorAttribute).c_str()).set_value(e.creator.c_str());
      }
    }
    std::set<std::string_view> seen;
    for (const DataSetAttribute& attribute : e.attributes) {
      const bool reserved = attribute.name == kTextNameAttribute ||
                            (e.isTemplate && attribute.name == kTextCreatorAttribute);
      // The insert comes last and returns false for a name already seen on this element. An
      // attribute called "creator" is refused only on a template, where it would clash with the
      // one added above.
      if (reserved || !isXmlName(attribute.name) || !seen.insert(attribute.name).second) {
        throw ToolError(describe(e, isRoot) + ": the attribute \"" + attribute.name +
                        "\" has no text form (reserved, repeated or not an XML name)");
      }
      checkText(attribute.value, e, isRoot);
      // pugixml escapes the value on saving, so characters such as '&' and '<' are passed as they
      // are.
      node.append_attribute(attribute.name.c_str()).set_value(attribute.value.c_str());
    }
    for (const DataSetElement& child : e.children) {
      // The tag enters the document before it is checked; the call below throws on a bad one, and
      // nothing has been saved by then.
      pugi::xml_node childNode = node.append_child(child.tag.c_str());
      element(child, childNode, false);
    }
  }

  pugi::xml_document document_;
};

} // namespace

std::string writeDataSetText(const DataSetElement& root) {
  return TextWriter().write(root);
}

} // namespace zel::tools
