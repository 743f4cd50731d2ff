#include "Core/CDataSet.h"

#include "Core/CFileWriter.h"
#include "Core/CMemoryReader.h"
#include "Core/COutputBufStream.h"
#include "Core/CResourceReader.h"
#include "Core/CSystem.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/TempFileName.h"

namespace zel {

CError* CDataSet::loadFromResource(const CString& name) {
  CResourceReader reader;
  if (CError* e = reader.open(name)) return ZEL_PASS_ERROR(e, g_emptyString);
  if (CError* e = readData(reader)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

CError* CDataSet::loadFromMemory(const CByteBuffer& data) {
  CMemoryReader reader(data.getData(), int32_t(data.getSize()));
  if (CError* e = readData(reader)) return ZEL_PASS_ERROR(e, g_emptyString);
  return nullptr;
}

namespace {

// Writes the data set through a buffered stream into the open file and puts
// it on disk.
[[nodiscard]] CError* writeFile(CDataSet& dataSet, CFileWriter& file) {
  COutputBufStream buffered;
  if (CError* e = buffered.open(&file)) return e;
  if (CError* e = dataSet.writeData(buffered)) return e;
  if (CError* e = buffered.flush()) return e;
  if (CError* e = file.flush()) return e;
  return file.close();
}

} // namespace

CError* CDataSet::saveToFile(const CString& fileName) {
  if (CError* e = checkReplaceable(fileName)) return ZEL_PASS_ERROR(e, g_emptyString);
  // Unique, so that two saves of one file never write into each other's.
  const CString temporary = tempPathFor(fileName);
  CError* e = nullptr;
  {
    CFileWriter file;
    e = file.open(temporary, false);
    if (!e) e = writeFile(*this, file);
  }
  if (!e && !CSystem::renameFile(temporary, fileName))
    e = ZEL_ERROR(nullptr, g_emptyString, "@zelstr_CDataSet_saveToFile_Rename Cannot replace the file '%1'.",
                  fileName);
  if (e) {
    CSystem::deleteFile(temporary);
    return ZEL_PASS_ERROR(e, g_emptyString);
  }
  return nullptr;
}

CError* CDataSet::saveToMemory(CByteBuffer& target) {
  CWriteSeqBuffer buffer;
  if (CError* e = writeData(buffer)) return ZEL_PASS_ERROR(e, g_emptyString);
  buffer.takeData(target);
  return nullptr;
}

} // namespace zel
