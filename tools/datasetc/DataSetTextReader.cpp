/*
 * Parses UTF-8 XML into a DataSetElement tree. The text is checked for encoding, parsed by pugixml
 * with references left as written, and then walked recursively: readElement sorts attributes into
 * name, creator and plain ones, and valueOf decodes their references. Line numbers in errors are
 * counted from byte offsets into text_, so the caller's text must stay alive while the reader
 * runs.
 */
#include "datasetc/DataSetTextReader.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <utility>

#include "datasetc/DataSetTextForm.h"
#include "common/ToolError.h"
#include "datasetc/Utf8Text.h"

namespace zel::tools {
namespace {

class TextReader {
public:
  explicit TextReader(std::string_view text) : text_(text) {}

  DataSetElement read() {
    // The form is UTF-8: other bytes would pass into the data set unchanged
    // and make text that nothing reads back.
    if (const std::size_t bad = findInvalidUtf8(text_); bad != std::string_view::npos) {
      throw ToolError(where(std::ptrdiff_t(bad)) + "the text is not UTF-8");
    }
    // References are decoded here, not by the parser, so that an undefined
    // entity or a reference to no character is an error instead of text.
    const pugi::xml_parse_result parsed = document_.load_buffer(
        text_.data(), text_.size(), pugi::parse_default & ~pugi::parse_escapes, pugi::encoding_utf8);
    if (!parsed) {
      throw ToolError(where(parsed.offset) + parsed.description());
    }
    pugi::xml_node root;
    for (const pugi::xml_node node : document_.children()) {
      // The default parse options keep no comments, declarations or processing instructions, so a
      // node that is not an element is character data.
      if (node.type() != pugi::node_element) {
        fail(node, "text outside the document element");
      }
      if (root) {
        fail(node, "a second document element <" + std::string(node.name()) + ">");
      }
      root = node;
    }
    // A text without any element has already failed in load_buffer, so root is set here.
    if (root.name() != kTextDocumentElement) {
      fail(root, "the document element must be <" + std::string(kTextDocumentElement) + ">, not <" +
                     root.name() + ">");
    }
    // The root's tag stays empty: its element name belongs to the text form alone, and the writer
    // accepts only an empty document tag.
    DataSetElement result;
    readElement(root, result, 1, true);
    return result;
  }

private:
  std::string where(std::ptrdiff_t offset) const {
    // An offset that is negative or past the text gives no prefix, so the message stands without a
    // line.
    if (offset < 0 || static_cast<std::size_t>(offset) > text_.size()) {
      return {};
    }
    const auto line = 1 + std::count(text_.begin(), text_.begin() + offset, '\n');
    return "line " + std::to_string(line) + ": ";
  }

  [[noreturn]] void fail(const pugi::xml_node& node, const std::string& message) const {
    throw ToolError(where(node.offset_debug()) + message);
  }

  // The value with its references replaced: the five predefined entities
  // and character references to characters other than 0.
  std::string valueOf(const pugi::xml_node& node, const pugi::xml_attribute& attribute) const {
    const std::string context = "attribute \"" + std::string(attribute.name()) + "\" of <" + node.name() + ">: ";
    std::string out;
    for (const char* p = attribute.value(); *p != 0;) {
      if (*p != '&') {
        out += *p++;
        continue;
      }
      // The nearest ';' may lie well past the '&': "a & b;" gives the reference " b", which then
      // fails as an undefined entity.
      const char* end = std::strchr(p, ';');
      if (end == nullptr) {
        fail(node, context + "'&' starts no reference (write &amp;)");
      }
      const std::string_view reference(p + 1, static_cast<std::size_t>(end - p - 1));
      static constexpr std::pair<std::string_view, char> kEntities[] = {
          {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
      const auto* entity = std::find_if(std::begin(kEntities), std::end(kEntities),
                                        [&](const auto& e) { return e.first == reference; });
      if (entity != std::end(kEntities)) {
        out += entity->second;
      } else if (reference.size() > 1 && reference[0] == '#') {
        const bool hex = reference[1] == 'x';
        const std::string_view digits = reference.substr(hex ? 2 : 1);
        std::uint32_t code = 0;
        // Eight digits keep code within 32 bits (FFFFFFFF in hex, 99999999 in decimal), so no
        // accepted value has wrapped. Longer runs may wrap in the loop, but valid is already
        // false; this refuses extra leading zeros too.
        bool valid = !digits.empty() && digits.size() <= 8;
        for (const char c : digits) {
          const int digit = c >= '0' && c <= '9'             ? c - '0'
                            : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                            : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                          : -1;
          valid = valid && digit >= 0;
          // For "#x41" the digits are "41", and code goes from 0 to 4 to 4 * 16 + 1 = 65, the
          // letter A.
          code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit < 0 ? 0 : digit);
        }
        // Surrogates, D800 to DFFF, have no UTF-8 form, and a 0 would end the string early, since
        // the compiled pool ends its strings with a zero byte.
        if (!valid || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
          fail(node, context + "&" + std::string(reference) + "; is not a character a data set can hold");
        }
        appendUtf8(out, code);
      } else {
        fail(node, context + "undefined entity &" + std::string(reference) + ";");
      }
      p = end + 1;
    }
    return out;
  }

  void readElement(const pugi::xml_node& node, DataSetElement& out, int depth, bool isRoot) {
    if (depth > kMaxDataSetNesting) {
      fail(node, "elements nested deeper than " + std::to_string(kMaxDataSetNesting) + " levels");
    }
    std::set<std::string_view> seen;
    bool hasCreator = false;
    for (const pugi::xml_attribute attribute : node.attributes()) {
      const std::string_view name = attribute.name();
      // pugixml lets repeated attributes through, so they are caught here. The set's views point
      // at names held by document_.
      if (!seen.insert(name).second) {
        fail(node, "attribute \"" + std::string(name) + "\" repeated on <" + node.name() + ">");
      }
      if (name == kTextNameAttribute) {
        if (isRoot) {
          fail(node, "the document element has no name");
        }
        out.name = valueOf(node, attribute);
      } else if (out.isTemplate && name == kTextCreatorAttribute) {
        out.creator = valueOf(node, attribute);
        hasCreator = true;
      } else {
        out.attributes.push_back({std::string(name), valueOf(node, attribute)});
      }
    }
    if (out.isTemplate && (!hasCreator || out.creator.empty())) {
      fail(node, "run-time template \"" + out.name + "\" needs a non-empty \"" +
                     std::string(kTextCreatorAttribute) + "\" attribute");
    }
    for (const pugi::xml_node child : node.children()) {
      // The default parse options drop text made only of white space, so indentation between
      // elements does not end up here.
      if (child.type() != pugi::node_element) {
        fail(child, "text is not allowed inside <" + std::string(node.name()) + ">");
      }
      DataSetElement& record = out.children.emplace_back();
      record.tag = child.name();
      // Set before the recursion, because readElement consults isTemplate to decide how to treat
      // the creator attribute.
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
