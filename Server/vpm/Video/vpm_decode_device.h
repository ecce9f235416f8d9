// The decode-device family: the common base of every decode and encode
// device (one per VA context), the records the chip video device forwards
// to it, and the factory that makes a device for a device type.
//
// The base owns what every codec shares: render target and references, the
// picture's buffer table filled by DecodeExecute, the bitstream ring handed
// to the front end, the video core and sequence indices the kernel grants,
// the device's video memory manager, the command record of the kickoff, the
// five frame slots, and the dispatch of a picture to the codec's DecodeVLD,
// DecodeIDCTMC or encode routine. Codec devices derive from it and override
// slots 12 to 21 (and extend Create and Destroy).
//
// Statuses: 0 success, 1 a rejected picture or a routine that did nothing,
// 0x80000002 out of memory, 0x80000003 invalid argument or buffer set,
// 0x80000008 failure of space, resource or a kernel query. Calls of one
// display arrive serialised by the front end.
#pragma once

#include <cstdint>
#include <cstdio>

#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/Video/vpm_decode_support.h"
#include "Server/vpm/Video/vpm_memman.h"
#include "core/chip/mm_chip.h"

struct CIL2Server_v7q;
struct __ServiceRec;
struct RM_RESOURCE_V7Q;
struct VPM_RESOURCE_V7Q;
struct VPM_CREATEDECODE_ARG;
struct VPM_DECODE_FRAME_ARG;
struct VCPCommandRecord;
struct VPM_BCI_DUMP;
struct VPM_SCRIPT_JOB;
class CIL2DecodeDevice;

// Device buffer types of one picture; bit (type - VPM_BUFFER_FIRST) of the
// received-buffer mask.
enum : uint32_t {
    VPM_BUFFER_FIRST = 149,  // "unexpected"
    VPM_BUFFER_PFMT = 150,   // picture parameters
    VPM_BUFFER_MCTL = 151,   // macroblock control
    VPM_BUFFER_IDCT = 152,   // residual data; for encoders the source picture
    VPM_BUFFER_LTBL = 153,   // deblocking control
    VPM_BUFFER_IVQM = 154,   // inverse-quantisation matrix
    VPM_BUFFER_SLCT = 155,   // slice control
    VPM_BUFFER_BITS = 156,   // bitstream
    VPM_BUFFER_MTVT = 157,   // motion vectors
    VPM_BUFFER_RC = 158,     // rate control
    VPM_DECODE_BUFFER_TYPES = 10,
};
constexpr uint32_t vpmBufferBit(uint32_t type) { return 1u << (type - VPM_BUFFER_FIRST); }
// The names of the buffer types (dump file names), by type - VPM_BUFFER_FIRST.
const char* vpmBufferTypeName(uint32_t type);

// One typed buffer of a picture as the front end describes it (the fields
// the decode devices read; the front end's own fields may follow).
struct DecodeBufferDesc {
    void* data;     // a video resource, or CPU data when cpu is set
    uint32_t type;  // VPM_BUFFER_*
    uint32_t cpu;
    uint32_t offset;
    uint32_t size;
};

// One picture's buffers, handed from the front end through chip slot 12.
struct DecodeExecuteArgs {
    CIL2DecodeDevice* device;
    uint32_t bufferCount;
    DecodeBufferDesc* buffers;
};

// The render target or a reference of a decode device (chip slot 9): the
// code's top byte gives the role, bits 16-26 an index, bits 0-15 the
// sub-resource; with bits 31-30 = 01 the resource is a resource manager's
// record itself.
struct VPM_SET_TARGET_ARG {
    CIL2DecodeDevice* device;
    VPM_RESOURCE_V7Q* resource;
    uint32_t code;
};
// Roles of SetRenderTarget (the code's top byte & 0x38).
enum : uint32_t {
    VPM_TARGET_REFERENCE = 8,
    VPM_TARGET_OUTPUT_INDEX = 16,
    VPM_TARGET_OUTPUT = 24,
    VPM_TARGET_INDEXED = 32,  // the render target with its surface index in bits 16-26
};

