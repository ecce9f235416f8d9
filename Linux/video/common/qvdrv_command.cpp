// The video device layer's command-buffer reset.
#include "Linux/video/common/qvdrv_command.h"

#include "Server/vpm/common/qv_log.h"
#include "Linux/video/common/qvdrv_device.h"
#include "Server/vpm/Video/vpm_chip_device.h"
#include "core/services/cm.h"
#include "core/services/os.h"

void cmResetExt(__ServiceRec* service, uint32_t engine) {
    if (service == nullptr || engine >= SVC_MAX_ENGINES) return;
    auto* list = static_cast<qvdrv_alloc_list*>(service->engine[engine].client);
    auto* device = static_cast<CIL2Device9_v7q*>(service->clientContext);
    if (list != nullptr && list->entries == nullptr && device != nullptr) {
        VPM_NOTIFY_ARG query{VPM_NOTIFY_SLOT_COUNT, 0, nullptr};
        device->Notify(&query);
        const uint32_t count = uint32_t(query.value);
        void* memory = nullptr;
        if (count != 0) {
            if (osAllocMem(count * uint32_t(sizeof(__SvcAllocListEntry)), OS_TAG_GENERAL, &memory) != 0 ||
                memory == nullptr) {
                qv_log_error("malloc failed!" QV_AT, QV_WHERE);
                return;
            }
        }
        list->entries = static_cast<__SvcAllocListEntry*>(memory);
        list->count = count;
    }
    cmReset(service, engine);
}
