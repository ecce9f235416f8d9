// The core server: one record per client device context, built by the core
// inside memory the client provides, and the first argument of every
// chip-layer and memory-manager operation.
//
// The record is flat and grouped in blocks, each filled by its own module:
//   -  head                       server creation, from CIL2_CREATESERVER_V7Q
//      user settings, v-sync      LoadUserAppSetting_v7q
//   -  hardware-manager head      hwmInitialize_v7q
//   -  option words               InitRegistryOptions_v7q, then the simulation
//                                 model (GetRegistryFromCModelIni_v7q)
//   -  command-header presets     InitHardwareCommands_v7q
//   -  per-stage values and register partitions
//                                 InitShaderStageValueAndFuncTable_v7q
//   -  internal allocations       hwmReserveInternalResource_v7q, hwmInit3DPipeRegContext
//   -  chip-layer state           the chip layer (zero at creation apart from presets)
//   -  instance cache, chip buffer, counter log
//   -  scratch buffers
// Creation clears the whole record except `preserved`, which the client may
// set beforehand.
//
// The record stays inside one library (each client carries its own core),
// so only the blocks that outside parties address by offset are pinned: the
// simulation model's offsets into the option and dump blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/chip/blt3d.h"
#include "core/chip/compute_context.h"
#include "core/chip/hwm_counter.h"
#include "core/chip/hwm_dump.h"
#include "core/chip/hwm_fence.h"
#include "core/chip/hwm_query.h"
#include "core/chip/rm_cache.h"
#include "core/chip/rm_clear_state.h"
#include "core/chip/rm_tbr.h"
#include "core/chip/rm_view.h"
#include "core/chip/stm_records.h"
#include "core/services/apm_user_setting.h"
#include "core/services/core_types.h"
#include "core/chip/mm_chip.h"
#include "core/services/options_block.h"
#include "core/services/video_settings_block.h"

// Records of neighbouring modules, reached through pointers only.
struct __ServiceRec;            // service layer: engines, command buffers, lists
struct QV_ADAPTER_INFO;         // the kernel's adapter description
struct APM_PATCH_HEADER;        // per-application patch record
struct CIL2_HWM_INFO_V7Q;       // process-wide hardware information record
struct CIL2_HWM_CAPS_INFO_V7Q;  // caps-info entries inside it
struct CIL2_HWCAPS_V7Q;         // process-wide hardware capability record
struct HWM_ALLOC_POOL_V7Q;      // a pool of small GPU-visible items
struct UTL_ARRAYLIST;
struct UTL_INSTANCE_CACHE;
struct DBG_STATE_V7Q;  // the debug command interpreter's state
class GPUXMLLog;       // XML counter log of the simulation model

// Client kinds (api kind of the creation record and the server head).
enum : uint32_t {
    CIL2_API_3D = 0x40000,         // GL and OpenCL
    CIL2_API_D3D_STYLE = 0xA0000,  // GL posing as the D3D-style kind for some conformance cases
    CIL2_API_VIDEO = 0x90000,
    CIL2_API_VIDEO_ALT = 0x90001,
    CIL2_API_VIDEO_DEVICE = 0x30000,  // the video drivers' chip device; takes the behaviour of the non-video kinds
};
enum : uint32_t {
    CIL2_SUBKIND_GL = 0x40001,
    CIL2_SUBKIND_OPENCL = 0x40002,
};

// What a client fills before asking for a server.
struct CIL2_CREATESERVER_V7Q {
    uint32_t apiKind;
    uint32_t subKind;                        // 0 for the video clients
    uint32_t apiVersion;                     // GL passes 12, OpenCL 0
    uint64_t clientWord;                     // copied unchanged
    __ServiceRec* pService;                  // may be null
    const QV_ADAPTER_INFO* pAdapterInfo;     // first 16-bit word: PCI vendor id
    uint32_t clientFlag;                     // GL 1, the others 0
    const UTIL_CFG3D_SETTING* pUserSetting;  // may be null
    struct CIL2Server_v7q* pServer;          // at least CalcServerSize_v7q bytes
};

