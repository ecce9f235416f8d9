// What the video devices use of video processing: the video-process device
// the chip device creates and forwards blits to, the blit entry, clears,
// raw copies and fills, temporary surfaces and surface dumps.
//
// vpm9_PutBitDataStub never does anything.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/vpp/vat_channel.h"
#include "Server/vpm/vpp/vat_state.h"
#include "Server/vpm/vpp/vpp_blt.h"
#include "core/chip/rm_resource.h"
#include "core/services/core_types.h"

struct CIL2Server_v7q;
struct VPM_GUID;
struct VPM_RESOURCE_V7Q;
struct VPP_Kickoff_Param;
struct Vpp_Global_regs;
class CIL2VideoProcess9_v7q;
struct VppEncoderCommand;
struct VATVppCommand;
struct VATVppInfo;
struct MM_ALLOCATION_V7Q;
struct RM_RESOURCE_V7Q;
class VPM9_MemMan_v7q;

// The answer of an engine video processing does not provide.
constexpr uint32_t VPP_NOT_AVAILABLE = VPP_ERR_FAILED;

// What a video-process device is created with. The mode GUID fixes the
// device type for its whole life.
struct VideoProcessCreateArgs {
    const VPM_GUID* guid;
    uint32_t width;
    uint32_t height;
    uint32_t sampleFormat;        // not read
    uint32_t targetFormat;        // not read
    CIL2VideoProcess9_v7q** out;  // receives the device (may be null)
};

struct VideoProcessSetRTArgs {
    VPM_RESOURCE_V7Q* resource;
    uint32_t subResource;
};

// A fixed-point ProcAmp or alpha value: integer + fraction / 65535.
struct VideoFixed {
    uint16_t fraction;
    int16_t integer;
};

// One picture of a composition, as DXVA 2 lays it out.
struct VideoSample {
    int64_t startTime;
    int64_t endTime;
    uint32_t format;  // low byte field type; bits 12-14 nominal range; 15-17 transfer matrix
    uint32_t flags;
    VPM_RESOURCE_V7Q* resource;
    uint32_t subResource;
    int32_t srcRect[4];  // left, top, right, bottom
    int32_t dstRect[4];
    uint32_t palette[16];
    VideoFixed planarAlpha;
};
static_assert(offsetof(VideoSample, resource) == 24 && offsetof(VideoSample, srcRect) == 36 &&
                  offsetof(VideoSample, palette) == 68 && offsetof(VideoSample, planarAlpha) == 132 &&
                  sizeof(VideoSample) == 136,
              "the DXVA 2 sample layout");

// A composition request in the DXVA 2 video-process-blt layout.
struct VideoProcessBltArgs {
    int64_t targetFrame;  // 100 ns units
    uint64_t reserved8;
    int32_t targetRect[4];
    uint8_t reserved32[12];
    uint16_t background[4];  // Cr, Cb, Y, alpha; the high bytes count
    uint32_t destFormat;     // bits 12-14 nominal range, 15-17 transfer matrix
    uint32_t reserved56;
    VideoFixed procAmp[4];  // brightness, contrast, hue, saturation
    uint8_t reserved76[52];
    const void* samples;  // VideoSample array (a command record for types 4 and 5)
    uint32_t sampleCount;
};
static_assert(offsetof(VideoProcessBltArgs, background) == 44 && offsetof(VideoProcessBltArgs, destFormat) == 52 &&
                  offsetof(VideoProcessBltArgs, procAmp) == 60 && offsetof(VideoProcessBltArgs, samples) == 128 &&
                  offsetof(VideoProcessBltArgs, sampleCount) == 136,
              "the DXVA 2 video-process-blt layout");

// A blit of the chip device's QVVPPBlt: a plain request with the
// deinterlacing words around it.
struct VPP_DI_BLT_REQUEST {
    VPP_BLT_REQUEST blt;
    RM_RESOURCE_V7Q* dst2Resource;  // the second output frame of two-frame mode
    uint32_t dst2SubResource;
    RM_RESOURCE_V7Q* refResource;
    uint32_t refSubResource;
    // Bit 0 upper field first, bit 2 the first field of an interleaved
    // pair, bit 3 the second, bit 4 a single upper field, bit 5 a single
    // lower one; anything non-zero deinterlaces.
    uint16_t fieldFlags;
    uint32_t twoFrameMode;
    uint32_t historyReset;
    uint8_t requestBytes[2];  // carried for the deinterlacer
};

