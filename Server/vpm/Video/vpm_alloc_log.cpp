// The allocation log's entry points (nothing is written yet).
#include "Server/vpm/Video/vpm_alloc_log.h"

void PoolTypeHintForDevice(__ServiceRec*, const VPM_CREATERESOURCE_ARG*, const char*, const char*, int) {}
