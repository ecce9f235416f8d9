// The decode device's kernel queries: video core and sequence indices and
// the per-frame statistics the kernel keeps for each device.
#include "Server/vpm/Video/vpm_decode_kernel.h"

#include <unistd.h>

#include <cstring>

#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_decode_support.h"
#include "core/server/server_v7q.h"

namespace {

struct PictureWords {
    uint8_t structure;  // byte 17: 3 is a frame
    uint8_t intra;      // byte 19
    uint8_t backward;   // byte 20
};

// Profile and kind codes reported per device type.
struct StatisticsRow {
    uint32_t type;
    uint32_t profile;
    uint32_t kind;
};
constexpr StatisticsRow kStatistics[] = {
    {1, 0, 0},  {2, 0, 0},  {3, 2, 0},   {4, 0, 2},   {5, 1, 2},   {6, 0, 2},    {7, 1, 2},
    {8, 2, 2},  {13, 2, 3}, {14, 2, 3},  {17, 2, 3},  {22, 2, 1},  {23, 0, 128}, {33, 0, 9},
    {34, 0, 9}, {35, 0, 9}, {36, 2, 11}, {40, 2, 10}, {41, 2, 10}, {42, 0, 134}, {48, 2, 13},
};

bool isH264(uint32_t type) { return type == 13 || type == 14 || type == 17; }

// One query on the server's kernel device; false when it cannot be asked or
// the kernel refused.
bool ask(CIL2Server_v7q* server, QV_QUERY_INFO* rec, uint32_t* kernelDevice = nullptr) {
    int32_t fd = -1;
    uint32_t device = 0;
    if (!vpmKernelDevice(server, &fd, &device)) return false;
    if (kernelDevice) {
        *kernelDevice = device;
        rec->argument = device;
    }
    return vpmQueryKernel(fd, rec) == 0;
}

}  // namespace

int vpmQueryKernel(int32_t fd, QV_QUERY_INFO* rec) { return kinterface_v2tovi->qvQueryInfo(fd, rec); }

void CIL2DecodeDevice::QueryVideoCoreIndex() {
    if (coreSetByScript) {
        vpmi9_DebugPrintf("Set video coreid by vat, coreid: %d\n", videoCoreIndex);
        return;
    }
    QV_QUERY_INFO rec{};
    rec.type = VPM_QUERY_VIDEO_CORE;
    if (!ask(server, &rec) || uint32_t(rec.value) >= VPM_VIDEO_CORES) {
        vpmi9_DebugPrintf("query video core index failed, use default video core index!\r\n");
        videoCoreIndex = 0;
        return;
    }
    videoCoreIndex = uint32_t(rec.value);
    coreIndexHeld_ = true;
    vpmi9_DebugPrintf("set video core index as %d\r\n", videoCoreIndex);
}

void CIL2DecodeDevice::ResetVideoCoreIndex() {
    coreIndexHeld_ = false;
    QV_QUERY_INFO rec{};
    rec.type = VPM_QUERY_RELEASE_VIDEO_CORE;
    rec.argument = videoCoreIndex;
    vpmi9_DebugPrintf("Reset video core index %d\r\n", videoCoreIndex);
    if (!ask(server, &rec)) vpmi9_DebugPrintf("Reset video core index failed!\r\n");
}

uint32_t CIL2DecodeDevice::QuerySequenceIndex() {
    QV_QUERY_INFO rec{};
    rec.type = VPM_QUERY_SEQUENCE_INDEX;
    uint32_t kernelDevice = 0;
    if (!ask(server, &rec, &kernelDevice)) {
        vpmi9_DebugPrintf("Query video sequence index failed!\r\n");
        return 1;
    }
    sequenceIndex = uint32_t(rec.value);
    sequenceIndexHeld_ = true;
    vpmi9_DebugPrintf("Set video sequence index as %d\r\n", sequenceIndex);
    return 0;
}

void CIL2DecodeDevice::ResetSequenceIndex() {
    sequenceIndexHeld_ = false;
    QV_QUERY_INFO rec{};
    rec.type = VPM_QUERY_RELEASE_SEQUENCE;
    rec.argument = sequenceIndex;
    if (!ask(server, &rec))
        vpmi9_DebugPrintf("Reset video sequence index failed!\r\n");
    else
        vpmi9_DebugPrintf("Reset video sequence index %d successfully\r\n", sequenceIndex);
}

