/*
 * Turns compiled bytes into a DataSetElement tree in one forward pass. The string pool is indexed
 * first, because the records refer to their strings by id; then the root record is walked
 * recursively, with element and runtimeTemplate calling each other. They share one read position
 * and one end, which a template body narrows while it is being read. A failure throws with the
 * byte position, so no partial tree is returned.
 */
#include "datasetc/DataSetDecoder.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/ToolError.h"

namespace zel::tools {
namespace {

class Decoder {
public:
  explicit Decoder(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  DataSetElement decode() {
    readStrings();
    DataSetElement root;
    root.tag = string32("the document tag id");
    const std::size_t rootAt = pos_;
    if (u8("the document root's kind") != 0) {
      fail(rootAt, "the document root is not an element record");
    }
    element(root, 1);
    if (pos_ != end_) {
      fail(pos_, "extra bytes after the document root's record (" + std::to_string(end_ - pos_) + ")");
    }
    return root;
  }

private:
  [[noreturn]] static void fail(std::size_t at, const std::string& message) {
    throw ToolError("malformed data set at byte " + std::to_string(at) + ": " + message);
  }

  std::uint32_t read32(std::size_t at) const {
    return static_cast<std::uint32_t>(bytes_[at]) | static_cast<std::uint32_t>(bytes_[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes_[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes_[at + 3]) << 24;
  }

  void readStrings() {
    if (bytes_.size() < 8) {
      fail(0, "only " + std::to_string(bytes_.size()) + " bytes, too short for the header");
    }
    // Held in 64 bits so that 4 * n and 8 + e cannot wrap: in 32 bits n = 0x40000000 would give 4
    // * n = 0 and pass the next check.
    const std::uint64_t n = read32(0);
    const std::uint64_t e = read32(4);
    if (4 * n > e) {
      fail(4, "the offset table of " + std::to_string(n) + " strings does not fit in E = " +
                  std::to_string(e));
    }
    if (8 + e > bytes_.size()) {
      fail(4, "E = " + std::to_string(e) + " runs past the end (" + std::to_string(bytes_.size()) +
                  " bytes)");
    }
    const auto* base = bytes_.data() + 8;
    // By now 4 * n <= e and e bytes are present, so a count taken from the input cannot reserve
    // more entries than a quarter of the file size.
    strings_.reserve(n);
    // Sound strings are disjoint: with their terminators they fit the pool.
    // Offsets that share bytes could decode a small file to gigabytes.
    const std::uint64_t pool = e - 4 * n;
    std::uint64_t taken = 0;
    for (std::uint64_t k = 0; k < n; ++k) {
      const std::uint64_t offset = read32(8 + 4 * k);
      if (offset < 4 * n || offset >= e) {
        fail(8 + 4 * k, "string " + std::to_string(k) + " starts outside the string pool");
      }
      const void* zero = std::memchr(base + offset, 0, e - offset);
      if (zero == nullptr) {
        fail(8 + offset, "string " + std::to_string(k) + " is not terminated inside the string pool");
      }
      const std::uint64_t length = static_cast<const std::uint8_t*>(zero) - (base + offset);
      // With n = 2 and e = 12 the pool has 4 bytes: "" and "ab" take 1 + 3 = 4 and fit, while two
      // ids that both point at "ab" would take 6 and are refused.
      taken += length + 1;
      if (taken > pool) {
        fail(8 + 4 * k, "string " + std::to_string(k) + " overlaps other strings in the string pool");
      }
      strings_.emplace_back(reinterpret_cast<const char*>(base + offset), length);
    }
    // Records start right after the pool. Until here pos_ and end_ are both 0, so readStrings must
    // run before u8, u16 or u32 can read anything.
    pos_ = 8 + e;
    end_ = bytes_.size();
  }

  void need(std::size_t size, const char* what) const {
    // The subtraction relies on pos_ never passing end_, which holds because the readers advance
    // only after this check.
    if (end_ - pos_ < size) {
      fail(pos_, std::string("unexpected end of ") + (bodies_ == 0 ? "data" : "template body") +
                     " reading " + what);
    }
  }
  std::uint8_t u8(const char* what) {
    need(1, what);
    return bytes_[pos_++];
  }
  std::uint16_t u16(const char* what) {
    need(2, what);
    const auto v = static_cast<std::uint16_t>(bytes_[pos_] | bytes_[pos_ + 1] << 8);
    pos_ += 2;
    return v;
  }
  std::uint32_t u32(const char* what) {
    need(4, what);
    const std::uint32_t v = read32(pos_);
    pos_ += 4;
    return v;
  }

  std::string lookup(std::size_t at, std::uint32_t id, const char* what) const {
    if (id >= strings_.size()) {
      fail(at, std::string(what) + " " + std::to_string(id) + " is not below N = " +
                   std::to_string(strings_.size()));
    }
    return std::string(strings_[id]);
  }
  std::string string16(const char* what) {
    // Saved before the read, since u16 moves pos_ and the error should point at the id itself.
    const std::size_t at = pos_;
    return lookup(at, u16(what), what);
  }
  std::string string32(const char* what) {
    const std::size_t at = pos_;
    return lookup(at, u32(what), what);
  }

  void element(DataSetElement& out, int depth) {
    const std::uint16_t attributes = u16("an attribute count");
    // A pair is two u16 ids, hence 4 bytes. Checking them all before the reserve makes a count of
    // 65535 in a tiny file fail here instead of allocating.
    need(4 * std::size_t{attributes}, "the attribute pairs");
    out.attributes.reserve(attributes);
    for (std::uint16_t i = 0; i < attributes; ++i) {
      DataSetAttribute& attribute = out.attributes.emplace_back();
      attribute.name = string16("an attribute name id");
      attribute.value = string16("an attribute value id");
    }
    const std::uint16_t children = u16("a child count");
    for (std::uint16_t i = 0; i < children; ++i) {
      // Tested per child, so a childless record at the deepest level is accepted and only a record
      // below it is refused. This also bounds the recursion.
      if (depth == kMaxDataSetNesting) {
        fail(pos_, "records nested deeper than " + std::to_string(kMaxDataSetNesting) + " levels");
      }
      // The reference stays valid through the recursion, which adds to child.children and not to
      // out.children.
      DataSetElement& child = out.children.emplace_back();
      child.tag = string16("a child tag id");
      child.name = string16("a child name id");
      const std::size_t kindAt = pos_;
      const std::uint8_t kind = u8("a record kind");
      if (kind == 0) {
        element(child, depth + 1);
      } else if (kind == 1) {
        runtimeTemplate(child, depth + 1);
      } else {
        fail(kindAt, "unknown record kind " + std::to_string(kind));
      }
    }
  }

  void runtimeTemplate(DataSetElement& out, int depth) {
    out.isTemplate = true;
    out.creator = string16("a creator tag id");
    const std::uint32_t length = u32("a template body length");
    if (length > end_ - pos_) {
      fail(pos_ - 4, "a template body of " + std::to_string(length) + " bytes runs past the end of " +
                         (bodies_ == 0 ? "the data" : "the enclosing template body"));
    }
    // Narrowing end_ makes need() stop reads at the body's edge, and the old end is put back once
    // the body is used up. The smallest body has 9 bytes: 4 for the tag id, 1 for the kind and 2
    // for each of the two counts.
    const std::size_t outerEnd = end_;
    end_ = pos_ + length;
    ++bodies_;
    const std::size_t tagAt = pos_;
    if (string32("a template body tag id") != out.creator) {
      fail(tagAt, "the template body's tag differs from its creator tag \"" + out.creator + "\"");
    }
    const std::size_t kindAt = pos_;
    if (u8("a template root kind") != 0) {
      fail(kindAt, "a template root is not an element record");
    }
    element(out, depth);
    if (pos_ != end_) {
      fail(pos_, "extra bytes in a template body after its root record (" + std::to_string(end_ - pos_) + ")");
    }
    end_ = outerEnd;
    --bodies_;
  }

  std::span<const std::uint8_t> bytes_;
  // Views into bytes_, valid only as long as the caller's buffer; lookup copies them, so the
  // finished tree does not depend on it.
  std::vector<std::string_view> strings_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  int bodies_ = 0; // template bodies the position is inside
};

} // namespace

DataSetElement decodeDataSet(std::span<const std::uint8_t> bytes) {
  return Decoder(bytes).decode();
}

} // namespace zel::tools
