#pragma once
// "ui:dynamic-palette": the themable palette of one user interface ("ui.palette"
// in the user-interface data). Its dynamic colours register their names with
// it; it owns their records (CDynamicColorData) and answers findColor: a
// colour name and a gradient position give the shade ramp a view draws with.
// Names no colour registered get a grey default ramp (69, 69, 69) and a log
// line; a registered colour that was never built draws in a flat (64, 64, 64).
//
// The records outlive the editor in the local store's item "ui-palette-cache"
// (tag "adat": u32 version 2, u32 entry count, then per record name in key
// order a stream string and the record), read in init before the colours
// exist and written on release when a record was rebuilt meanwhile. The
// store serves its embedded default ("AppDataLocal_ui-palette-cache") when it
// holds no item. A cache of another version is ignored; a damaged or refused
// one (more than kMaxCacheRecords) is logged once and ignored whole in
// favour of that default, and the next release writes a sound one.
//
// The user's colour choices live in the audio side's palette parameter,
// reached through the UI parameter child ".ui-param-palette": a record of
// u32 version 1, then per editable colour name (key order) a stream string,
// brightness, contrast and opacity as f64 and tone, tone2, tone3 as u32
// (0xFFFFFFFF none), ended by an empty name. initChilds and every change of
// the parameter apply it; once fully initialised, every rebuilt colour
// publishes it (one gesture, one undo record) and raises "dynamic-palette-
// updated". initChilds also fills the value list named by "color-list" (a
// palette naming none builds no list) with the editable direct child colours
// and unselectable group titles. Lookups hand out pointers into the records:
// a caller may keep one and watch the ramp's change count for rebuilds.
//
// Everything runs on the editor's [main thread]; no locks. Paint jobs only
// read finished shade tables.

#include <cstdint>

#include "Core/CByteBuffer.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CTreeMap.h"
#include "Other/CShadeRamp.h"
#include "UI/CUIParamUpdateHandler.h"

namespace zel {

class CDynamicColor;
class CDynamicColorData;
class CMemoryReader;
class CUIParam;

class CDynamicPalette : public CObject, public CUIParamUpdateHandler {
public:
  static constexpr uint32_t kCacheVersion = 2;
  static const char* const kCacheItem;
  // Raw size the cache item may have: far above the shade records of every
  // colour a product names.
  static constexpr uint32_t kCacheRawLimit = 8u << 20;
  // Records the cache item may hold: several times the colours a product
  // names (QXR: under 200), so that a cache of more is refused unread.
  static constexpr uint32_t kMaxCacheRecords = 1024;
  static constexpr uint32_t kParamVersion = 1;
  static constexpr uint32_t kNoTone = 0xFFFFFFFF;

  CDynamicPalette() = default;

  static CObject* create();
  // CObject's entries only.
  static void registerHandlers(CClassTable& table);

  // Reads the cache, registers ".ui-param-palette", writes the first timing
  // line and builds the default ramp.
  [[nodiscard]] CError* init() override;
  // Applies the parameter, fills the colour list, writes the second timing
  // line.
  [[nodiscard]] CError* initChilds() override;

  // The ramp of the colour at the gradient position (0..1): a registered
  // name, else a registered hover name (its hover ramp, or the ordinary one
  // when the colour has none), following colours that copy their parent;
  // an index outside the ramps gives ramp 0. Unknown names are logged and
  // get the default ramp. Never null.
  CShadeRamp* findColor(const CString& name, double position);
  // The record of the name, replaced by a fresh one unless it has exactly
  // gradientSize ramps and a hover ramp exactly when hoverable. A matching
  // record keeps its inputs and shades. A replaced record that a colour was
  // given stays alive (unused) until the palette goes, so two colours
  // declared under one name never leave the first pointing at freed memory.
  CDynamicColorData* getColorData(const CString& name, int32_t gradientSize, bool hoverable);
  // The colour that answers for name (and for hoverName when not empty); a
  // later registration replaces an earlier one.
  void registerColor(CDynamicColor* color, const CString& name, const CString& hoverName);
  // A record was rebuilt: the cache is dirty; once fully initialised (and
  // not applying the parameter) publishes and raises "dynamic-palette-
  // updated".
  [[nodiscard]] CError* colorChanged();