// Number of hardware command headers preset at creation.
constexpr uint32_t CIL2_HW_COMMAND_HEADERS = 15;
// Shader stages with a value group and a register partition block.
constexpr uint32_t CIL2_STAGE_COUNT = 6;
constexpr uint32_t CIL2_STAGE_VALUES = 5;
constexpr uint32_t CIL2_PARTITION_PAIRS = 3;
// Order of the partition blocks.
enum : uint32_t {
    CIL2_PART_COMPUTE = 0,
    CIL2_PART_STAGE2 = 1,
    CIL2_PART_STAGE3 = 2,
    CIL2_PART_STAGE4 = 3,
    CIL2_PART_VERTEX = 4,
    CIL2_PART_PIXEL = 5,
};

struct CIL2_REG_PARTITION {
    uint32_t start;
    uint32_t count;
};

// One stage's part of the on-chip output storage.
struct CIL2_STAGE_PARTITION_V7Q {
    uint32_t base;    // (offset + 64) x 4
    uint32_t offset;  // units of four dwords
    uint32_t size;
};
// Order of the on-chip partition records.
enum : uint32_t {
    CIL2_STAGE_COMPUTE = 0,
    CIL2_STAGE_DOMAIN = 1,
    CIL2_STAGE_HULL = 2,
    CIL2_STAGE_GEOMETRY = 3,
    CIL2_STAGE_VERTEX = 4,
    CIL2_STAGE_PIXEL = 5,
};

// Pools of the hardware manager, one per kind of item.
enum : uint32_t {
    HWM_POOL_QUERY,
    HWM_POOL_TIMESTAMP,
    HWM_POOL_MIU_SNAPSHOT,
    HWM_POOL_SILA_LIST,
    HWM_POOL_MIU_COUNTER_LIST,
    HWM_POOL_SIGNATURE,
    HWM_POOL_RESOURCE_DESC,
    HWM_POOL_VIEW_DESC,
    HWM_POOL_COUNT,
};

constexpr uint32_t CIL2_SCRATCH_BUFFERS = 5;
constexpr uint32_t CIL2_SCRATCH_LARGE = 512;
constexpr uint32_t CIL2_SCRATCH_SMALL = 32;

// The counter dump of compute dispatches: a kind-7 time stamp around each
// dispatch and, with the CSV flag, one line per dispatch naming its kernel
// in "DUMP/<application>_ILAMode<n>_BRIDGE<nnnn>_CLKERNELNAME.CSV" under the
// directory (which ends in '/'). Zero: off. The extra-time-stamp word asks
// for room for the additional stamps a dispatch may carry.
struct CIL2_DISPATCH_DUMP_V7Q {
    uint32_t counterDump;
    uint32_t csv;
    uint32_t bridgeNumber;
    uint32_t frameNumber;
    uint32_t drawNumber;
    uint32_t extraTimeStamp;
    char directory[HWM_DUMP_PATH_BYTES];
    char applicationName[256];
};

struct CIL2Server_v7q {
    // ---- 1. Head.
    uint32_t apiKind;
    uint32_t subKind;
    uint32_t apiVersion;
    uint64_t clientWord;
    __ServiceRec* pService;       // may be null (no kernel contexts)
    APM_PATCH_HEADER* pAppPatch;  // never null once created (an empty record without a file)
    uint32_t adapterWord;         // the adapter information's word at byte 120
    uint32_t clientFlag;

    // 3D user settings and the vertical-sync words derived from them:
    // 1 on, 0 off, 0x80000000 left to the application.
    UTIL_CFG3D_SETTING userSetting;
    uint32_t vsyncWord[2];

    // ---- 2. Hardware-manager head.
    CIL2_HWM_INFO_V7Q* pHWMInfo;
    CIL2_HWM_CAPS_INFO_V7Q* pCapsInfo;
    CIL2_HWCAPS_V7Q* pHWCaps;
    uint32_t sliceMask;       // 4 bits per GPC, GPC 0 lowest
    uint64_t segmentDesc[2];  // the two special segment descriptions
    uint32_t segmentWord;

    // ---- 3. Option words.
    CIL2_REGOPTIONS_V7Q options;
    CIL2_CMODELDUMP_V7Q cmodelDump;
    uint32_t optionsFixedUp;  // 1 once the option fix-ups of creation ran

    // ---- 4. Hardware command headers, in preset order.
    uint32_t hwCommandHeader[CIL2_HW_COMMAND_HEADERS];

    // ---- 5. Per-stage values and register partitions.
    uint32_t stageValue[CIL2_STAGE_COUNT][CIL2_STAGE_VALUES];
    CIL2_REG_PARTITION partition[CIL2_STAGE_COUNT][CIL2_PARTITION_PAIRS];
    // The first descriptor slots of the geometry stages' and of the pixel
    // stage's windows (48 and 112), and the slots of those windows the
    // scratch descriptors take (255 each: none chosen).
    uint32_t partitionBase[2];
    uint32_t scratchSlot[2];

