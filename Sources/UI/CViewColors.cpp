#include "UI/CViewColors.h"

#include "Core/CConsole.h"
#include "Core/ProcessStart.h"
#include "Other/CDynamicPalette.h"
#include "Platform/MonotonicClock.h"
#include "Core/TypedLookup.h"
#include "UI/CViewBase.h"
#include "UI/CViewStateData.h"

namespace zel {

CViewColors::CViewColors(const CString& owner)
    : disabledName("Disabled"), disabledTextName("DisabledText"), ownerName(owner) {
  indexNames.addEmpty();
  slotNames.addEmpty();
  colorStates.addEmpty();
}

CError* CViewColors::setUpForView(CViewBase* view, std::shared_ptr<CViewColors>& colors, bool& shared) {
  const CString& context = view->getFullName();
  const CString sharedPath = view->getAttrString("shared-color");
  if (view->parentView && !sharedPath.isEmpty()) {
    auto* owner = dynamic_cast<CViewBase*>(view->findObject(sharedPath));
    CViewColors* table = owner ? owner->getViewColors() : nullptr;
    std::shared_ptr<CViewColors> held = table ? table->weak_from_this().lock() : nullptr;
    if (!held) return ZEL_ERROR(nullptr, context, "@zelstr_CView_init_NoSharedColor Unable to find shared color.");
    colors = std::move(held);
    shared = true;
  } else {
    colors = std::make_shared<CViewColors>(context);
    shared = false;
  }
  const CString disabledName = view->getAttrString("disabled-color");
  if (!disabledName.isEmpty()) colors->setDisabledName(disabledName);

  if (!view->parentView) {
    CDynamicPalette* palette = nullptr;
    if (CError* e = view->findObjectChecked(&palette, CString("ui.palette"))) return ZEL_PASS_ERROR(e, context);
    if (colors->getPalette() != palette) {
      colors->setPalette(palette);
      colors->markDirty();
    }
    view->listenObject(palette->getFullName(), CString("dynamic-palette-updated"), CString("dynamic-palette-updated"));
  }
  if (shared) return nullptr;
  auto* root = dynamic_cast<CViewBase*>(view->rootView);
  colors->setRootColors(root && root != view ? root->getViewColors() : colors.get());
  if (colors->getBaseName().compare(CString("Panel")) != 0) colors->setBaseName(CString("Panel"));
  CViewStateData* data = view->getStateData();
  colors->selectState(data ? data->baseAppearance.colorState : CString());
  colors->setSlotNames(view->getAttrString("color-slots"));
  return nullptr;
}

void CViewColors::resize(CArray<CShadeRamp*>& array, int32_t n) {
  if (uint32_t(n) > array.capacity) {
    uint32_t capacity = array.capacity;
    while (capacity < uint32_t(n)) capacity = capacity + capacity * 10 / 16 + 1;
    array.setCapacity(capacity);
  }
  for (int32_t i = array.count; i < n; ++i) array[i] = nullptr;
  array.count = n;
}

CString CViewColors::paletteName(const CString& name, const CString& stateName) const {
  CString full;
  if (name.getLength() > 0 && name.charAt(0) == '/') {
    full = name.mid(1);
  } else {
    full = baseName;
    full.append(name);
  }
  if (!stateName.isEmpty()) {
    full.appendChar('_');
    full.append(stateName);
  }
  return full;
}

CShadeRamp* CViewColors::resolve(const CString& name, const CString& stateName, double position) {
  return palette->findColor(paletteName(name, stateName), position);
}

void CViewColors::refresh() {
  if (!rootColors) {
    consoleWriteFormat(CString(), "RootColors IS NULL");
    return;
  }
  if (dirty) changeTime = double(monotonicRawNs() - g_processStartNs) * 1e-9;
  if (!dirty && palette == rootColors->palette) return;
  dirty = false;
  palette = rootColors->palette;
  if (!palette) {
    consoleWriteFormat(CString(), "PALETTE IS NULL");
    return;
  }
  const int32_t states = colorStates.count;
  resize(resolvedIndices, indexNames.count * states);
  for (int32_t s = 0; s < states; ++s) {
    for (int32_t i = 0; i < indexNames.count; ++i) {
      CShadeRamp*& entry = resolvedIndices[s * indexNames.count + i];
      if (indexNames[i]->equals("RAW"))
        entry = i < rawColors.count ? rawColors[i] : nullptr;
      else
        entry = resolve(*indexNames[i], *colorStates[s], gradientPosition);
    }
  }
  resize(resolvedSlots, slotNames.count * states);
  for (int32_t s = 0; s < states; ++s)
    for (int32_t i = 0; i < slotNames.count; ++i)
      resolvedSlots[s * slotNames.count + i] = resolve(*slotNames[i], *colorStates[s], gradientPosition);
  disabledColor = resolve(disabledName, CString(), 0.0);
  disabledTextColor = resolve(disabledTextName, CString(), 0.0);
}

CShadeRamp* CViewColors::getColor(int32_t index) { return getColor(index, currentState); }

CShadeRamp* CViewColors::getColor(int32_t index, int32_t state) {
  refresh();
  if (state < 0 || state >= colorStates.count) state = currentState;
  const int64_t at = int64_t(indexNames.count) * state + index;
  if (index >= 0 && index < indexNames.count && at < resolvedIndices.count) return resolvedIndices[int32_t(at)];
  consoleWriteFormat(CString(), "WRONG COLOR INDEX %i", index);
  return palette ? const_cast<CShadeRamp*>(&palette->getDefaultRamp()) : nullptr;
}

CShadeRamp* CViewColors::getSlotColor(int32_t slot) { return getSlotColor(slot, currentState); }

CShadeRamp* CViewColors::getSlotColor(int32_t slot, int32_t state) {
  refresh();
  if (state < 0 || state >= colorStates.count) state = currentState;
  const int64_t at = int64_t(slotNames.count) * state + slot;
  if (slot >= 0 && slot < slotNames.count && at < resolvedSlots.count) return resolvedSlots[int32_t(at)];
  consoleWriteFormat(CString(), "WRONG SLOT INDEX %i (state %i) // %p", slot, state, static_cast<void*>(this));
  return palette ? const_cast<CShadeRamp*>(&palette->getDefaultRamp()) : nullptr;
}

void CViewColors::setColorName(int32_t index, const CString& name) {
  if (index < 0) return;
  if (index >= indexNames.count) {
    indexNames.setCount(index + 1);
    dirty = true;
  }
  if (indexNames[index]->compare(name) != 0) {
    *indexNames[index] = name;
    dirty = true;
  }
}

void CViewColors::setRawColor(int32_t index, CShadeRamp* color) {
  if (index < 0) return;
  setColorName(index, CString("RAW"));
  if (index >= rawColors.count) resize(rawColors, index + 1);
  rawColors[index] = color;
  dirty = true;
}

void CViewColors::setSlotName(int32_t slot, const CString& name) {
  if (slot < 0) return;
  if (slot >= slotNames.count) {
    slotNames.setCount(slot + 1);
    dirty = true;
  }
  if (slotNames[slot]->compare(name) != 0) {
    *slotNames[slot] = name;
    dirty = true;
  }
}

void CViewColors::setSlotNames(const CString& text) {
  CStringArray parts;
  text.split(parts, '|', true, true);
  for (int32_t i = 0; i < parts.count && i < kMaxDataIndex; ++i)
    setSlotName(i, parts[i]->equals(".") ? CString() : *parts[i]);
}

void CViewColors::setBaseName(const CString& name) {
  if (baseName.compare(name) == 0) return;
  baseName = name;
  dirty = true;
}

void CViewColors::setDisabledName(const CString& name) {
  disabledName = name;
  disabledTextName = name;
  dirty = true;
}

void CViewColors::setGradientPosition(double position) {
  if (position == gradientPosition) return;
  gradientPosition = position;
  dirty = true;
}

int32_t CViewColors::findState(const CString& stateName) const {
  for (int32_t i = 0; i < colorStates.count; ++i)
    if (colorStates[i]->compare(stateName) == 0) return i;
  return -1;
}

void CViewColors::selectState(const CString& stateName) {
  if (const int32_t i = findState(stateName); i >= 0) {
    currentState = i;
    return;
  }
  colorStates.add(stateName);
  currentState = colorStates.count - 1;
  dirty = true;
}

} // namespace zel
