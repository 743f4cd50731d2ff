#include "Audio/Filters/CTALVOFilterWorkspace.h"

#include "Audio/TALVOKernels.h"

namespace zel {

namespace {

struct SetTemplate {
  uint32_t id;
  CTALVOFilterKernelSet set;
};

constexpr uint32_t kOnePoleBytes = 128;
constexpr uint32_t kBiquadBytes = 224;

const SetTemplate kSets[] = {
    {9, {&g_TALVO_fltlphp1i, &g_TALVO_fltlphp1u, &g_TALVO_fltlp1, kOnePoleBytes}},
    {10, {&g_TALVO_fltlphp1i, &g_TALVO_fltlphp1u, &g_TALVO_flthp1, kOnePoleBytes}},
    {11, {&g_TALVO_fltbiqi, &g_TALVO_fltbiqu, &g_TALVO_fltbiqcommon, kBiquadBytes}},
    {12, {&g_TALVO_fltbiqi, &g_TALVO_fltbiqu, &g_TALVO_fltbiqlp, kBiquadBytes}},
    {13, {&g_TALVO_fltbiqi, &g_TALVO_fltbiqu, &g_TALVO_fltbiqhp, kBiquadBytes}},
    {14, {&g_TALVO_fltbiqi, &g_TALVO_fltbiqu, &g_TALVO_fltbiqbp, kBiquadBytes}},
    {15, {&g_TALVO_fltbiqi, &g_TALVO_fltbiqu, &g_TALVO_fltbiqnotch, kBiquadBytes}},
    {16, {&g_TALVO_fltlphp1i, &g_TALVO_fltlphp1u, &g_TALVO_flthp1g, kOnePoleBytes}},
};

} // namespace

const CTALVOFilterKernelSet* CTALVOFilterWorkspace::getKernelSet(uint32_t id) {
  if (auto* node = m_sets.find(id)) return &node->value;
  for (const SetTemplate& t : kSets) {
    if (t.id != id) continue;
    auto* node = m_sets.findOrInsert(id);
    node->value = t.set;
    return &node->value;
  }
  return nullptr;
}

CTALVOFilterWorkspace* CTALVOContext::getFilterWorkspace() {
  if (CTALVOContextWorkspace* found = findWorkspace(CTALVOFilterWorkspace::kId))
    return static_cast<CTALVOFilterWorkspace*>(found);
  auto* workspace = new CTALVOFilterWorkspace(this);
  setWorkspace(CTALVOFilterWorkspace::kId, workspace);
  return workspace;
}

} // namespace zel
