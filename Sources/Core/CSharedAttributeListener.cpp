#include "Core/CSharedAttributeListener.h"

#include "Core/CSharedAttribute.h"

namespace zel {

CSharedAttributeListener::~CSharedAttributeListener() { attach(nullptr, g_emptyString); }

void CSharedAttributeListener::onUpdate(const CUpdate*) { getOwner()->postUpdate(); }

} // namespace zel
