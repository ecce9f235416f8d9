// The dump threads with their switches off.
#include "Linux/video/common/qv_dump.h"

int32_t StartDumpInfoThread(qvdrv_device*, void*) { return 0; }
int32_t StopDumpInfoThread(void) { return 0; }
int32_t StartDRThread(int32_t, uint32_t, uint32_t, qvdrv_device*, void*, pthread_mutex_t*, int32_t) { return 0; }
int32_t StopDRThread(int32_t) { return 0; }
int32_t ExecDRThread(int32_t) { return 0; }
void qv_dump_info_record(int32_t, int32_t, int32_t) {}
int32_t qv_get_dump_result_mode(void) { return 0; }
