// The video settings block of the core server: the words the video devices
// of one chip video device share. Server creation clears it; the video debug
// switch pass (run at every decode-device creation) and the chip video
// device write it; the codec devices, the kickoff and video processing read
// it.
//
// Some video settings are registry options the core already reads at server
// creation; they keep their one home in the option words and the video code
// reads and writes them there:
//   VectorDumpFlags     options.VIDEO_DXVADump
//   Video48KBSram       options.Video48KBSram
//   MbPerfToFile        options.VIDEO_EnableMbPerfToFile
//   VcpPerfDump         options.VIDEO_EnableVcpPerfDump
//   EncInputCompression options.EncInputCompression
//   VideoCompression    options.VideoCompression
//   VideoSigMode        options.VideoSigMode (low byte, read as bits)
//   VideoMemRangeCheck  options.VideoMEMRANGECHECK
// The words below are the ones only the video side writes.
#pragma once

#include <cstdint>

// Bits of VectorDumpFlags (options.VIDEO_DXVADump).
enum : uint32_t {
    VIDEO_VECTOR_DUMP_ENCODER = 0x01,  // the dumped device is an encoder
    VIDEO_VECTOR_DUMP_ON = 0x10,
};

// Bits of VideoSigMode.
enum : uint32_t {
    VIDEO_SIG_MODE_SIGNATURE_DUMP = 1u << 1,
    VIDEO_SIG_MODE_GPU_COPY = 1u << 7,
};

// Bits of VideoDebugFlags.
enum : uint32_t {
    VIDEO_DEBUG_BCI_BUF = 1u << 0,     // dump the full VCP command buffer
    VIDEO_DEBUG_BCI_CMD = 1u << 1,     // dump the VCP commands
    VIDEO_DEBUG_ALLOC_INFO = 1u << 2,  // log allocations and resource creation
};

struct CIL2_VIDEO_SETTINGS_V7Q {
    uint32_t VectorDumpStartFrame;
    uint32_t VectorDumpEndFrame;
    uint32_t PerformanceDumpFlag;  // kept for tools; nothing reads it
    uint32_t MbPerfDumpFlag;       // kept for tools; nothing reads it
    uint32_t BandWidthDumpFlag;    // kept for tools; nothing reads it
    uint32_t Enable4KBMemSwizzle;
    uint32_t YsumOutput;
    uint32_t CompareSignature;
    uint32_t DumpSignature;
    uint32_t HevcPerfCountMode;
    uint32_t MbPerfDump;
    uint32_t VcpBandwidthDump;
    uint32_t ErrorDetect;
    uint32_t SignatureMode;
    uint32_t VideoSurfType;
    uint32_t VideoDebugFlags;  // VIDEO_DEBUG_*
    uint32_t VideoSigsQueried;
    uint32_t VideoCmdFlag;
    uint32_t VideoKickFlag;
    uint32_t VideoErrorMask;      // low 24 bits used
    uint32_t RemainingCmdSpace;   // dwords left in the command buffer, as the chip device's Notify last saw
    uint32_t VideoTimeStampFlag;  // video submissions carry time stamps; the chip device sets it at creation
    uint32_t SignaturePending;    // a submission with signatures went out (signature mode 2)
};
