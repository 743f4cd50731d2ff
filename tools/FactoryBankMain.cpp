// zel_factorybank <text source> <output>
// Builds the factory bank from its readable text with the library's own
// preset and bank writers and writes it as one "abnk" block.
//
// <factory-bank name="Bank">
//   <preset name="5l8l:Default">
//     <entry key="modQXRMod.xo-freq" definition="audio.modMain.modQXRMod.xo-freq" value="100"/>
//     <entry key="instance-name" definition="audio.modMain.instance-name" text="Master"/>
//   </preset>
// </factory-bank>
//
// Each entry's state blob is the definition name followed by a storage
// stream of one group with one element: a float for "value", a string for
// "text".
#include <pugixml.hpp>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "Audio/CAudioPresetBank.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioParamValueBlock.h"
#include "Core/CError.h"
#include "Core/CWriteSeqBuffer.h"
#include "common/FileIo.h"
#include "common/ToolError.h"
#include "common/ToolMain.h"

namespace {

using zel::tools::ToolError;

zel::CString utf8(const char* text) {
  zel::CString s;
  s.fromUTF8(text);
  return s;
}

// Throws for an error, which is deleted.
void pass(zel::CError* e, const std::string& what) {
  // A null pointer means success, so calls that return an error can be wrapped directly.
  if (!e) return;
  zel::CString text;
  zel::takeErrorText(e, text, false);
  throw ToolError(what + ": " + reinterpret_cast<const char*>(text.toUTF8().getData()));
}

// Names an element for error messages by its tag and its offset in the parsed source.
std::string where(const pugi::xml_node& node) {
  // Appended piece by piece: GCC 12 warns (-Wrestrict) about "<" + std::string&&.
  std::string text("<");
  text += node.name();
  text += "> at offset ";
  text += std::to_string(node.offset_debug());
  return text;
}

// An empty value counts as missing. The returned pointer belongs to the parsed document and is
// valid only while that document lives.
const char* required(const pugi::xml_node& node, const char* attribute) {
  const pugi::xml_attribute a = node.attribute(attribute);
  if (!a || !*a.value()) throw ToolError(where(node) + ": attribute '" + attribute + "' missing or empty");
  return a.value();
}

// Rejects unknown attributes, so a misspelled name stops the build instead of being silently
// ignored.
void onlyAttributes(const pugi::xml_node& node, std::initializer_list<const char*> allowed) {
  for (const pugi::xml_attribute& a : node.attributes()) {
    bool known = false;
    for (const char* name : allowed) known = known || std::string(a.name()) == name;
    if (!known) throw ToolError(where(node) + ": unknown attribute '" + a.name() + "'");
  }
}

// The blob of one entry: definition name, then the storage stream.
void writeEntry(const pugi::xml_node& entry, zel::CByteBuffer& blob) {
  onlyAttributes(entry, {"key", "definition", "value", "text"});
  const pugi::xml_attribute value = entry.attribute("value"), text = entry.attribute("text");
  // Equal flags mean both attributes or neither. Presence is what counts here: text="" passes and
  // stores an empty string, while value="" passes and then fails the number check below.
  if (bool(value) == bool(text)) throw ToolError(where(entry) + ": give exactly one of 'value' and 'text'");

  zel::CAudioParamStorage storage;
  zel::CAudioParamData items;
  double v = 0;
  if (value) {
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an older value would
    // be taken for a failure.
    errno = 0;
    v = std::strtod(value.value(), &end);
    // Three separate failures: "" leaves end on the terminator and needs its own test, "12x"
    // leaves end on the x, and "1e999" is parsed whole but sets errno.
    if (!*value.value() || *end || errno) throw ToolError(where(entry) + ": '" + value.value() + "' is not a number");
    storage.setFormat({1, zel::CAudioParamDataItem::kTypeFloat, 0, 0});
  } else {
    // For text, the value slot holds what addString returns, so the block below has to carry items
    // along with the value.
    v = items.addString(utf8(text.value()));
    storage.setFormat({1, zel::CAudioParamDataItem::kTypeString, 0, 0});
  }
  zel::CAudioParamValueBlock block;
  block.count = 1;
  // Copied from the storage, so setFormat must have run in one of the branches above. The count of
  // 1 matches the single element both formats declare.
  block.format = storage.format;
  // The block only points at v and items; both are locals that must stay alive until applyValues
  // has run.
  block.values = &v;
  block.data = &items;
  storage.applyValues(block);

  zel::CWriteSeqBuffer out;
  // The definition name must be written before the storage stream, since that is the order within
  // the blob.
  pass(out.writeString(utf8(required(entry, "definition"))), where(entry));
  pass(storage.save(out, -1), where(entry));
  out.takeData(blob);
}

void build(int argc, char** argv) {
  if (argc != 3) throw ToolError("usage: zel_factorybank <text source> <output>");
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_file(argv[1]);
  if (!parsed) throw ToolError(std::string(argv[1]) + ": " + parsed.description() + " at offset " + std::to_string(parsed.offset));
  const pugi::xml_node root = doc.document_element();
  if (std::string(root.name()) != "factory-bank") throw ToolError(std::string(argv[1]) + ": the root must be <factory-bank>");
  onlyAttributes(root, {"name"});

  zel::CAudioPresetBank bank;
  bank.name = utf8(required(root, "name"));
  for (const pugi::xml_node& node : root.children()) {
    // With pugixml's default parsing, comments and whitespace between elements produce no nodes,
    // so they are accepted here, while stray text stops the build.
    if (node.type() != pugi::node_element) throw ToolError(where(root) + ": only <preset> elements belong here");
    if (std::string(node.name()) != "preset") throw ToolError(where(node) + ": expected <preset>");
    onlyAttributes(node, {"name"});
    // The preset is created inside the bank's own list, so filling it through this pointer fills
    // the bank, in source order.
    zel::CAudioPreset* preset = zel::appendNewPreset(bank.presets);
    preset->name = utf8(required(node, "name"));
    for (const pugi::xml_node& entry : node.children()) {
      if (entry.type() != pugi::node_element || std::string(entry.name()) != "entry")
        throw ToolError(where(node) + ": only <entry> elements belong here");
      const zel::CString key = utf8(required(entry, "key"));
      // Must come before findOrAddEntry, which would hand back the existing entry for a repeated
      // key. The check is per preset: two presets may use the same key.
      if (preset->entries.find(key)) throw ToolError(where(entry) + ": key repeated");
      writeEntry(entry, preset->findOrAddEntry(key));
    }
  }

  // The bank is first serialised on its own, because the compressed block is made from the
  // finished content and needs a second buffer.
  zel::CWriteSeqBuffer stream;
  pass(bank.save(stream), "bank");
  zel::CByteBuffer content;
  stream.takeData(content);
  zel::CWriteSeqBuffer file;
  pass(file.writeCompressedData(content, zel::CAudioPresetBank::kFileTag), "block");
  zel::CByteBuffer bytes;
  file.takeData(bytes);
  // Written last, so an error in the source or in saving leaves an existing output file untouched.
  zel::tools::writeFileBytes(argv[2], {bytes.getData(), bytes.getSize()});
}

} // namespace

int main(int argc, char** argv) { return zel::tools::runTool("zel_factorybank", build, argc, argv); }