  // "rrggbb" in lower case; the empty text for none.
  static CString toneToText(uint32_t tone);
  // Stores the editable colours' values in the parameter as one gesture;
  // nothing without a bound UI parameter.
  [[nodiscard]] CError* publishToParam();
  // The palette record of the editable colours' current values.
  [[nodiscard]] CError* writeParamData(CByteBuffer& out);
  // Applies the parameter's record (nothing without a bound UI parameter or
  // bytes), then makes every colour ready and recomputes it once and raises
  // "dynamic-palette-updated".
  [[nodiscard]] CError* applyParam();
  // Applies one record: editable features only, tone2 and tone3 never;
  // colours it does not name take their defaults ("copy-default-from", else
  // their own). A damaged record still leaves every colour ready, default
  // for what was not read, raises the event and returns the read error.
  // Values are checked first, as a host state's are: a record with a value
  // that is not a number or a tone that is no colour is refused whole with
  // an error naming it, and changes nothing (a palette never applied takes
  // its defaults); an infinite or out-of-range brightness, contrast or
  // opacity is clamped to the colour's range (the brightness its editor
  // offers, 0 to 1 for the others), in a log line.
  [[nodiscard]] CError* applyParamData(const CByteBuffer& bytes);
  // Once fully initialised: a change of the palette parameter is applied,
  // then (unless that failed) "palette-updated-from-param" is raised.
  [[nodiscard]] CError* onUIParamUpdate(const CUIParamUpdate& update) override;
  // The colour list's item texts.
  void collectListItems(CStringArray& items);
  int32_t getParamIndex() const { return paramIndex; }

  // The cache item from the local store (none without a store), or its
  // embedded default when the item is refused. Never fails for what the
  // item holds; see readCacheData.
  [[nodiscard]] CError* readCache();
  // One cache's content: another version is ignored (cache clean); damaged
  // content is logged in one line and dropped whole (cache dirty); otherwise
  // its records replace those of their names (cache clean). Runs before
  // the colours exist.
  [[nodiscard]] CError* readCacheData(const CByteBuffer& bytes);
  // When dirty: writes the cache item and clears the flag.
  void saveCache();
  // The cache content of the records as they are.
  void writeCacheData(CByteBuffer& out);

  bool isCacheDirty() const { return cacheDirty; }
  bool isApplying() const { return applying; }
  const CShadeRamp& getDefaultRamp() const { return defaultRamp; }
  const CTreeMap<CString, CDynamicColorData*>& getColorRecords() const { return colorRecords; }
  const CTreeMap<CString, CDynamicColor*>& getColors() const { return colors; }
  const CTreeMap<CString, CDynamicColor*>& getHoverColors() const { return hoverColors; }

protected:
  ~CDynamicPalette() override;
  // Saves the cache, then leaves the parent.
  void detachFromParent() override;

private:
  // The record that answers for the colour: its own, or that of the first
  // ancestor colour that does not copy its parent.
  static CDynamicColorData* recordOf(CDynamicColor* color);
  // Ramp k of the record for the position, or ramp 0.
  static CShadeRamp* rampAt(CDynamicColorData* record, double position);
  // Gives a ramp without shades the flat unbuilt grey.
  static CShadeRamp* drawable(CShadeRamp* ramp);
  void writeTimingLine(const char* format, uint64_t startNs);
  // Destroys a record taken out of the map, or keeps it until the palette
  // goes when it was handed to a colour.
  void dropRecord(CDynamicColorData* record);
  // The bound UI parameter of the palette parameter, or null.
  CUIParam* paramOf();
  // One entry of a version-1 record; an empty name ends the list.
  [[nodiscard]] static CError* readParamEntry(CMemoryReader& in, CString& name, double values[3], uint32_t tones[3]);
  // The first value of a version-1 record that refuses it; a record that
  // cannot be read is left to the reading that applies it.
  [[nodiscard]] CError* checkParamData(const CByteBuffer& bytes);
  // Reads the entries of a version-1 record, assigning what is editable.
  [[nodiscard]] CError* readParamEntries(CMemoryReader& in);
  // Defaults for the colours not loaded, then ready, recomputed and the event.
  [[nodiscard]] CError* finishApply();
  [[nodiscard]] CError* buildColorList();

  CTreeMap<CString, CDynamicColorData*> colorRecords; // owned
  // Records getColorData handed out, and those of them replaced since.
  CTreeSet<CDynamicColorData*> handedOut;
  CArray<CDynamicColorData*> retiredRecords; // owned
  CTreeMap<CString, CDynamicColor*> colors;
  CTreeMap<CString, CDynamicColor*> hoverColors;
  CShadeRamp defaultRamp;
  bool cacheDirty = true;
  int32_t paramIndex = -1;
  bool applying = false;
};

} // namespace zel
