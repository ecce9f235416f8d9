// The diagnostic hooks of the decode devices. Nothing is written yet: the
// switches are read (vpm_debug_switches.cpp), but no hook acts on them.
#include "Server/vpm/Video/vpm_decode_hooks.h"

VPM_BCI_DUMP* vpmi9_BciDumpCreate(CIL2Server_v7q*) { return nullptr; }
void vpmi9_BciDumpDelete(VPM_BCI_DUMP*) {}
void vpmi9_BciDumpWrite(VPM_BCI_DUMP*, uint32_t, const uint32_t*, uint32_t) {}
void vpmi9_DumpCommandBuffer(const uint32_t*, const uint32_t*, uint32_t) {}

void vpmi9_AllocLogReset(void) {}
void vpmi9_AllocLogFrameDone(uint32_t) {}
void vpmi9_LogAllocation(CIL2Server_v7q*, const MM_ALLOCATION_V7Q*, const char*, const char*, int) {}
void vpmi9_LogResourceUse(CIL2Server_v7q*, const RM_RESOURCE_V7Q*, const char*, const char*, int) {}
void vpmi9_LogResourceCreate(CIL2Server_v7q*, const VPM_RESOURCE_V7Q*, const char*, const char*, int) {}

void vpmi9_DumpBufferVector(CIL2DecodeDevice*, const void*, uint32_t, const char*, ...) {}
void vpmi9_DumpResourceVector(CIL2DecodeDevice*, MM_ALLOCATION_V7Q*, uint32_t, const char*, ...) {}

void vpmi9_WriteFramePerformance(CIL2DecodeDevice*) {}
void vpmi9_WriteFinalPerformance(CIL2DecodeDevice*) {}

void vpmi9_CalcEncPSNR(CIL2DecodeDevice*) {}