// The bitstream buffer of a picture (chip slot 28). Modes: 0 the bitstream
// buffer, 1 the same with the kernel handles to share it, 2 the summed size
// of the coded output held in resource.
struct VPM_BITS_ARG {
    CIL2DecodeDevice* device;
    int32_t requested;           // bytes (mode 2: words to sum)
    void* cpu;                   // out
    VPM_RESOURCE_V7Q* resource;  // in/out
    uint64_t size;               // out: bytes
    uint32_t deviceHandle;       // out (mode 1)
    uint32_t bufferHandle;       // out (mode 1)
    uint32_t mode;
};

// Decode slot 8: the coded output of the next encoded frame, in order.
struct VPM_ENCODE_OUTPUT_ARG {
    RM_RESOURCE_V7Q* coded;  // the coded-buffer resource the frame was encoded into
    void* destination;
    uint32_t capacity;  // bytes the destination holds
    uint32_t length;    // out
};
// The header the engine writes in front of the coded bytes.
constexpr uint32_t vpmEncodeOutputHeader(uint32_t deviceType) { return deviceType == 23 ? 64 : 32; }

// The hardware signature record of a frame: twelve u64 entries.
constexpr uint32_t VPM_SIGNATURE_ENTRIES = 12;
constexpr uint32_t VPM_SIGNATURE_BYTES = VPM_SIGNATURE_ENTRIES * 8;
// The entry names, in record order.
extern const char* const kVpmSignatureNames[VPM_SIGNATURE_ENTRIES];
// The first differing byte of bytes first..end-1 of a record and a golden
// record: 0 when equal, else 0x80000008 after "MidSignature %s compare
// fail!" with the entry holding it.
uint32_t vpmi9_CompareMidSignature(const uint8_t* record, const uint8_t* golden, uint32_t first, uint32_t end);
// The byte offset of sample (x, y) of plane 0 (luma), 1 (Cb) or 2 (Cr) in
// the tiled NV12 layout of the encoder's reconstructed pictures.
uint32_t vpmi9_TiledNv12Offset(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t plane);

// Bitstream buffers: the ring starts at 1 MiB (2 MiB above 1920 x 1080),
// grows in whole MiB, and no picture may ask for more than 8 MiB.
constexpr uint32_t VPM_BITS_RING = 5;
constexpr uint32_t VPM_BITS_STEP = 0x100000;
constexpr uint32_t VPM_BITS_LIMIT = 0x800000;
// The shared work buffer of each video core.
constexpr uint32_t VPM_SHARED_WORK_BUFFER_BYTES = 0x800000;
constexpr uint32_t VPM_VIDEO_CORES = 2;
constexpr uint32_t VPM_FRAME_SLOTS = 5;
constexpr uint32_t VPM_SLICE_REPORT_BYTES = 12292;
// The frame-information block a picture's command record points at.
constexpr uint32_t VPM_FRAME_INFO_BYTES = 1328;
constexpr uint32_t VPM_REFERENCES = 16;
constexpr uint32_t VPM_SIGNATURE_SURFACES = 32;
// The macroblock counter rings of a frame slot (the codec's entries).
enum : uint32_t {
    VPM_MB_PERF_PRD = 0,
    VPM_MB_PERF_VLD = 1,
    VPM_MB_PERF_QTM = 2,
    VPM_MB_PERF_MEE0 = 3,
    VPM_MB_PERF_MEE1 = 4,
};
// Render-target allocation indexes the vector cut keeps a field mark for.
constexpr uint32_t VPM_VECTOR_CUT_PICTURES = 128;
// Expected time of one command when the codec gives none.
constexpr uint32_t VPM_DEFAULT_DECODE_TIME = 60000000;

// One buffer of the current picture.
struct DecodeBufferSlot {
    uint32_t offset;
    uint32_t size;
    RM_RESOURCE_V7Q* resource;  // null for CPU data
    void* cpu;                  // CPU data, or the CPU address of the resource's first allocation
};

