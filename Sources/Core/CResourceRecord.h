#pragma once
// One record of an embedded resource table, the form the build generates
// (cmake/ZelResources.cmake): `data` points at a block of a u32 little-endian
// length followed by that many content bytes, `name` at a zero-terminated
// 8-bit name. A record with null data ends the table. Tables are constant
// data of the library; nobody frees or changes them.

namespace zel {

struct CResourceRecord {
  const unsigned char* data;
  const char* name;
};

// The library's own resources: the compiled data sets and the files the
// build embeds.
extern const CResourceRecord g_resourceTable[];

} // namespace zel