// A colour fill of a rectangle (right and bottom exclusive).
struct VPP_CLEAR_ARG {
    RM_RESOURCE_V7Q* resource;
    uint32_t subResource;
    int32_t rect[4];
    uint32_t color;  // in the surface format's byte order; YUYV-like: Cr << 24 | Y << 16 | Cb << 8 | Y
    uint32_t unused[3];
};

// Marks of a subresource record (RM_SUBRESOURCEINFO_V7Q::VideoMarks).
enum : uint32_t {
    VPP_MARK_BLIT_NOT_PERFORMED = 1u << 3,  // set on a render target the device did not draw
    VPP_MARK_SKIP = 1u << 5,                // a source picture to be skipped
    VPP_MARK_6 = 1u << 6,
    VPP_MARK_7 = 1u << 7,
};

// The device's own allocations: the signature and statistics buffer the
// engine writes (room for its luminance words at bytes 144 and 148), the
// fence buffer, the timestamp buffer, and a 4 KB one in video memory.
enum : uint32_t {
    VPP_DEVICE_STATISTICS,
    VPP_DEVICE_FENCE,
    VPP_DEVICE_TIMESTAMPS,
    VPP_DEVICE_VIDEO_4K,
    VPP_DEVICE_ALLOCATIONS,
};
constexpr uint32_t VPP_STATISTICS_BYTES = 256;

// The video post-processing device: scaling, colour conversion and
// composition of the samples of one stream (types 1 to 3), register-script
// commands (type 4) and encoder commands (type 5). Its callers serialise
// every call.
class CIL2VideoProcess9_v7q {
public:
    virtual ~CIL2VideoProcess9_v7q() = default;                           // 0
    virtual uint32_t Create(CIL2Server_v7q* server, const void* record);  // 1: VideoProcessCreateArgs
    virtual uint32_t Destroy();                                           // 2
    virtual uint32_t SetRT(const void* record);                           // 3: VideoProcessSetRTArgs
    virtual uint32_t Slot4();                                             // 4: 0
    virtual uint32_t Slot5();                                             // 5: shares slot 4's routine
    virtual uint32_t VideoProcessBlt(const void* record);                 // 6: VideoProcessBltArgs
    // The chip device's QVVPPBlt.
    uint32_t VideoProcessBltQV(VPP_DI_BLT_REQUEST* request);
    // Creates the motion buffer of deinterlace slot k (nothing when it
    // exists): 0 or the memory manager's status.
    int32_t CreateDIMTDResource(int32_t slot);
    // The Y-sum buffer of register-script stream s (0 to 3): made anew on
    // each call while the stream has no deinterlace history, kept after.
    // 0 or the memory manager's status; 0x80000003 for another stream.
    uint32_t PrepareYSumBuffer(int32_t stream);
    // Copies length bytes into an allocation through a CPU mapping: the
    // lock's status; 0x80000003 (nothing locked) for a length past the
    // allocation's size or an allocation without memory.
    uint32_t UploadToAllocation(MM_ALLOCATION_V7Q* allocation, const void* source, uint32_t length);
    // The work buffer in record k (0 to 7), for inspection.
    const MM_ALLOCATION_V7Q* workBuffer(uint32_t k) const { return k < 8 ? &workBuffers_[k] : nullptr; }
    // Releases the register-script working state (surfaces, CPU buffers,
    // staging allocation, parameter and scratch buffers) and clears it: the
    // status of the last release (0 when there was nothing to release).
    uint32_t FreeResources();
    // One register-script escape (a VATEscapeRecord): 0x80000003 unless both
    // codes are 20; otherwise the command's status (0 for unknown kinds).
    uint32_t VATCommandDispatch(const void* record);
    // The VPP run of a frame: every surface of the frame through the
    // register stages and onto the engine. 0, 0x80000002 or 0x80000008.
    uint32_t VATRunVppFrame();
    // The register-script state and the run-independent counter, for
    // inspection.
    const VATVppState& vatState() const { return vat_; }
    const VATChannel& vatChannel(uint32_t k) const { return channels_[k & 1]; }

