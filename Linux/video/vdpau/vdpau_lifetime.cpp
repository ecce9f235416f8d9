// The library's lifetime: the video service and the handle table come up
// with the library; at unload every object the application left alive is
// destroyed and its record freed.
#include <cstdlib>

#include "Linux/video/common/qv_dump.h"
#include "Linux/video/vdpau/vdpau_objects.h"
#include "Server/vpm/common/qv_log.h"

void vdpau_library_init(void) {
    __videoHelperInitialization();
    g_vdpau_heap = vdpau_heap_create();
}

void destroy_all_objects(void) {
    StopDumpInfoThread();
    if (g_vdpau_heap == nullptr) {
        qv_log_error("invalid heap!" QV_AT, QV_WHERE);
    } else {
        // One step at a time: a device's destructor takes its children with
        // it, so they are gone before the walk reaches them.
        vdpau_object* object = nullptr;
        uint32_t cursor = 0;
        for (int32_t step = next_object(&object, &cursor, 1); step == 0; step = next_object(&object, &cursor, 0))
            if (destroy_object_by_type(object) == 0) free(object);
        vdpau_heap_destroy(g_vdpau_heap);
        g_vdpau_heap = nullptr;
    }
    __videoHelperDeInitialization();
}
