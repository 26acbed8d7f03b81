// The template kov pack writes into: PACKED.COM as the DOS build made it, compiled into kov.
#ifndef KOV_FORMAT_PACKED_TEMPLATE_H
#define KOV_FORMAT_PACKED_TEMPLATE_H

#include "format/packer.h"

namespace kovdata {

// Null when this kov was built without the DOS programs (no compiler for 16-bit code).
const ProgramTemplate* PackedProgramTemplate();

}  // namespace kovdata

#endif
