#include "datasetc/DataSetTextReader.h"

#include <pugixml.hpp>

#include <algorithm>
#include <set>
#include <string>

#include "datasetc/DataSetTextForm.h"
#include "common/ToolError.h"

namespace zel::tools {
namespace {

class TextReader {
public:
  explicit TextReader(std::string_view text) : text_(text) {}

  DataSetElement read() {
    const pugi::xml_parse_result parsed =
        document_.load_buffer(text_.data(), text_.size(), pugi::parse_default, pugi::encoding_auto);
    if (!parsed) {
      throw ToolError(where(parsed.offset) + parsed.description());
    }
    pugi::xml_node root;
    for (const pugi::xml_node node : document_.children()) {
      if (node.type() != pugi::node_element) {
        fail(node, "text outside the document element");
      }
      if (root) {
        fail(node, "a second document element <" + std::string(node.name()) + ">");
      }
      root = node;
    }
    if (root.name() != kTextDocumentElement) {
      fail(root, "the document element must be <" + std::string(kTextDocumentElement) + ">, not <" +
                     root.name() + ">");
    }
    DataSetElement result;
    readElement(root, result, 1, true);
    return result;
  }

private:
  std::string where(std::ptrdiff_t offset) const {
    if (offset < 0 || static_cast<std::size_t>(offset) > text_.size()) {
      return {};
    }
    const auto line = 1 + std::count(text_.begin(), text_.begin() + offset, '\n');
    return "line " + std::to_string(line) + ": ";
  }

  [[noreturn]] void fail(const pugi::xml_node& node, const std::string& message) const {
    throw ToolError(where(node.offset_debug()) + message);
  }

  void readElement(const pugi::xml_node& node, DataSetElement& out, int depth, bool isRoot) {
    if (depth > kMaxDataSetNesting) {
      fail(node, "elements nested deeper than " + std::to_string(kMaxDataSetNesting) + " levels");
    }
    std::set<std::string_view> seen;
    bool hasCreator = false;
    for (const pugi::xml_attribute attribute : node.attributes()) {
      const std::string_view name = attribute.name();
      if (!seen.insert(name).second) {
        fail(node, "attribute \"" + std::string(name) + "\" repeated on <" + node.name() + ">");
      }
      if (name == kTextNameAttribute) {
        if (isRoot) {
          fail(node, "the document element has no name");
        }
        out.name = attribute.value();
      } else if (out.isTemplate && name == kTextCreatorAttribute) {
        out.creator = attribute.value();
        hasCreator = true;
      } else {
        out.attributes.push_back({std::string(name), attribute.value()});
      }
    }
    if (out.isTemplate && (!hasCreator || out.creator.empty())) {
      fail(node, "run-time template \"" + out.name + "\" needs a non-empty \"" +
                     std::string(kTextCreatorAttribute) + "\" attribute");
    }
    for (const pugi::xml_node child : node.children()) {
      if (child.type() != pugi::node_element) {
        fail(child, "text is not allowed inside <" + std::string(node.name()) + ">");
      }
      DataSetElement& record = out.children.emplace_back();
      record.tag = child.name();
      record.isTemplate = record.tag == kTextTemplateTag;
      readElement(child, record, depth + 1, false);
    }
  }

  std::string_view text_;
  pugi::xml_document document_;
};

} // namespace

DataSetElement readDataSetText(std::string_view text) {
  return TextReader(text).read();
}

} // namespace zel::tools
