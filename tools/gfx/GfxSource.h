#pragma once
// One XML text source of the graphics tools (fonts, image sets), held with
// its name so that every error names the file and the line:
// "<name>:<line>: <message>".

#include <pugixml.hpp>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace zel {
class CError;
}

namespace zel::tools {

// Throws ToolError "<what>: <the error's first line>" for an error of the
// library, which is deleted; nothing for null.
void throwIfError(CError* error, const std::string& what);

class GfxSource {
public:
  // Parses the text; a malformed document throws ToolError with its line.
  GfxSource(std::string name, std::string_view text);
  GfxSource(const GfxSource&) = delete;
  GfxSource& operator=(const GfxSource&) = delete;

  // The document element, which must be named root.
  pugi::xml_node root(const char* name) const;

  // The 1-based line of a node.
  int line(const pugi::xml_node& node) const;
  [[noreturn]] void fail(const pugi::xml_node& node, const std::string& message) const;

  // Refuses attributes outside the list and child elements when leaf.
  void onlyAttributes(const pugi::xml_node& node, std::initializer_list<const char*> allowed) const;
  // A required attribute, not empty.
  std::string text(const pugi::xml_node& node, const char* attribute) const;
  // A finite number; def when absent, or an error when required.
  double number(const pugi::xml_node& node, const char* attribute, double def, bool required = false) const;
  // A whole number in [low, high]; def when absent.
  int64_t integer(const pugi::xml_node& node, const char* attribute, int64_t def, int64_t low, int64_t high,
                  bool required = false) const;
  // Child elements only: comments pass, text and other nodes are errors.
  void onlyElements(const pugi::xml_node& node) const;

  const std::string& name() const { return m_name; }

private:
  int lineAtOffset(std::ptrdiff_t offset) const;

  std::string m_name;
  std::string m_text;
  pugi::xml_document m_doc;
};

} // namespace zel::tools