// What a device keeps per frame slot (a picture uses slot frameSlot; the
// counters of frame n are read back when frame n + 4 runs).
struct VPM_FRAME_SLOT {
    MM_ALLOCATION_V7Q perfFrontEnd;           // "SurPerfFrameFE", 256 bytes
    MM_ALLOCATION_V7Q perfBackEnd;            // "SurPerfFrameBE", 1,280 bytes
    MM_ALLOCATION_V7Q bandwidthFrontEnd;      // "SurBandwidthFrameFE", 256 bytes
    MM_ALLOCATION_V7Q bandwidthBackEnd;       // "SurBandwidthFrameBE", 256 bytes
    MM_ALLOCATION_V7Q signature;              // "SurSignature", 128 bytes
    MM_ALLOCATION_V7Q bits;                   // "SurBit": the CPU bitstream copied for the engine
    MM_ALLOCATION_V7Q bitstreamSize;          // encoders: the coded sizes of the frame
    RM_RESOURCE_V7Q* outputTarget;            // encoders: where the frame's coded output goes
    RM_RESOURCE_V7Q* encodeSource;            // encoders: the converted source picture
    uint8_t frameInfo[VPM_FRAME_INFO_BYTES];  // the command record's frameInfo of the slot's picture
};

// The statistics record reported to the kernel with every picture.
struct VPM_FRAME_STATISTICS {
    uint32_t profile;
    uint32_t vcpKind;
    uint32_t fieldFlag;
    uint32_t width;
    uint32_t height;
    uint32_t reserved;
    uint32_t sliceCount;
    uint32_t frames;
    uint32_t intraFrames;
    uint32_t forwardFrames;
    uint32_t bidirectionalFrames;
    uint32_t frames2;
    uint32_t bitstreamBytes;
    uint32_t kind;
    uint64_t handle;
    uint32_t two;
    uint32_t processId;
};

// Kinds of UpdateFrameStatistics.
enum : uint32_t {
    VPM_STATISTICS_PICTURE = 0,
    VPM_STATISTICS_CREATE = 1,
    VPM_STATISTICS_DESTROY = 2,
};

class IVideoDecodeDevice {
public:
    virtual ~IVideoDecodeDevice() = default;  // slot 0: deleting destructor
};

class CIL2DecodeDevice : public IVideoDecodeDevice {
public:
    explicit CIL2DecodeDevice(uint32_t type);
    // Runs the base's Destroy when Destroy has not run yet. The chip device
    // runs Destroy (the most derived one) before it deletes a device.
    ~CIL2DecodeDevice() override;

    // Slots 1 to 21. Subclasses extend Create and Destroy and override the
    // codec slots 12 to 21.
    virtual uint32_t Create(CIL2Server_v7q* server, VPM_CREATEDECODE_ARG* record);  // 1
    virtual uint32_t Destroy();                                                     // 2
    virtual uint32_t SetRenderTarget(VPM_SET_TARGET_ARG* arg);                      // 3
    virtual uint32_t BeginFrame(VPM_DECODE_FRAME_ARG* arg);                         // 4
    virtual uint32_t EndFrame(VPM_DECODE_FRAME_ARG* arg);                           // 5
    virtual uint32_t DecodeExecute(DecodeExecuteArgs* arg);                         // 6
    virtual uint32_t Reserved7();                                                   // 7
    virtual uint32_t GetEncodeOutput(void* arg);                                    // 8
    virtual uint32_t GetBitsAllocation(VPM_BITS_ARG* arg);                          // 9
    virtual uint32_t ReleaseBitsAllocation(uint8_t keep);                           // 10
    virtual uint32_t Slot11(void* word, uint32_t value);                            // 11
    virtual uint32_t DecodeVLD();                                                   // 12 (encoders: EncodeFrame)
    virtual uint32_t DecodeIDCTMC();                                                // 13
    virtual uint32_t GetPictureCodingType(const uint8_t* pictureParameters);        // 14
    virtual uint32_t EstimateDecodeTime(uint32_t codingType, uint32_t bytes, uint32_t macroblocks);  // 15
    virtual uint32_t CheckBufferSet(uint32_t receivedMask);                                          // 16
    virtual uint32_t CheckPictureParameters(const void* pictureParameters);                          // 17
    virtual uint32_t UpdateFrameStatistics(uint32_t kind);                                           // 18
    virtual const void* TranslatePictureParameters(const void* data, uint32_t length);               // 19
    virtual uint32_t ReferenceDecode();                                                              // 20
    virtual const char* GetModeName();                                                               // 21

