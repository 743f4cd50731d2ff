#include "Audio/TALVOKernels.h"

namespace zel {

// Records: function, operand count, written mask, name.
const CTALVOKernelRecord g_TALVO_fltlphp1i = {&TALVO_fltlphp1i, 2, 1, "TALVO_fltlphp1i"};
const CTALVOKernelRecord g_TALVO_fltlphp1u = {&TALVO_fltlphp1u, 2, 1, "TALVO_fltlphp1u"};
const CTALVOKernelRecord g_TALVO_fltlp1 = {&TALVO_fltlp1, 3, 3, "TALVO_fltlp1"};
const CTALVOKernelRecord g_TALVO_flthp1 = {&TALVO_flthp1, 3, 3, "TALVO_flthp1"};
const CTALVOKernelRecord g_TALVO_flthp1g = {&TALVO_flthp1g, 3, 3, "TALVO_flthp1g"};
const CTALVOKernelRecord g_TALVO_fltbiqi = {&TALVO_fltbiqi, 2, 1, "TALVO_fltbiqi"};
const CTALVOKernelRecord g_TALVO_fltbiqu = {&TALVO_fltbiqu, 2, 1, "TALVO_fltbiqu"};
const CTALVOKernelRecord g_TALVO_fltbiqcommon = {&TALVO_fltbiqcommon, 3, 3, "TALVO_fltbiqcommon"};
const CTALVOKernelRecord g_TALVO_fltbiqlp = {&TALVO_fltbiqlp, 3, 3, "TALVO_fltbiqlp"};
const CTALVOKernelRecord g_TALVO_fltbiqhp = {&TALVO_fltbiqhp, 3, 3, "TALVO_fltbiqhp"};
const CTALVOKernelRecord g_TALVO_fltbiqbp = {&TALVO_fltbiqbp, 3, 3, "TALVO_fltbiqbp"};
const CTALVOKernelRecord g_TALVO_fltbiqnotch = {&TALVO_fltbiqnotch, 3, 3, "TALVO_fltbiqnotch"};
const CTALVOKernelRecord g_TALVO_mulc = {&TALVO_mulc, 2, 1, "TALVO_mulc"};
const CTALVOKernelRecord g_TALVO_add2i = {&TALVO_add2i, 2, 1, "TALVO_add2i"};
const CTALVOKernelRecord g_TALVO_add2 = {&TALVO_add2, 3, 1, "TALVO_add2"};
const CTALVOKernelRecord g_TALVO_copy = {&TALVO_copy, 2, 1, "TALVO_copy"};
const CTALVOKernelRecord g_TALVO_fill0 = {&TALVO_fill0, 1, 1, "TALVO_fill0"};
const CTALVOKernelRecord g_TALVO_mulci = {&TALVO_mulci, 1, 1, "TALVO_mulci"};

} // namespace zel
