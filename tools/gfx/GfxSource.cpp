/*
 * Parses an XML text and gives checked access to its nodes, turning every refusal into a ToolError
 * with a source position. The constructor keeps the text beside the parsed document, because line
 * numbers are found by counting newlines up to a node's offset. The readers of attributes and the
 * structure checks all report through fail, so callers need no error handling of their own.
 */
#include "gfx/GfxSource.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "Core/CError.h"
#include "common/ToolError.h"

namespace zel::tools {

void throwIfError(CError* error, const std::string& what) {
  if (!error) return;
  CString text;
  takeErrorText(error, text, false);
  throw ToolError(what + ": " + reinterpret_cast<const char*>(text.toUTF8().getData()));
}

GfxSource::GfxSource(std::string name, std::string_view text) : m_name(std::move(name)), m_text(text) {
  // Comments are kept as nodes, so code that walks children has to skip them. load_buffer parses a
  // copy, which leaves m_text intact for counting lines.
  const pugi::xml_parse_result parsed =
      m_doc.load_buffer(m_text.data(), m_text.size(), pugi::parse_default | pugi::parse_comments);
  if (!parsed)
    throw ToolError(m_name + ":" + std::to_string(lineAtOffset(parsed.offset)) + ": " + parsed.description());
}

int GfxSource::lineAtOffset(std::ptrdiff_t offset) const {
  const std::ptrdiff_t end = std::clamp<std::ptrdiff_t>(offset, 0, std::ptrdiff_t(m_text.size()));
  return 1 + int(std::count(m_text.begin(), m_text.begin() + end, '\n'));
}

int GfxSource::line(const pugi::xml_node& node) const { return lineAtOffset(node.offset_debug()); }

void GfxSource::fail(const pugi::xml_node& node, const std::string& message) const {
  std::string where = m_name;
  where += ":";
  where += std::to_string(line(node));
  where += ": <";
  where += node.name();
  where += ">: ";
  throw ToolError(where + message);
}

pugi::xml_node GfxSource::root(const char* name) const {
  const pugi::xml_node r = m_doc.document_element();
  if (!r) throw ToolError(m_name + ":1: no document element");
  if (std::string_view(r.name()) != name) fail(r, std::string("the root must be <") + name + ">");
  return r;
}

// An empty list refuses every attribute.
void GfxSource::onlyAttributes(const pugi::xml_node& node, std::initializer_list<const char*> allowed) const {
  for (const pugi::xml_attribute& a : node.attributes()) {
    bool known = false;
    for (const char* n : allowed) known = known || std::string_view(a.name()) == n;
    if (!known) fail(node, std::string("unknown attribute '") + a.name() + "'");
  }
}

void GfxSource::onlyElements(const pugi::xml_node& node) const {
  for (const pugi::xml_node& child : node.children()) {
    // Indentation doesn't get here, since the default parse options drop text that is only white
    // space.
    if (child.type() == pugi::node_comment || child.type() == pugi::node_element) continue;
    fail(node, "only elements belong here");
  }
}

std::string GfxSource::text(const pugi::xml_node& node, const char* attribute) const {
  const pugi::xml_attribute a = node.attribute(attribute);
  if (!a || !*a.value()) fail(node, std::string("attribute '") + attribute + "' missing or empty");
  return a.value();
}

double GfxSource::number(const pugi::xml_node& node, const char* attribute, double def, bool required) const {
  const pugi::xml_attribute a = node.attribute(attribute);
  if (!a) {
    if (required) fail(node, std::string("attribute '") + attribute + "' missing");
    return def;
  }
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(a.value(), &end);
  // The empty string needs its own test, as strtod stops at its end without an error. Trailing
  // characters leave *end set, and isfinite refuses the words inf and nan, which strtod accepts.
  if (!*a.value() || *end || errno || !std::isfinite(v))
    fail(node, std::string("'") + a.value() + "' of '" + attribute + "' is not a finite number");
  return v;
}

int64_t GfxSource::integer(const pugi::xml_node& node, const char* attribute, int64_t def, int64_t low, int64_t high,
                           bool required) const {
  const pugi::xml_attribute a = node.attribute(attribute);
  if (!a) {
    if (required) fail(node, std::string("attribute '") + attribute + "' missing");
    return def;
  }
  char* end = nullptr;
  errno = 0;
  // Base 0 takes the base from the prefix: 0x2026 is 8230, and 010 is octal 8.
  const long long v = std::strtoll(a.value(), &end, 0);
  // Only a value that is present is held to low and high; def is returned as given, so a caller
  // may pass one outside them.
  if (!*a.value() || *end || errno || v < low || v > high)
    fail(node, std::string("'") + a.value() + "' of '" + attribute + "' is not a whole number from " + std::to_string(low) +
                   " to " + std::to_string(high));
  return v;
}

} // namespace zel::tools
