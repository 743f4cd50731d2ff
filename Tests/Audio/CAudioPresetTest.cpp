// Presets and banks: their streams, files, copies and bank lists.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <zlib.h>

#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CFileWriter.h"
#include "Core/CMemoryReader.h"
#include "Support/AudioParams.h"
#include "Support/BlockStreams.h"
#include "Support/DataSetLoad.h"
#include "Support/StreamFakes.h"
#include "Support/TempDir.h"

namespace zel {
namespace {

using test::Bytes;
using test::join;
using test::le32;
using test::streamString;
using test::takeMessage;

// Adds a preset whose blobs are the bytes of the given texts. The bank owns the preset, so the
// returned pointer must not be deleted.
CAudioPreset* addPreset(CAudioPresetBank& bank, const char* name, std::vector<std::pair<const char*, const char*>> entries) {
  CAudioPreset* p = appendNewPreset(bank.presets);
  p->name = CString(name);
  for (const auto& [key, blob] : entries) {
    CByteBuffer& b = p->findOrAddEntry(CString(key));
    // The blob leaves out the terminating zero, so "" becomes an entry with an empty blob.
    b.allocate(uint32_t(std::strlen(blob)));
    std::memcpy(b.getData(), blob, b.getSize());
  }
  return p;
}

// "name: key=blob key=blob" of a preset.
std::string describe(const CAudioPreset& p) {
  std::string s = p.name.getText();
  s += ":";
  // The map is walked in key order, so the text does not depend on the order in which entries were
  // added.
  for (auto* n = p.entries.first(); n; n = CAudioPreset::CEntryMap::next(n))
    s += std::string(" ") + n->key.getText() + "=" + std::string(n->value.getData(), n->value.getData() + n->value.getSize());
  return s;
}

// Element 0 is the bank's name, and preset i is at i + 1.
std::vector<std::string> describe(const CAudioPresetBank& bank) {
  std::vector<std::string> all = {bank.name.getText()};
  for (const CAudioPreset* p : bank.presets) all.push_back(describe(*p));
  return all;
}

// Key and blob have the same form in the stream, a 32-bit length and then the bytes, so one helper
// writes both; entry("k", "v") takes 10 bytes.
Bytes entry(const char* key, const char* blob) { return join(streamString(key), streamString(blob)); }

// Entries stream in key order; an empty preset is its name and a zero count.
TEST(CAudioPreset, StreamRoundTrip) {
  CAudioPresetBank bank;
  CAudioPreset* p = addPreset(bank, "5l8l:A", {{"b", "2"}, {"a", ""}});
  EXPECT_EQ(test::written([&](COutputStream& out) { return p->save(out); }),
            join(join(streamString("5l8l:A"), le32(2)), join(entry("a", ""), entry("b", "2"))));
  CAudioPreset empty;
  EXPECT_EQ(test::written([&](COutputStream& out) { return empty.save(out); }), join(streamString(""), le32(0)));

  // Loading replaces the whole preset: the old name and both entries are gone, not merged with the
  // new ones.
  ASSERT_EQ(test::loadFrom(*p, join(streamString("x"), le32(0))), "");
  EXPECT_EQ(describe(*p), "x:");
}

// Repeated keys end as one entry holding the later blob.
TEST(CAudioPreset, RepeatedKeysCollapse) {
  CAudioPreset p;
  ASSERT_EQ(test::loadFrom(p, join(join(streamString("n"), le32(3)), join(join(entry("k", "1"), entry("j", "2")), entry("k", "3")))), "");
  EXPECT_EQ(describe(p), "n: j=2 k=3");
  EXPECT_EQ(p.getEntryCount(), 2);
  // The saved count is the 2 entries held, not the 3 that were read.
  EXPECT_EQ(test::written([&](COutputStream& out) { return p.save(out); }),
            join(join(streamString("n"), le32(2)), join(entry("j", "2"), entry("k", "3"))));
}

TEST(CAudioPreset, CopiesAreDeep) {
  CAudioPresetBank bank;
  CAudioPreset* p = addPreset(bank, "5l8l:A", {{"k", "blob"}});
  CAudioPreset* copy = p->clone();
  // Empties the original's blob and then drops its entries; a clone sharing either would lose
  // "blob".
  p->findOrAddEntry(CString("k")).allocate(0);
  p->clear();
  // clear removes the entries but leaves the name.
  EXPECT_EQ(describe(*p), "5l8l:A:");
  EXPECT_EQ(describe(*copy), "5l8l:A: k=blob");
  // The clone was never added to a bank, so the test has to delete it.
  delete copy;

  CArray<CAudioPreset*> copies;
  addPreset(bank, "5l8l:B", {{"x", "y"}});
  copyPresetArray(copies, bank.presets);
  copyPresetArray(copies, bank.presets); // the first copies go
  // Two and not four: the second call replaces the contents of the array instead of appending to
  // them.
  ASSERT_EQ(copies.count, 2);
  EXPECT_NE(copies[1], bank.presets[1]);
  EXPECT_EQ(describe(*copies[1]), "5l8l:B: x=y");
  // The array does not delete the presets it points to, so they are handed to a bank whose
  // destructor does.
  CAudioPresetBank owner; // deletes the copies
  for (CAudioPreset* c : copies) owner.presets.add(c);
}

// A failed load, a truncated stream or a file of the other kind, leaves the
// preset as it was.
TEST(CAudioPreset, FailedLoadsLeavePresetUnchanged) {
  test::ensureResourceMap();
  const Bytes good = join(join(streamString("n"), le32(1)), entry("k", "v"));
  // An entry takes at least 8 bytes, its two lengths, and the count is checked against that before
  // entries are read: 2 entries need 16 bytes where 10 follow. For the count 0xFFFFFFFF the
  // message gives 4294967295 bytes; a product wrapped to 32 bits would have been 4294967288. The
  // truncated case passes this check and fails at the blob, whose length of 1 has no byte behind
  // it.
  const struct {
    const char* name;
    Bytes bytes;
    std::string message;
  } cases[] = {
      {"truncated", Bytes(good.begin(), good.end() - 1), "Block length 1 too long in readBlock()."},
      {"huge entry count", join(join(streamString("n"), le32(0xFFFFFFFF)), entry("k", "v")),
       "Entry data of 4294967295 bytes exceeds the stream."},
      {"entry count beyond the bytes", join(join(streamString("n"), le32(2)), entry("k", "v")),
       "Entry data of 16 bytes exceeds the stream."},
      {"huge blob", join(join(streamString("n"), le32(1)), join(streamString("k"), le32(0x7FFFFFFF))),
       "Block length 2147483647 too long in readBlock()."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new bank for each case, so that a preset damaged by one case cannot affect the next.
    CAudioPresetBank bank;
    CAudioPreset* p = addPreset(bank, "5l8l:Keep", {{"a", "1"}});
    EXPECT_EQ(test::loadFrom(*p, c.bytes), c.message);
    EXPECT_EQ(describe(*p), "5l8l:Keep: a=1");
  }

  CAudioPresetBank bank;
  CAudioPreset* p = addPreset(bank, "5l8l:Keep", {{"a", "1"}});
  // Bank and preset files carry different tags, so a bank file is refused by its ID.
  EXPECT_EQ(takeMessage(p->loadFile(CString("FactoryROM.cbf"))),
            "Invalid ID encountered when reading compressed data (expected 1936879713, read 1802396257).");
  EXPECT_EQ(describe(*p), "5l8l:Keep: a=1");
}

TEST(CAudioPreset, FilesHoldOneBlock) {
  CAudioPresetBank source;
  CAudioPreset* p = addPreset(source, "5l8l:File", {{"k", "v"}});
  test::TempDir dir;
  const std::string path = dir / "p.cpf";
  {
    // The scope destroys the writer before the file is opened again for reading.
    CByteBuffer content;
    const Bytes stream = test::written([&](COutputStream& out) { return p->save(out); });
    test::toBuffer(stream, content);
    CFileWriter writer;
    ASSERT_EQ(takeMessage(writer.open(CString(path.c_str()), false)), "");
    // The tag has to be the one loadFile expects, or the block would be refused.
    ASSERT_EQ(takeMessage(writer.writeCompressedData(content, CAudioPreset::kFileTag)), "");
  }
  CAudioPreset back;
  ASSERT_EQ(takeMessage(back.loadFile(CString(path.c_str()))), "");
  EXPECT_EQ(describe(back), "5l8l:File: k=v");
  CAudioPresetBank bank;
  EXPECT_EQ(takeMessage(bank.loadFile(CString((dir / "missing.cbf").c_str()))),
            "Unable to open file '" + dir / "missing.cbf" + "' for reading (error 2).");
  // A file that cannot be opened leaves the bank as it was, here without presets.
  EXPECT_EQ(bank.getPresetCount(), 0);
}

TEST(CAudioPresetBank, StreamRoundTrip) {
  CAudioPresetBank bank;
  bank.name = CString("Mine");
  addPreset(bank, "5l8l:A", {{"k", "1"}});
  addPreset(bank, "5l8l:B", {});
  const Bytes bytes = test::written([&](COutputStream& out) { return bank.save(out); });
  EXPECT_EQ(bytes, join(join(streamString("Mine"), le32(2)),
                        join(join(join(streamString("5l8l:A"), le32(1)), entry("k", "1")), join(streamString("5l8l:B"), le32(0)))));
  CAudioPresetBank back;
  // Starts with more presets than the stream holds, so the load must also remove the surplus two.
  back.setPresetCount(4);
  ASSERT_EQ(test::loadFrom(back, bytes), "");
  EXPECT_EQ(describe(back), describe(bank));

  // An empty bank deletes every preset.
  ASSERT_EQ(test::loadFrom(back, join(streamString("None"), le32(0))), "");
  EXPECT_EQ(describe(back), std::vector<std::string>{"None"});
}

// A file is inflated only up to what its reader can hold: a preset's room,
// a bank's preset limit times that; a bank's count is checked before any
// preset is read.
TEST(CAudioPreset, FilesBeyondTheirReadersLimitsAreRefused) {
  test::TempDir dir;
  // Writes the stream as one compressed block under the given tag and returns the path, ready for
  // loadFile.
  const auto file = [&](const char* name, uint32_t tag, const Bytes& stream) {
    CByteBuffer content;
    test::toBuffer(stream, content);
    const std::string path = dir / name;
    CFileWriter writer;
    EXPECT_EQ(takeMessage(writer.open(CString(path.c_str()), false)), "");
    EXPECT_EQ(takeMessage(writer.writeCompressedData(content, tag)), "");
    return CString(path.c_str());
  };
  const Bytes emptyPreset = join(streamString("p"), le32(0));
  // A preset whose one entry fills it to n raw bytes.
  const auto presetOf = [&](uint32_t n) {
    // The name takes 12 bytes, the count 4 and the key 5, so head is 21 bytes. With the blob's own
    // length of 4 that leaves n - 25 for the blob: 262119 bytes when n is the limit of 262144.
    const Bytes head = join(join(streamString("5l8l:Big"), le32(1)), streamString("k"));
    return join(join(head, le32(n - uint32_t(head.size()) - 4)), Bytes(n - head.size() - 4, 0));
  };
  CAudioPreset preset;
  // Exactly the limit still loads; the next file is one byte longer and is refused.
  EXPECT_EQ(takeMessage(preset.loadFile(file("fits.cpf", CAudioPreset::kFileTag, presetOf(CAudioPreset::kMaxRawSize)))), "");
  EXPECT_EQ(takeMessage(preset.loadFile(file("big.cpf", CAudioPreset::kFileTag, presetOf(CAudioPreset::kMaxRawSize + 1)))),
            "Compressed data too large (raw size 262145).");
  Bytes many = join(streamString("b"), le32(CAudioPresetBank::kMaxPresets + 1));
  // Runs to kMaxPresets inclusive, which gives the 513 presets announced. The data is complete, so
  // only the count can be the reason for the refusal.
  for (uint32_t i = 0; i <= CAudioPresetBank::kMaxPresets; ++i) many = join(many, emptyPreset);
  CAudioPresetBank bank;
  EXPECT_EQ(takeMessage(bank.loadFile(file("many.cbf", CAudioPresetBank::kFileTag, many))),
            "Preset count 513 too large (at most 512).");
  // A preset takes at least 8 bytes, a name length and an entry count, so three need 24, but only
  // 9 follow.
  EXPECT_EQ(test::loadFrom(bank, join(join(streamString("b"), le32(3)), emptyPreset)),
            "Preset data of 24 bytes exceeds the stream.");
}

// Bank files as an attacker makes them, at and just beyond each bound: the
// result, and the bank left as it was. A head announcing more than its
// data holds shows that the count and the size are judged from the head,
// before the rest is inflated ("Premature end" would mean it was not).
TEST(CAudioPresetBank, HostileBankFiles) {
  test::TempDir dir;
  const Bytes emptyPreset = join(streamString("p"), le32(0));
  // Builds the raw stream of a bank whose presets all have the same name and the same number of
  // entries, with keys "0", "1" and so on and empty blobs.
  const auto bankOf = [&](const std::string& name, uint32_t presets, uint32_t entries) {
    Bytes b = join(streamString(name.c_str()), le32(presets));
    // Appends in place; join returns a new array, which would copy the whole stream again for each
    // of up to 100,000 entries.
    const auto append = [&](const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); };
    const Bytes head = join(streamString("5l8l:p"), le32(entries));
    for (uint32_t p = 0; p < presets; ++p) {
      append(head);
      for (uint32_t k = 0; k < entries; ++k) append(entry(std::to_string(k).c_str(), ""));
    }
    return b;
  };
  // The block: tag, the announced raw size, its check, then the zlib stream.
  const auto file = [&](const std::string& name, const Bytes& content, uint32_t announced = 0) {
    // 0 means that the head tells the true size; any other value is announced instead, whatever
    // the content holds.
    const uint32_t raw = announced ? announced : uint32_t(content.size());
    Bytes head = join(le32(CAudioPresetBank::kFileTag), le32(raw));
    // The check covers just the four size bytes, which start at offset 4 behind the tag.
    head = join(head, le32(uint32_t(adler32(1, head.data() + 4, 4))));
    const Bytes bytes = join(head, test::zlibStream(content, 6));
    const std::string path = dir / name;
    // The block is written by hand because its head may announce a size that differs from the
    // content.
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return CString(path.c_str());
  };
  // Exactly as long as a name may be; one case adds a single character to go beyond.
  const std::string longName(CAudioPreset::kMaxNameChars, 'n');
  // The numbers are chosen so that one rule decides each case. 5 MiB stays below the raw limit of
  // 6291456, so the 100,000 presets fail on their count. 300 KiB is below it too, but more than
  // the 262144 bytes a single preset may have. 200 presets with 500 entries each are about 1 MB
  // raw and within the preset limit, so only the memory they would hold is too much; 40 such
  // presets fit.
  const struct {
    const char* what;
    CString path;
    const char* error; // empty: loads
  } cases[] = {
      {"512 presets", file("512.cbf", bankOf("b", 512, 0)), ""},
      {"100,000 presets in a short block", file("many.cbf", bankOf("b", 100000, 0), 5u << 20),
       "Preset count 100000 too large (at most 512)."},
      {"more bytes than one preset can have", file("one.cbf", join(bankOf("b", 1, 0), Bytes(70000, 0)), 300u << 10),
       "307200 bytes too many for 1 presets."},
      {"raw size at the bound", file("raw.cbf", bankOf("b", 0, 0), CAudioPresetBank::kMaxRawSize + 1),
       "Compressed data too large (raw size 6291457)."},
      {"trailing bytes", file("tail.cbf", join(bankOf("b", 1, 0), Bytes(3, 0))), "3 bytes after the bank."},
      {"bank name at the bound", file("name.cbf", bankOf(longName, 1, 0)), ""},
      {"bank name beyond", file("name2.cbf", bankOf(longName + "n", 1, 0)), "Name of 1025 characters too long (at most 1024)."},
      {"held within the budget", file("held.cbf", bankOf("b", 40, 500)), ""},
      {"held beyond the budget", file("held2.cbf", bankOf("b", 200, 500)), "Presets would hold more memory than a bank may."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CAudioPresetBank bank;
    bank.name = CString("Keep");
    addPreset(bank, "5l8l:A", {{"k", "1"}});
    EXPECT_EQ(takeMessage(bank.loadFile(c.path)), c.error);
    if (c.error[0]) {
      EXPECT_EQ(describe(bank), (std::vector<std::string>{"Keep", "5l8l:A: k=1"}));
    } else {
      // After a successful load the old name must be gone, which shows that the content was really
      // replaced.
      EXPECT_NE(describe(bank)[0], "Keep");
    }
  }
}

TEST(CAudioPresetBank, FailedLoadsLeaveBankUnchanged) {
  const Bytes preset = join(streamString("p"), le32(0));
  // The truncated preset still has 8 bytes, the least a preset can take, so it passes the size
  // check and fails while the preset itself is read.
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"truncated preset", join(join(streamString("b"), le32(1)), Bytes(preset.begin(), preset.end() - 1))},
      {"huge preset count", join(join(streamString("b"), le32(0xFFFFFFFF)), preset)},
      {"missing count", streamString("b")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CAudioPresetBank bank;
    bank.name = CString("Keep");
    addPreset(bank, "5l8l:A", {{"k", "1"}});
    // Any error will do here; the point is that name and presets survive it.
    EXPECT_NE(test::loadFrom(bank, c.bytes), "");
    EXPECT_EQ(describe(bank), (std::vector<std::string>{"Keep", "5l8l:A: k=1"}));
  }
}

TEST(CAudioPresetBank, CopySortedIgnoresCase) {
  CAudioPresetBank bank;
  bank.name = CString("Src");
  // name + 5 skips the "5l8l:" prefix, so each blob names its preset and shows that content moves
  // along with the name.
  for (const char* name : {"5l8l:beta", "5l8l:Alpha", "5l8l:GAMMA"}) addPreset(bank, name, {{"k", name + 5}});
  CAudioPresetBank sorted;
  // This preset must disappear, since copySorted replaces the target's content and name.
  addPreset(sorted, "old", {});
  bank.copySorted(sorted);
  // Comparing bytes would put "GAMMA" before "beta", because capitals sort first; ignoring case
  // puts it last.
  EXPECT_EQ(describe(sorted), (std::vector<std::string>{"Src", "5l8l:Alpha: k=Alpha", "5l8l:beta: k=beta", "5l8l:GAMMA: k=GAMMA"}));
  EXPECT_NE(sorted.presets[0], bank.presets[1]);

  // Source and target are the same bank, so the presets must not be lost when the target is
  // replaced.
  bank.copySorted(bank); // in place
  EXPECT_EQ(describe(bank), describe(sorted));
  // Copies a preset of another bank, so both banks can delete their own.
  bank.appendCopy(*sorted.presets[0]);
  EXPECT_EQ(describe(*bank.presets[3]), "5l8l:Alpha: k=Alpha");
}

// A bank list: the count, then banks; only the banks asked for are read,
// and a failure appends none.
TEST(CAudioPresetBank, BankLists) {
  // bank1 takes 25 bytes and bank2 11. Behind the list's count of 4 bytes, the count of bank2
  // starts at 4 + 25 + 7 = 36; with the last byte cut off the stream has 39, so that read fails.
  const Bytes bank1 = join(streamString("One"), join(le32(1), join(streamString("5l8l:P"), le32(0))));
  const Bytes bank2 = join(streamString("Two"), le32(0));
  const struct {
    const char* name;
    Bytes bytes;
    uint32_t maxBanks;
    std::string message;
    std::vector<std::string> names;
  } cases[] = {
      {"empty list", le32(0), 1, "", {}},
      {"first only", join(le32(2), join(bank1, bank2)), 1, "", {"One"}},
      {"both", join(le32(2), join(bank1, bank2)), 8, "", {"One", "Two"}},
      {"second broken", join(le32(2), join(bank1, Bytes(bank2.begin(), bank2.end() - 1))), 8,
       "Premature end of memory resource while reading (pos 36, count 4, size 39).", {}},
      {"no count", Bytes(2), 1, "Premature end of memory resource while reading (pos 0, count 4, size 2).", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A plain array of pointers: loaded banks belong to the caller, and the loop below deletes
    // them.
    CArray<CAudioPresetBank*> banks;
    CMemoryReader in(c.bytes.data(), int32_t(c.bytes.size()));
    EXPECT_EQ(takeMessage(CAudioPresetBank::loadList(in, banks, c.maxBanks)), c.message);
    std::vector<std::string> names;
    for (CAudioPresetBank* b : banks) {
      names.push_back(b->name.getText());
      delete b;
    }
    // In the broken case "One" had been read in full, yet the list must stay empty.
    EXPECT_EQ(names, c.names);
  }
}

} // namespace
} // namespace zel
