// The register-script path's fresh image defaults and the caller's
// register overrides, applied by field name after every other stage.
#include <cstdio>
#include <cstring>

#include "Server/vpm/vpp/vat_params.h"
#include "Server/vpm/vpp/vpp_regs.h"
#include "Server/vpm/vpp/vpp_stages.h"

uint32_t VAT_VPP_InitGlobal(Vpp_Global_regs* regs, uint32_t bltFlag) {
    if (regs) VPPWriteLineBufferDefaults(regs, bltFlag == 1);
    return 0;
}

uint32_t VAT_VPP_ApplyRegOverrides(Vpp_Global_regs* regs, const VATRegOverrideList* list) {
    if (!regs || !list) return 0;
    // The count is the caller's word: read before each entry, and never
    // past the entries the list has.
    for (int32_t i = 0; i < list->count && i < int32_t(VAT_REG_OVERRIDES); ++i) {
        const VATRegOverride& e = list->entries[i];
        if (e.skip) continue;
        // A name that fills its 68 bytes without an end is no field name.
        const bool terminated = memchr(e.name, 0, VAT_REG_NAME_BYTES) != nullptr;
        const uint32_t id = terminated ? VPPRegFieldIdByName(e.name) : VPP_REG_FIELD_COUNT;
        if (id >= VPP_REG_FIELD_COUNT) {
            fprintf(stderr, "Error! There is no register named as %.*s, please check vector setting!\n",
                    int(VAT_REG_NAME_BYTES), e.name);
            continue;
        }
        regs->SetVPPRegField(id, 0, uint64_t(int64_t(e.value)));
    }
    return 0;
}
