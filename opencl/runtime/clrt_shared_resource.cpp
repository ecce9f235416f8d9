// Memory another process or API shares by kernel handle, opened so that a
// resource of this driver can be made over it: the buffer's own description
// (size, format, layout) and the allocation record commands name it by.
#include "core/services/mm.h"
#include "core/services/svc_resource.h"
#include "opencl/runtime/clrt_platform.h"

extern "C" {

int clrtImportSharedResource(__ServiceRec* service, ClrtSharedOpen* request) {
    request->info = nullptr;
    request->allocation = nullptr;
    if (!service || !request->handle) return 0;
    __SvcOpenResourceRec open{};
    open.hKernel = request->handle;
    open.depth = 1;
    if (svcOpenResource(service, &open) != CORE_OK || !open.info) return 0;
    request->allocation = mmOpenSharedAllocation(service, open.info->hKernel);
    if (!request->allocation) {
        svcFreeOpenResourceInfo(service, open.info);
        return 0;
    }
    request->info = open.info;
    return 1;
}

void clrtFreeSharedOpen(__ServiceRec* service, ClrtSharedOpen* request) {
    if (request->info) svcFreeOpenResourceInfo(service, request->info);
    request->info = nullptr;
}

}  // extern "C"