    uint32_t type() const { return type_; }
    uint32_t frameCount() const { return frameCount_; }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }

private:
    uint32_t InitResources(const VideoProcessCreateArgs* args);
    uint32_t Compose(const VideoProcessBltArgs* args);
    void TraceComposition(const VideoProcessBltArgs* args, const VideoSample* samples);
    // The deinterlacing blit of a field picture: one pass, or two through an
    // intermediate surface kept in the device when one pass cannot scale or
    // rotate that far. The field history belongs to one stream.
    uint32_t DecodeRTProcessBltWithTemp(VPP_DI_BLT_REQUEST* request);
    uint32_t DecodeRTProcessBlt(VPP_DI_BLT_REQUEST* request);
    // The register stages and the submission of one prepared description.
    uint32_t DeInterlaceBlt(VPP_BLT_INFO* blit);
    // Frees the field history, the intermediate surface, the work buffers
    // and the deinterlace context.
    void ReleaseDeinterlaceState();
    // Register-level VPP commands of the register-script path.
    uint32_t VATVppCommandRun(const VATVppCommand& command, VATVppInfo* info);
    uint32_t VppStart(const VATVppCommand& command, VATVppInfo* info);
    uint32_t VppMapSurface(const VATVppCommand& command, VATVppInfo* info);
    uint32_t VppUnmapSurface(const VATVppCommand& command);
    uint32_t VppRunFrame(const VATVppCommand& command);
    RM_RESOURCE_V7Q* VATCreateSurface(const VATVppCommand& command, bool compressed);
    void VATClearTargets();
    uint32_t VATUploadSurface(RM_RESOURCE_V7Q* surface, void*& cpu);
    void VATDestroySurface(RM_RESOURCE_V7Q*& surface);
    // One surface of a run: its image through the stages, its command
    // stream and the kick-off. stop: the run ends at this surface.
    uint32_t VATRunSurface(uint32_t i, Vpp_Global_regs* regs, VPP_Kickoff_Param* kick, bool* stop);
    void VATRunStages(Vpp_Global_regs* regs, const VATFrameParams& frame, uint32_t i, uint32_t flags);
    void VATSetHistoryFlags(Vpp_Global_regs* regs, uint32_t flags);
    void VATKick(Vpp_Global_regs* regs, VPP_Kickoff_Param* kick, uint32_t i, uint32_t flags);
    void VATPerformanceLine();
    // Encoder commands (type 5): create, feed, read and destroy one H.264 or
    // HEVC encoder.
    uint32_t DecodeProcessBlt(const VppEncoderCommand* command);
    uint32_t encodePicture(const VppEncoderCommand* command);
    void destroyEncoder();
    void MarkRenderTarget(uint8_t marks);
    void VideoLog(const char* text);

    CIL2Server_v7q* server_ = nullptr;
    uint32_t width_ = 0, height_ = 0;
    uint32_t type_ = 0;
    VPM9_MemMan_v7q* memMan_ = nullptr;
    uint32_t frameCount_ = 0;
    Vpp_Global_regs* regs_ = nullptr;
    VPP_Kickoff_Param* kickoff_ = nullptr;
    uint32_t lastDeinterlacedQv_ = 0, qvRunning_ = 0;
    // The field history of the deinterlaced stream: the past and next field
    // pictures, the deinterlaced frames since it started and the field order
    // it has.
    RM_RESOURCE_V7Q* pastResource_ = nullptr;
    RM_RESOURCE_V7Q* nextResource_ = nullptr;
    uint32_t pastSub_ = 0, nextSub_ = 0;
    uint32_t diFrameCount_ = 0;
    uint32_t fieldOrderBit_ = 0;
    // The kernel's deinterlace context: tried once; index + 1 (0: none).
    uint32_t diContextTried_ = 0, diContextStored_ = 0, diContextHandle_ = 0;
    // The intermediate surface of two-pass deinterlacing.
    RM_RESOURCE_V7Q* diTemp_ = nullptr;
    // Work buffers: the motion buffers of the four deinterlace slots, then
    // the Y-sum buffers of the register-script streams; the "used" byte and
    // history counter of each slot.
    MM_ALLOCATION_V7Q workBuffers_[8] = {};
    uint8_t diUsed_[4] = {};
    // The register-script path: its VPP state (with the history counters of
    // the four deinterlace indexes) and the number its kick-offs carry.
    VATVppState vat_{};
    uint32_t kickoffSequence_ = 0;
    // The two script channels (codec devices driven frame by frame).
    VATChannel channels_[2] = {};
    // The 128-byte, 1 KB and 4 KB allocations (kind 4) and the 4 KB one of kind 2.
    MM_ALLOCATION_V7Q* allocations_ = nullptr;
    VPM_RESOURCE_V7Q* renderTarget_ = nullptr;
    uint32_t renderTargetSub_ = 0;
    VPM_RESOURCE_V7Q* loggedTarget_ = nullptr;
    uint32_t loggedTargetSub_ = 0;
    // The encoder of a type-5 device, its kind (23 or 42) and NV12 input
    // surface, and the buffers of its current picture.
    CIL2DecodeDevice* encoder_ = nullptr;
    uint32_t encoderKind_ = 0;
    RM_RESOURCE_V7Q* encoderInput_ = nullptr;
    DecodeBufferDesc encoderBuffers_[4] = {};
};

