// The temporary counter: numbers count up to 12119 and then restart low, at
// the program's base plus a per-type offset, below the numbers of the
// declared temporaries.
#include "bec/translate/ilt_registers.h"

#include "bec/ir/ir_types.h"
#include "bec/scm_data_struct.h"

namespace {
constexpr uint32_t kTempCounterWrap = 12120;
constexpr uint32_t kPixelRestart = 11099;
constexpr uint32_t kOtherRestart = 11096;
}  // namespace

uint32_t irNewTempReg(ScmDataStruct* ds) {
    IrProgram* p = ds->program;
    if (++p->tempCounter == kTempCounterWrap)
        p->tempCounter =
            p->tempBase + (scmShaderType(ds->versionToken) == SCM_TYPE_PIXEL ? kPixelRestart : kOtherRestart);
    return p->tempCounter;
}