    // ---- 6. Internal allocations of the chip layer. A record without
    // hAllocation is an allocation not made; destruction frees the others.
    MM_ALLOCATION_V7Q pipeRegContext[3];  // 3D pipe register context save areas
    MM_ALLOCATION_V7Q dummyExtFence;      // chips that take external fences through it
    MM_ALLOCATION_V7Q computeContext;     // compute-context images
    MM_ALLOCATION_V7Q blt3DContext;       // the 3D blit's saved context
    MM_ALLOCATION_V7Q perDrawSignature;   // per-draw signature buffer
    HWM_ALLOC_POOL_V7Q* pPool[HWM_POOL_COUNT];
    UTL_ARRAYLIST* pSignatureList;    // HWM_SIGNATURE_RECORD_V7Q
    UTL_ARRAYLIST* pDrawList;         // HWM_DRAW_RECORD_V7Q, captures not yet written out
    UTL_ARRAYLIST* pMiuSnapshotList;  // HWM_MIU_RECORD_V7Q

    // ---- 7. Chip-layer state (the chip layer adds its words here).
    int32_t pipeState;               // preset -1
    uint32_t computeContextCurrent;  // 1 for OpenCL servers until the compute switch rewrites it
    uint32_t kindPreset;             // 4 for the video kinds, 8 for all others
    // Words of the OpenCL queues: the queue drives the 3D pipe (and keeps a
    // hardware-context buffer) while forceTo3D is set, which creation does;
    // the dwords the client's buffer hook was offered last; the dispatch-frame
    // counter a flush or finish advances, and the word after it it clears.
    uint32_t forceTo3D;
    uint32_t closingDwords;
    uint32_t dispatchFrame;
    uint32_t dispatchFrameNext;
    // Queries: the shared sequence item the GPU writes each ended query's
    // number into, the next number and the header of that write.
    uint32_t querySequenceBlock;
    uint32_t querySequenceItem;
    void* pQuerySequence;        // CPU address of the sequence item, mapped for the pool's life
    uint32_t queryNextSequence;  // starts at 1
    uint32_t queryEndWriteHeader;
    uint32_t renderPath;           // 0 direct, 1 tile-based, 2 tile-based per draw
    uint32_t checkBoardForced;     // options.CheckBoard holds a forced checkerboard code
    uint32_t tileSizeForced;       // options.TileSize holds a forced tile-size code
    HWM_FENCE_STATE_V7Q hwmFence;  // internal fence bookkeeping per channel
    RM_TBR_STATE_V7Q tbr;
    // The GL hardware layer's command space and its tile-based-rendering
    // decision: draw state goes to temporary space (first flag) and is not
    // copied out yet (second flag); decision 0 none, 1 wanted, 2 begun; the
    // run state (tbr.status) seen when the last draw was copied out.
    uint32_t tempSpaceFlags[2];
    uint32_t tbrDecision;
    uint32_t tbrBufferState;
    uint32_t tbrDrawCount;
    // GL frames: glFinish calls so far, and whether this frame's marker
    // time stamp has gone out.
    uint32_t frameCount;
    uint32_t frameMarkerWritten;
    // Shadows of the pipeline configuration the GL hardware layer writes
    // per draw (Reg_Eu_Fe_Glb first, Reg_Mv_Cfg second), and their copy at
    // the last drain.
    uint32_t pipelineConfigShadow[9];
    uint32_t pipelineConfigDrained[9];
    RM_CACHE_STATE_V7Q rmCache;            // cache flush snapshots and the L2 sync record
    STM_CS_CONTEXT_V7Q cs;                 // 3D/compute context images in computeContext
    uint32_t cacheWordSelector;            // set only by the debug command interpreter
    HWM_QUERY_STATE_V7Q query;             // active queries and the current predicate
    HWM_COUNTER_STATE_V7Q counters;        // counter captures and signatures
    CIL2_DISPATCH_DUMP_V7Q dispatchDump;   // compute dispatches' counter dump
    char scriptName[HWM_DUMP_PATH_BYTES];  // set by the debug command interpreter; names the counter dumps
    // What the debug command interpreter sets for the rest of the driver:
    // allocated by the interpreter on its first command and given back
    // through its hook at teardown. Only the GL and OpenCL drivers carry the
    // interpreter, so the server cannot name its release.
    DBG_STATE_V7Q* pDbg;
    void (*pfnDbgRelease)(CIL2Server_v7q* server);
    HWM_CMODEL_DUMP_STATE_V7Q cmodelCounters;    // a simulator host's counter set and its dumps
    uint32_t VideoCreateWord;                    // set by the video device around its own resource creations
    CIL2_VIDEO_SETTINGS_V7Q video;               // the video devices' shared settings
    uint32_t pageSwizzle;                        // the kernel maps 4 KB pages of tiled resources swizzled
    uint32_t gpc2DMode;                          // 1: the 2D engine may use every GPC; 2D copies and 3D blits switch it
    uint32_t gpcDrawSynced;                      // 1: the GPCs were synchronised for draws; copies and blits clear it
    uint32_t last2DCheckBoardCode;               // checkerboard code the GPCs were last synchronised on for a 2D copy
    uint32_t pipeRegContextSelect;               // 3D pipe register save area off the tile path: 0 area 1, 1 area 2
    uint32_t predicationEnabled;                 // copies and blit draws carry the predicate bit
    uint32_t immDataLimit;                       // dwords an immediate-data packet may take (0: the chip's default)
    uint32_t cpuBltVeto;                         // non-zero: no copy runs on the CPU
    RM_RESOURCE_V7Q* pUavCounterBuffer;          // the counters of the unordered-access views
    uint32_t uavCounterView[12];                 // the counter buffer seen as an unordered-access view
    STM_DIRTY_STATE_V7Q stmDirty;                // 3D state groups to write again
    STM_ZLX_STATE_V7Q zlx;                       // Z-cull key and the last words written
    uint32_t initRegValue[STM_INIT_REG_VALUES];  // register values the initial state set
    uint32_t cacheModeState;                     // value of 10/0x01 as last written (initial state, 3D blits)
    uint32_t tbrKickoffRequest;                  // a TBR kick-off is wanted before the next wait
    HWM_SYNC_FENCE_V7Q stmSyncWait, stmSyncFence;                     // the 3D state writers' wait and fence records
    RM_USAGE_SWITCH_LISTS_V7Q usageSwitch[RM_USAGE_SWITCH_FAMILIES];  // deferred cache-usage switches
    STM_FS_STATE_V7Q fsState, fsStateSent;  // fixed-function 3D state the draws recorded, and as last sent past a drain
    RM_3DBLT_STATE_V7Q blt3d;               // the 3D blit's template, shader tables and context fence
    RM_CLEAR_STATE_V7Q clear;               // the view clears' sync record, refresh snapshot and done word
    uint32_t depth16In24Layout;             // the chip keeps 16-bit depth values in the 24-bit layout
    RM_BOUND_TARGETS_V7Q boundTargets;      // the render targets the client bound last
    STM_SHADER_SERVER_STATE_V7Q shader;     // default constant-buffer descriptor, stages' internal buffers
    // The stages' share of the on-chip output storage as last laid out (GL
    // hardware layer): by CIL2_STAGE_* record, base ((offset + 64) x 4),
    // offset and size in units of four dwords. With the shared flag every
    // stage starts at offset 0; the pixel size and the end of the used
    // area keep the values last written.
    CIL2_STAGE_PARTITION_V7Q stagePartition[CIL2_STAGE_COUNT];
    uint32_t sharedPartition;
    uint32_t pixelPartitionSize;
    uint32_t partitionEnd;
    // The scratch halving count the chip was last told (bits 1-2 of the
    // thread-slot size field).
    uint8_t scratchHalving;

    // ---- 8. Caches and logs.
    UTL_INSTANCE_CACHE* pInstanceCache;  // utlCreateInstanceCache
    void* pChipBuffer;                   // owned by the chip layer, freed with the server
    GPUXMLLog* pCounterLog;              // only with the simulation model's dump switch

    // ---- 9. Scratch buffers owned by the server.
    void* scratchLarge[CIL2_SCRATCH_BUFFERS];  // CIL2_SCRATCH_LARGE bytes each
    void* scratchSmall[CIL2_SCRATCH_BUFFERS];  // CIL2_SCRATCH_SMALL bytes each
    uint32_t finalPreset;                      // 255 once creation completed

    // Kept across creation: the client's own value.
    uint64_t preserved;
};
