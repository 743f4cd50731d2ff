#pragma once
// What the audio interface base asks of the instance (the plug-in wrapper):
// the audio facts, the host edit gestures of undo records and the import of
// the host's channel labels. The three channel counts and the sample rate
// are read under the provider's own short lock, so the base may ask from
// [any thread]; the internal channel count and the group count are settled
// by the provider's initialisation.

#include <cstdint>

#include "Core/CCheckedObject.h"

namespace zel {

class CAudioParam;

class CAudioInterfaceDataProvider : public CCheckedObject {
public:
  virtual ~CAudioInterfaceDataProvider() = default;
  virtual uint32_t getIntChannelCount() = 0;
  virtual uint32_t getGroupCount() = 0;
  // Input channels, side-chain channels included.
  virtual uint32_t getInChannelCount() = 0;
  virtual uint32_t getOutChannelCount() = 0;
  virtual uint32_t getSideChainChannelCount() = 0;
  virtual double getSampleRate() = 0;
  // Opens (closes) a host edit gesture on the host-exposed parameter bound
  // to that parameter element, when there is one.
  virtual void beginParamEdit(CAudioParam* param, int32_t group, int32_t element) = 0;
  virtual void endParamEdit(CAudioParam* param, int32_t group, int32_t element) = 0;
  // Takes the host's channel labels into the channel-name parameters.
  virtual void importChannelLabels() = 0;
};

} // namespace zel
