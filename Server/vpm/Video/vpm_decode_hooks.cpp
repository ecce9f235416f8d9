// The diagnostic hooks of the decode devices. Nothing is written yet: the
// switches are read (vpm_debug_switches.cpp), but no hook acts on them.
#include "Server/vpm/Video/vpm_decode_hooks.h"

#include "Server/vpm/Video/vpm_decode_device.h"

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

void vpmi9_CalcEncPSNR(CIL2DecodeDevice* device) { device->CalcEncPSRN(); }

// The cut is never armed here: nothing is opened and the codecs skip the
// state transfer.
uint32_t CIL2DecodeDevice::OpenVectorCut(uint32_t*, FILE**, uint32_t) { return 0; }
uint32_t CIL2DecodeDevice::MarkVectorCutPicture(uint32_t, uint32_t) { return 0; }

uint32_t vpmi9_VectorCutTransfer(CIL2DecodeDevice*, void* buffer, uint32_t length, FILE* stream, uint32_t* position,
                                 uint32_t write) {
    if (stream == nullptr || position == nullptr || fseek(stream, long(*position), SEEK_SET) != 0) return 0x80000008;
    if (length != 0 && buffer != nullptr) {
        if (write)
            fwrite(buffer, 1, length, stream);
        else
            (void)fread(buffer, 1, length, stream);
    }
    *position += length;
    return 0;
}

uint32_t vpmi9_VectorCutTransferRange(CIL2DecodeDevice* device, MM_ALLOCATION_V7Q* allocation, uint32_t offset,
                                      FILE* stream, uint32_t* position, uint32_t write, uint32_t length) {
    void* cpu = nullptr;
    if (device == nullptr || allocation == nullptr || uint64_t(offset) + length > allocation->desc.size)
        return 0x80000008;
    device->memMan.GetBuffer(allocation, &cpu, write ? 1 : 0, 0, 0);
    if (cpu == nullptr) return 0x80000008;
    const uint32_t status =
        vpmi9_VectorCutTransfer(device, static_cast<uint8_t*>(cpu) + offset, length, stream, position, write);
    device->memMan.ReleaseBuffer(allocation);
    return status;
}

uint32_t DecodeH264VLD(CIL2DecodeDevice*, FILE*, uint32_t*, uint32_t) { return 0; }
