#pragma once
// Filter generators: objects of the shared data that turn a frequency, a gain
// and a bandwidth or Q (and a sample rate) into a cascade of filter stages,
// each with its coefficients and the kernel set that runs it.
//
// Generators are built with the shared data at start-up [main thread] and
// fixed after their init; generate only reads them, so instances may call
// one generator at the same time from their own threads, each with its own
// kernel context.

#include "Audio/CTALVOContext.h"
#include "Audio/Filters/CTALVOFilterParams.h"
#include "Audio/Filters/CTALVOFilterStage.h"
#include "Core/CObject.h"

namespace zel {

class CAudioFilterGen : public CObject {
public:
  // [any thread] Appends zero or more stages to the list and never removes
  // any. A missing parameter or a frequency above half the rate appends
  // nothing; without a context the stages have no kernel set. The context is
  // the caller's own (it is written: kernel sets are entered on first use).
  virtual void generate(CArray<CTALVOFilterStage*>& stages, const CTALVOFilterParams& params,
                        CTALVOContext* context, double sampleRate) const = 0;

protected:
  ~CAudioFilterGen() override = default;
  // Reads "type" into *type when it is 0 to last (compared as unsigned);
  // otherwise the error of the message, with the attribute's text as %1.
  [[nodiscard]] CError* readFilterType(int32_t* type, int32_t last, const char* message);
  // Appends a new stage with the context's kernel set of that id.
  static CTALVOFilterStage* appendStage(CArray<CTALVOFilterStage*>& stages, CTALVOContext* context,
                                        uint32_t kernelSetId);
};

} // namespace zel
