// The video device layer's command-buffer reset.
#include "Linux/video/common/qvdrv_command.h"

#include "core/services/cm.h"

void cmResetExt(__ServiceRec* service, uint32_t engine) { cmReset(service, engine); }
