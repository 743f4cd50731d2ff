/*
 * Flattens a DataSetElement tree into compiled bytes. The records go first into a buffer of their
 * own, and strings met on the way are given ids. Only after that walk are all strings known, so
 * assemble then lays out the header, offset table, sorted pool and records. An Encoder serves one
 * tree, as its strings and records pile up and are not reset.
 */
#include "datasetc/DataSetEncoder.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>

#include "common/ToolError.h"

namespace zel::tools {
namespace {

constexpr std::size_t kMaxStrings = 65536; // ids are u16
constexpr std::size_t kMaxCount = 65535;   // attribute and child counts are u16

std::string describe(const DataSetElement& element) {
  if (element.isTemplate) {
    return "run-time template \"" + element.name + "\"";
  }
  return "<" + element.tag + (element.name.empty() ? "" : " name=\"" + element.name + "\"") + ">";
}

class Encoder {
public:
  std::vector<std::uint8_t> encode(const DataSetElement& root) {
    if (root.isTemplate) {
      throw ToolError("the document root cannot be a run-time template");
    }
    id(""); // id 0 whether or not anything uses it
    put32(id(root.tag));
    element(root);
    return assemble();
  }

private:
  // Returns the id this text already has or hands out the next one, so strings_[k] is the text of
  // id k and equal texts share an id.
  std::uint16_t id(const std::string& text) {
    const auto found = ids_.find(text);
    if (found != ids_.end()) {
      return found->second;
    }
    // Checked before the cast: with 65536 strings the ids 0 to 65535 are used up, and the next one
    // would wrap to 0.
    if (strings_.size() == kMaxStrings) {
      throw ToolError("more than " + std::to_string(kMaxStrings) + " distinct strings");
    }
    const auto next = static_cast<std::uint16_t>(strings_.size());
    ids_.emplace(text, next);
    strings_.push_back(text);
    return next;
  }

  void put8(std::uint8_t v) { data_.push_back(v); }
  // Least significant byte first, as the decoder reads it: 0x1234 is stored as 34 12.
  void put16(std::uint16_t v) {
    put8(static_cast<std::uint8_t>(v));
    put8(static_cast<std::uint8_t>(v >> 8));
  }
  void put32(std::uint32_t v) {
    put16(static_cast<std::uint16_t>(v));
    put16(static_cast<std::uint16_t>(v >> 16));
  }
  static void patch32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
  }

  static std::uint16_t count(std::size_t n, const char* what, const DataSetElement& owner) {
    if (n > kMaxCount) {
      throw ToolError(describe(owner) + " has " + std::to_string(n) + " " + what + ", at most " +
                      std::to_string(kMaxCount) + " fit");
    }
    return static_cast<std::uint16_t>(n);
  }

  // Writing in file order interns the strings in the order of first appearance.
  void element(const DataSetElement& e) {
    put8(0);
    put16(count(e.attributes.size(), "attributes", e));
    for (const DataSetAttribute& attribute : e.attributes) {
      put16(id(attribute.name));
      put16(id(attribute.value));
    }
    put16(count(e.children.size(), "children", e));
    for (const DataSetElement& child : e.children) {
      put16(id(child.tag));
      put16(id(child.name));
      if (child.isTemplate) {
        runtimeTemplate(child);
      } else {
        element(child);
      }
    }
  }

  void runtimeTemplate(const DataSetElement& t) {
    put8(1);
    const std::uint16_t creator = id(t.creator);
    put16(creator);
    const std::size_t lengthAt = data_.size();
    // The length is unknown until the body is written, so four zero bytes hold its place and are
    // patched below. The length leaves out these four bytes but counts the tag id after them.
    put32(0);
    put32(creator);
    element(t);
    const std::size_t length = data_.size() - lengthAt - 4;
    if (length > std::numeric_limits<std::uint32_t>::max()) {
      throw ToolError(describe(t) + " has a body of more than 4 GB");
    }
    patch32(data_, lengthAt, static_cast<std::uint32_t>(length));
  }

  std::vector<std::uint8_t> assemble() const {
    const std::size_t n = strings_.size();
    std::vector<std::uint16_t> sorted(n);
    for (std::size_t i = 0; i < n; ++i) {
      sorted[i] = static_cast<std::uint16_t>(i);
    }
    // std::string compares as unsigned bytes, the pool's order.
    std::sort(sorted.begin(), sorted.end(),
              [this](std::uint16_t a, std::uint16_t b) { return strings_[a] < strings_[b]; });

    std::vector<std::uint8_t> out(8 + 4 * n);
    // Offsets count from the end of the 8-byte header, so the first string follows the table. For
    // "" (id 0) and "ab" (id 1) the table takes 8 bytes, the offsets are 8 and 9, and the final 12
    // goes into the header as E.
    std::uint64_t offset = 4 * n;
    for (const std::uint16_t k : sorted) {
      if (offset > std::numeric_limits<std::uint32_t>::max()) {
        throw ToolError("the string pool exceeds 4 GB");
      }
      // The pool is in sorted order but the table is indexed by id, so the offset goes to slot k
      // and not to the loop's position.
      patch32(out, 8 + 4 * std::size_t{k}, static_cast<std::uint32_t>(offset));
      out.insert(out.end(), strings_[k].begin(), strings_[k].end());
      out.push_back(0);
      offset += strings_[k].size() + 1;
    }
    // The loop tests only where a string starts; this catches a last string that ends beyond the
    // limit.
    if (offset > std::numeric_limits<std::uint32_t>::max()) {
      throw ToolError("the string pool exceeds 4 GB");
    }
    patch32(out, 0, static_cast<std::uint32_t>(n));
    patch32(out, 4, static_cast<std::uint32_t>(offset));
    out.insert(out.end(), data_.begin(), data_.end());
    return out;
  }

  std::unordered_map<std::string, std::uint16_t> ids_;
  std::vector<std::string> strings_;
  std::vector<std::uint8_t> data_;
};

} // namespace

std::vector<std::uint8_t> encodeDataSet(const DataSetElement& root) {
  return Encoder().encode(root);
}

} // namespace zel::tools