    // Support routines the codec executes use.
    // The shared work buffer of the device's video core and its size.
    uint32_t GetSharedWorkBuffer(CIL2Server_v7q* server, uint64_t* address, uint32_t* size);
    // The device-owned fields of the command record (after the codec cleared it).
    void FillCommandRecord(VCPCommandRecord* record, uint32_t surfaceIndex);
    // Marks entry (0..15) of the record's compression arrays for the allocation.
    void SetCompressionInfo(VCPCommandRecord* record, uint32_t entry, const MM_ALLOCATION_V7Q* allocation);
    // The bitstream of the current picture as an allocation the engine reads.
    uint32_t GetBitAlloc(MM_ALLOCATION_V7Q** out);
    // How a picture that has no bitstream allocation fails.
    enum class MissingBits { ReturnStatus, ReturnFailure };
    // The bitstream step of a picture: the allocation, and with fence the
    // fence value the picture's commands count from. 0, a failure of
    // GetBitAlloc, or for no allocation: GetBitAlloc's status when it gave
    // one (ReturnStatus) or 0x80000008.
    uint32_t PictureBitstream(MM_ALLOCATION_V7Q** out, MissingBits missing, bool fence);
    uint32_t InitBitsResources();
    uint32_t AllocateBitsResources(uint32_t size);
    void ReleaseBitsResources();
    uint32_t ConvertEncodeSource(DecodeBufferSlot* source, const uint8_t* pictureParameters);
    uint32_t GetEncodeSourceAllocation(MM_ALLOCATION_V7Q** out, uint32_t widthMb, uint32_t heightMb, uint32_t argb,
                                       uint32_t yuyv);
    uint32_t GetMaxRefFrames() const { return renderTargetCount; }
    uint32_t ReadStatusBuffer(void* out);
    // The hardware signatures of a surface index (96 bytes; entries not
    // queried read 0). Returns 0.
    uint32_t ReadSignature(uint32_t surfaceIndex, uint8_t out[VPM_SIGNATURE_BYTES]);
    // Writes the signatures of frame f from the work allocation's query area
    // into the golden folder, or compares them with the golden file there
    // (bits 0 and 1 of the test path's MidSignatureMode). 0, or 0x80000008 when the file does
    // not open or the work allocation cannot be mapped.
    uint32_t CheckSignature(uint32_t frame);
    // The PSNR of the encoded frame between its source and its
    // reconstruction (a 32-bit source as the VPP converts it into NV12),
    // added to the sums: the source allocation's status, a temporary
    // surface's, or 1 when PSNR does not apply (not an encoder, or off).
    uint32_t CalcEncPSRN();
    // Appends the summary row to "PSNR\\PSNR.txt" and frees the maps.
    void WritePsnrSummary();
    // Performance files (flush 0 after a frame, 1 at the device's end), the
    // device's row of the final statistics, and the scaling-list file.
    void WriteBeIlaPerf(uint32_t bytes, uint32_t flush);
    void WriteFeIlaPerf(uint32_t bytes, uint32_t flush);
    void WriteBeFrameMemCount(uint32_t flush);
    void WriteFeFrameMemCount(uint32_t flush);
    void WriteFeFrameLvlPerf(uint32_t flush);
    void WriteBeFrameLvlPerf(uint32_t flush);
    void WriteFinalPerformance();
    void WriteScalingList();
    // Vector cut: at the chosen frame of the register-script test path a
    // device writes its state to a file, or reads it back. 0 with *stream
    // left untouched unless a file was opened for this picture (write flag
    // 1 to write, 0 to read); 0x80000008 when a file to read is missing.
    uint32_t OpenVectorCut(uint32_t* write, FILE** stream, uint32_t encoder);
    // Notes, before the cut frame of a read, whether the picture held by
    // render-target allocation index is a frame. Returns 0.
    uint32_t MarkVectorCutPicture(uint32_t index, uint32_t isFrame);
    // Engineers' capture of the engine's buffers (no operation calls these):
    // appends the current buffer of an index (type - 149) to the capture
    // (0, or 0x80000008 for a buffer above 0x4FFFFF bytes, no memory or a
    // failed mapping); writes the capture to "/data/VCPDebugInfo.bin"; writes
    // the hang state to "/data/SurDebugHang.bin" and switches the hang dump
    // off; dumps the frame's signature slot as a vector dump.
    uint32_t CollectVcpDebugData(uint32_t bufferIndex);
    uint32_t DumpVcpDebugBuffer();
    uint32_t DumpVcpHangSurface();
    void DumpSignatureSlot();
    // Engineers' surface dumps (no operation calls these), each named by a
    // name and the frame counter: the current picture (the render-target
    // allocation the picture parameters name) as a BMP picture through a
    // linear copy, a given allocation as raw NV12 through a linear copy,
    // the current picture as raw NV12 through a linear copy, and a
    // render-target allocation as it lies. 0, 1 when there is no such
    // picture or the file cannot be written, 0x80000008 when the copy
    // cannot be had.
    uint32_t DumpSurfaceBmp(const char* name);
    uint32_t DumpAllocationNv12(MM_ALLOCATION_V7Q* allocation, const char* name);
    uint32_t DumpSurfaceNv12(const char* name);
    uint32_t DumpRenderTargetNv12(uint32_t index, const char* name);

