// The allocation log of the video devices: a record of where each video
// surface's allocation came from. The log file is not written yet: the
// entry points are there for their callers and record nothing.
#pragma once

struct __ServiceRec;
struct VPM_CREATERESOURCE_ARG;

// Records the name and origin of the allocation of a surface the front end
// just created (whatever its creation returned).
void PoolTypeHintForDevice(__ServiceRec* service, const VPM_CREATERESOURCE_ARG* create, const char* name,
                           const char* file, int line);