uint32_t CIL2DecodeDevice::SetVcpInfo(uint32_t argument, const void* payload, uint32_t payloadBytes) {
    QV_QUERY_INFO rec{};
    rec.type = VPM_QUERY_VCP_INFO;
    rec.argument = argument;
    if (payloadBytes > sizeof rec - offsetof(QV_QUERY_INFO, value)) payloadBytes = 0;
    if (payload && payloadBytes)
        memcpy(reinterpret_cast<uint8_t*>(&rec) + offsetof(QV_QUERY_INFO, value), payload, payloadBytes);
    if (!ask(server, &rec)) {
        vpmi9_DebugPrintf("set vcp info failed!\r\n");
        return 1;
    }
    statisticsHandle = rec.argument;
    return 0;
}

void CIL2DecodeDevice::fillStatistics(uint32_t kind) {
    VPM_FRAME_STATISTICS& st = frameStatistics;
    const uint8_t* p = pictureParameters;
    st.kind = kind;
    st.width = width;
    st.height = height;
    for (const StatisticsRow& row : kStatistics)
        if (row.type == deviceType) {
            st.profile = row.profile;
            st.vcpKind = row.kind;
        }
    const uint32_t sliceBytes = bufferSlots[VPM_BUFFER_SLCT - VPM_BUFFER_FIRST].size;
    st.sliceCount = sliceBytes / 22;
    // The structure and kind bytes of the DXVA-layout records: records too
    // short to hold them (VP8's is 16 bytes) count no kind.
    if (p && bufferSlots[VPM_BUFFER_PFMT - VPM_BUFFER_FIRST].size > 20) {
        st.fieldFlag = p[17] != 3;
        if (p[19])
            ++st.intraFrames;
        else if (!p[20])
            ++st.forwardFrames;
        else
            ++st.bidirectionalFrames;
    }
    if (isH264(deviceType) && p) {
        st.vcpKind = p[221] ? 4 : 3;
        uint16_t mbWidth = 0, mbHeight = 0;
        memcpy(&mbWidth, p, 2);
        memcpy(&mbHeight, p + 2, 2);
        st.width = (mbWidth + 1u) * 16;
        st.height = (mbHeight + 1u) * 16;
        st.fieldFlag = (p[6] & 1) ? 1 : (p[6] & 2) ? 3 : 0;
    }
    if (isH264(deviceType) || deviceType == 40 || deviceType == 41) st.sliceCount = sliceBytes / 10;
    ++st.frames;
    st.frames2 = st.frames;
    if (receivedBufferMask & vpmBufferBit(VPM_BUFFER_BITS))
        st.bitstreamBytes += bufferSlots[VPM_BUFFER_BITS - VPM_BUFFER_FIRST].size;
    st.handle = statisticsHandle;
    st.two = 2;
    st.processId = uint32_t(getpid());
}

uint32_t CIL2DecodeDevice::UpdateFrameStatistics(uint32_t kind) {
    const uint32_t pid = uint32_t(getpid());
    switch (kind) {
    case VPM_STATISTICS_CREATE:
        frameStatistics = {};
        frameStatistics.kind = kind;
        frameStatistics.processId = pid;
        return SetVcpInfo(statisticsHandle, &pid, sizeof pid);
    case VPM_STATISTICS_PICTURE: {
        fillStatistics(kind);
        uint32_t payload[VPM_VCP_INFO_PAYLOAD_BYTES / 4] = {pid, 1};
        memcpy(payload + 2, &frameStatistics, 13 * sizeof(uint32_t));
        return SetVcpInfo((statisticsHandle & 0xffff) | VPM_VCP_INFO_UPDATE, payload, sizeof payload);
    }
    case VPM_STATISTICS_DESTROY: {
        const uint32_t status = SetVcpInfo((statisticsHandle & 0xffff) | VPM_VCP_INFO_DESTROY, nullptr, 0);
        statisticsHandle = 0;
        return status;
    }
    default: return 0;
    }
}