    // Kernel queries of the device.
    void QueryVideoCoreIndex();
    void ResetVideoCoreIndex();
    uint32_t QuerySequenceIndex();
    void ResetSequenceIndex();
    uint32_t SetVcpInfo(uint32_t argument, const void* payload, uint32_t payloadBytes);

    // Members, in the order the codecs know them.
    uint32_t videoCoreIndex = 0;
    uint32_t deviceType = 0;
    __ServiceRec* service = nullptr;
    uint8_t coreSetByScript = 0;
    uint32_t frameCount = 0;
    uint32_t width = 0, height = 0;
    uint32_t frameSlot = 0;
    RM_RESOURCE_V7Q* renderTarget = nullptr;
    RM_RESOURCE_V7Q* outputTarget = nullptr;
    uint32_t renderTargetIndex = 0;  // sub-resource of the render target
    RM_RESOURCE_V7Q* referenceSurfaces[VPM_REFERENCES] = {};
    uint32_t referenceIndices[VPM_REFERENCES] = {};
    uint32_t ScriptDriven = 0;
    // What a register-script channel hands the device with each frame (the
    // device keeps them), and the frame status the channel reads back.
    struct ScriptFrame {
        const char* name;
        uint32_t frameFlags, repeat, frameInfo[3], hasEncoder;
        void* encoderInput;
        void* status8;
        void* status1440;
        uint32_t frameStatus;
    } scriptFrame = {};
    uint32_t scriptMode = 0;
    uint32_t sequenceIndex = 0;
    CIL2Server_v7q* server = nullptr;
    uint32_t encodePsnr = 0;  // PsnrEnabled: nothing in the driver sets it
    // PSNR statistics of an encoder: the sums of the frames' Y, Cb and Cr
    // PSNR, the coded bytes, and the tiled addresses of the reconstructed
    // pictures (computed on frame 0).
    double psnrSum[3] = {};
    uint64_t codedBytesTotal = 0;
    uint32_t* psnrMaps[3] = {};
    uint32_t EncodeOutputTaken = 0;  // frames GetEncodeOutput handed out
    uint32_t outputIndex = 0;
    DecodeBufferSlot bufferSlots[VPM_DECODE_BUFFER_TYPES] = {};
    const uint8_t* pictureParameters = nullptr;
    uint32_t pictureParametersSeen = 0;
    uint32_t receivedBufferMask = 0;
    VPM9_MemMan_v7q memMan;
    VCPCommandRecord* commandRecord = nullptr;
    uint32_t fenceBase = 0;
    uint32_t queueIds[4] = {};
    uint32_t groupFlags = 0;
    // The coding-block size of the codec (16 for H.264; the LCU size of AVS2).
    uint32_t lcuSize = 0;
    // Kick-off pacing (microseconds).
    uint32_t previousKickTime = 0, currentKickTime = 0, kickDelay = 0;
    uint16_t renderTargetCount = 0;
    uint32_t nextSurfaceIndex = 0;
    // The bitstream ring handed to the front end.
    VPM_RESOURCE_V7Q* bitstreamResources[VPM_BITS_RING] = {};
    uint32_t bitstreamIndex = 0;
    uint32_t bitstreamCapacity = 0;
    uint8_t bitstreamMapped = 0;
    uint32_t bitstreamMappedIndex = 0;  // the ring position whose buffer bitstreamCpu maps
    void* bitstreamCpu = nullptr;
    VPM_BCI_DUMP* bciDump = nullptr;
    void* dumpInfo = nullptr;  // the dump-information block
    // Allocations of the device (empty while their handle is null).
    MM_ALLOCATION_V7Q contextAllocation = {};
    MM_ALLOCATION_V7Q secondaryAllocation = {};
    MM_ALLOCATION_V7Q tableAllocation = {};  // 1,024 bytes: the memory-range table
    MM_ALLOCATION_V7Q timeStampAllocation = {};
    MM_ALLOCATION_V7Q workAllocation = {};
    MM_ALLOCATION_V7Q engineAllocation = {};
    MM_ALLOCATION_V7Q statusAllocation = {};  // buffer type 20, read by ReadStatusBuffer
    MM_ALLOCATION_V7Q signatureAllocations[VPM_SIGNATURE_SURFACES] = {};
    VPM_FRAME_SLOT frameSlots[VPM_FRAME_SLOTS] = {};
    // Encoder source state.
    uint32_t EncodeSourceConverted = 0;
    uint32_t encodeSourceIndex = 0;
    // Diagnostic settings of the register-script path (time modes, vector cut).
    VPM_TEST_PATH_SETTINGS testPath = {};
    // Set while reading a vector cut, before the cut frame, for the
    // render-target allocation indexes that held a field picture.
    uint8_t VectorCutFieldFlag[VPM_VECTOR_CUT_PICTURES] = {};
    // The register-script jobs of plain devices (types 24, 25, 30, 37):
    // their allocations, made on first use.
    VPM_SCRIPT_JOB* scriptJob = nullptr;
    // The output word of a register-script channel: the channel reads the
    // coded output back, so the encoders keep a picture record (the slice
    // report) per frame slot.
    uint32_t scriptPictureInfo = 0;
    // The encoders' slice reports, one per frame slot: u16 slice count, u16
    // header bytes a slice (at most 8), then up to 1,024 entries of 12
    // bytes {u32 first block of the slice, its header bytes}.
    uint8_t sliceReport[VPM_FRAME_SLOTS][VPM_SLICE_REPORT_BYTES] = {};
    // The macroblock counter rings of the codec (mbPerfRingStride entries a
    // frame slot, VPM_MB_PERF_*) and the rows each slot's frame wrote.
    MM_ALLOCATION_V7Q* mbPerfRings = nullptr;
    uint32_t mbPerfRingStride = 0;
    uint32_t mbPerfRowCount[VPM_FRAME_SLOTS] = {};
    // Performance files: the bitstream bytes and coding type of each slot's
    // frame, the cycle totals, the files' names, and whether the device is
    // one of a pair on the two video units (the register-script path sets it).
    uint32_t perfSlotBits[VPM_FRAME_SLOTS] = {};
    uint32_t perfSlotFrameType[VPM_FRAME_SLOTS] = {};
    uint64_t FeTotalCycles = 0, BeTotalCycles = 0;
    char perfPaths[6][VPM_DUMP_PATH_BYTES] = {};
    uint32_t TwoUnitMode = 0;
    // The capture of engine buffers: the hang dump's switch and allocation
    // (4,096 bytes), the index of 16-byte entries {frame, buffer index,
    // offset, size} and the 5 MiB data area, both made by the first capture.
    uint32_t vcpHangDumpEnable = 0;
    MM_ALLOCATION_V7Q vcpHangAllocation = {};
    uint8_t* vcpDebugIndex = nullptr;
    uint32_t vcpDebugIndexCapacity = 0, vcpDebugIndexUsed = 0;
    uint8_t* vcpDebugData = nullptr;
    uint32_t vcpDebugDataUsed = 0;
    // Entry kind of a slot's counter rings; null when the codec has none.
    MM_ALLOCATION_V7Q* mbPerfRing(uint32_t slot, uint32_t kind) {
        return mbPerfRings && kind < mbPerfRingStride && slot < VPM_FRAME_SLOTS
                   ? &mbPerfRings[slot * mbPerfRingStride + kind]
                   : nullptr;
    }
    // The frames whose counters and performance lines are still owed, and
    // the final statistics: once, at the device's end, before the codec
    // gives its counter rings back.
    void flushDiagnostics();
    VPM_FRAME_STATISTICS frameStatistics = {};
    uint32_t statisticsHandle = 0;

protected:
    // Releases an allocation slot when it holds a handle.
    void releaseAllocation(MM_ALLOCATION_V7Q* allocation);
    // The shared part of Destroy, safe to run on a partly created device.
    uint32_t destroyBase();
    // Create of the slice decoders: on failure the device is taken down
    // again and the call answers 0x80000002.
    uint32_t createOrUndo(CIL2Server_v7q* server, VPM_CREATEDECODE_ARG* record);
    // The slice decoders need picture parameters, the quantisation matrix,
    // the slice control and the bitstream.
    static uint32_t sliceBufferSetComplete(uint32_t mask);
    // The slot of a buffer the picture at hand carries, or an empty slot: a
    // slot left from an earlier picture names data the front end released.
    const DecodeBufferSlot& pictureBuffer(uint32_t type) const;
    // The slice-control entries of this picture (entryBytes each) and their
    // count; null and 0 without them.
    const uint8_t* pictureSliceEntries(uint32_t entryBytes, uint32_t* count) const;
    // A frame slot's command allocation holding at least `needed` blocks of
    // blockBytes (plus extraBytes): grown to twice its blocks or to what is
    // needed, and made when missing. 0, or the memory manager's status.
    uint32_t growCommandAllocation(MM_ALLOCATION_V7Q* allocation, uint32_t* blocks, uint32_t needed,
                                   uint32_t blockBytes, uint32_t extraBytes);
    // A picture entry with its index replaced by the surface's engine index;
    // the top bit (field or long-term flag) is kept.
    static uint8_t mapSurfaceEntry(RM_RESOURCE_V7Q* resource, uint8_t entry);
    // Copies picture parameters into *buffer, grown to at least recordBytes
    // with the tail cleared; null (and *buffer untouched) when out of memory.
    static uint8_t* copyPictureParameters(uint8_t** buffer, const void* data, uint32_t length, uint32_t recordBytes);
    // Picture parameters missing or shorter than their record are refused
    // like any out-of-range value, before anything reads them: true after
    // the message.
    bool pictureParametersShort(const void* data, uint32_t recordBytes) const;
    // The limits of the DXVA-layout picture checks for the current picture.
    VpmPictureLimits pictureLimits() const;
    // Prints a rejection of the picture checks: 1 when rejected, else 0.
    static uint32_t reportReject(const VpmParameterReject& reject);
    // A copy of DXVA-layout picture parameters (the four indexes at bytes
    // 0-7: decoded, deblocked, forward, backward) with the decoded index, and
    // the deblocked one when asked, mapped to the render target's surface
    // indexes and the forward and backward ones (unless 0xFFFF) to those of
    // references 0 and 1; the data itself when there is none or no copy.
    const void* translateDxvaIndexes(uint8_t** buffer, const void* data, uint32_t length, uint32_t recordBytes,
                                     bool deblocked);

private:
    uint32_t createFrameSlotAllocations();
    uint32_t storeBuffers(const DecodeExecuteArgs* arg);
    uint32_t dispatch();
    void paceKickOff();
    void fillStatistics(uint32_t kind);
    bool created_ = false;
    bool destroyed_ = false;
    bool coreIndexHeld_ = false;
    bool sequenceIndexHeld_ = false;
    bool countedEncoder_ = false;
    bool memManUp_ = false;
    bool diagnosticsFlushed_ = false;
};

// The device of a device type, with the type stored (H.264 types 13 and 14
// store 14, JPEG 33, 34 and 39 store 33, HEVC 40 and 41 store 40); null for
// a type whose device is not part of this driver.
CIL2DecodeDevice* NewCIL2DecodeDevice(uint32_t deviceType);
// Codec devices register their maker here (one row per device class).
using VPM_DECODE_DEVICE_MAKER = CIL2DecodeDevice* (*)(uint32_t storedType);
// Device types of the decoders and encoders the front ends can ask for.
bool vpmIsEncoderType(uint32_t deviceType);