// The record of one encoder command of a type-5 device (the samples
// pointer of VideoProcessBltArgs).
struct VppEncoderCommand {
    uint64_t command;  // VPP_ENCODER_*; any other value encodes one picture
    VPM_RESOURCE_V7Q* output;
    uint64_t inputKind;              // 0 NV12 of the render target's size, 64 pitch x rows, other 32-bit pixels
    uint64_t pictureParameterBytes;  // fetch: the destination
    VPM_RESOURCE_V7Q* input;
    uint32_t sourceSubResource;
    uint64_t sourceInPlace;  // 1: no VPP copy; fetch: the out length (u32)
    VPM_RESOURCE_V7Q* source;
    uint64_t secondBytes;  // fetch: the bytes the destination holds
    uint64_t thirdBytes;
};
static_assert(offsetof(VppEncoderCommand, input) == 32 && offsetof(VppEncoderCommand, sourceInPlace) == 48 &&
                  offsetof(VppEncoderCommand, thirdBytes) == 72 && sizeof(VppEncoderCommand) == 80,
              "encoder command record");
enum : uint64_t {
    VPP_ENCODER_CREATE_H264 = 1,
    VPP_ENCODER_DESTROY = 3,
    VPP_ENCODER_FETCH = 4,
    VPP_ENCODER_CREATE_HEVC = 6,
};

// A temporary surface of the VPP (zero-filled by the caller). flags and
// usage are the resource manager's two flag words; the callers here set
// RM_FLAG_VIDEO, and RM_FLAG_TILED or the two linear bits.
struct VPP_TEMP_RESOURCE_ARG {
    uint32_t format;  // Hw_Surf_Format
    uint64_t flags;
    uint64_t usage;
    uint32_t subResourceCount;
    uint32_t width;
    uint32_t height;
    uint32_t memoryKind;    // 0 or 2 video memory, 1 system memory
    RM_RESOURCE_V7Q** out;  // receives the surface; untouched on failure
    uint32_t forceUncompressed;
};
// The linear layout bits a temporary surface asks for when not tiled.
constexpr uint64_t VPP_TEMP_LINEAR = RM_FLAG_HW_LINEAR_PITCH | RM_FLAG_KEEP_LINEAR;

