#include "Core/CTreeMap.h"

namespace zel {

template class CTreeMap<CString, CString>;
template class CTreeMap<CString, void*>;
template class CTreeMap<CString, CArray<uint8_t>>;
template class CTreeMap<CString, CStringArray>;
template class CTreeMap<CString, CAttrValue>;
template class CTreeMap<CString, CNoValue>;
template class CTreeMap<int32_t, CNoValue>;
template class CTreeMap<int32_t, int32_t>;
template class CTreeMap<int32_t, double>;
template class CTreeMap<int32_t, CTreeMap<int32_t, double>>;
template class CTreeMap<int32_t, CString>;
template class CTreeMap<int32_t, CArray<int32_t>>;
template class CTreeMap<int64_t, CString>;
template class CTreeMap<uint32_t, void*>;
template class CTreeMap<uint64_t, CTreeSet<int32_t>>;
template class CTreeMap<double, void*>;
template class CTreeMap<const void*, CNoValue>;

} // namespace zel
