// kov built without the DOS programs: there is no template to pack into.
#include "format/packed_template.h"

namespace kovdata {

const ProgramTemplate* PackedProgramTemplate() {
    return nullptr;
}

}  // namespace kovdata