// The blit entry: one pass, or two through an intermediate surface when the
// parameter check says one pass cannot scale that far (0xE1090001) or
// rotate a P010 source (0xE1090002). 0; 0x80000008 for a failed pass or
// intermediate surface; any other refusal of the check unchanged.
uint32_t vpm9_Blt_v7q(CIL2Server_v7q* server, const VPP_BLT_REQUEST* request);
// One pass exactly as requested: 0 or 0x80000008 (nothing submitted).
uint32_t vpm9_BltPass_v7q(CIL2Server_v7q* server, const VPP_BLT_REQUEST* request);
// The hardware format of a D3DDDI format code or four-character code (0
// for others); NV12 and NV21 also give the chroma order.
uint32_t vpmi9_D3DFormatToHwFormat(uint32_t code, uint32_t* hwFormat, uint32_t* vuOrder);
// Submits an empty command on engine 0 and waits until the chip is idle.
// 0, or 0x80000008 when no command space can be had or the submission
// failed; the GPU selection is restored either way.
uint32_t vpm9_FlushAndWaitIdle(CIL2Server_v7q* server, uint32_t unused);
// The put-bits record of the chip device's QVPutBitData: CPU data (pitch
// and size in bytes) into a rectangle of a sub-resource.
struct VPP_PUTBITS_RECORD {
    RM_RESOURCE_V7Q* target;
    uint32_t subResource;
    int32_t srcRect[4];
    int32_t dstRect[4];
    const void* data;
    uint32_t pitch;
    uint32_t size;
};
uint32_t vpm9_PutBitDataStub(void* device, const VPP_PUTBITS_RECORD* record);
// Copies min(source size, destination size) bytes of one allocation into
// another with the VPP: 0 (also when the records cannot be had or the size
// cannot be viewed as a surface of at most 8,192 x 8,192: nothing is copied
// then), or 0x80000008 when neither allocation belongs to a resource.
uint32_t VPPVideoCopy(CIL2Server_v7q* server, VPM9_MemMan_v7q* memMan, const void* context, MM_ALLOCATION_V7Q* source,
                      MM_ALLOCATION_V7Q* destination);
// Fills a raw allocation (a multiple of 1 KB) with the 32-bit value: 0,
// 0x80000002 (no records) or 0x80000008.
uint32_t VPPVideoClear(CIL2Server_v7q* server, VPM9_MemMan_v7q* memMan, MM_ALLOCATION_V7Q* allocation, uint32_t value);
// Zero-fills a subresource's allocation with the CPU (nothing when it
// cannot be mapped).
void vpmi9_VPPClearAllocation(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t subResource);
// Creates a temporary surface: 0, 0x80000002 (no memory for its record),
// 0x80000008 (HSF_YUY2), or the resource manager's failure.
uint32_t vpmi9_CreateTempResource_v7q(CIL2Server_v7q* server, VPP_TEMP_RESOURCE_ARG* request);
// Releases a surface vpmi9_CreateTempResource_v7q made (null is ignored).
void vpmi9_DestroyTempResource_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource);
// The colour-space class a caller gives (1 to 11), else the surface's own.
uint32_t vpmi9_SurfaceClass(const RM_RESOURCE_V7Q* resource, uint32_t colorClass);
// Clears a rectangle of a surface to a colour: 0, or 0x80000008 for a
// null surface, a format the VPP does not write or a failed blit.
uint32_t vpm9_Clear_v7q(CIL2Server_v7q* server, const VPP_CLEAR_ARG* clear);
// Writes allocation `index` of a surface as a 32-bit BMP picture (rows
// bottom-up, 0x00RRGGBB): 0 when written or when the format has no reader
// (the file is then left as it was), 1 when the file cannot be opened, the
// pixel buffer cannot be had, the surface has no such allocation or the
// picture is too large for the format.
uint32_t vpmi9_DumpResourceLinearToFile(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t index,
                                        const char* path);
// Writes `length` bytes (0: all, never more than it holds) of allocation
// `index` of a surface: 0, 1 when the file cannot be opened or there is no
// such allocation, or the status of a mapping that failed.
uint32_t vpmi9_DumpAllocationToFile(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t index, const char* path,
                                    uint32_t length);
