// Records the GL hardware layer fills and the 3D state writers of the chip
// layer read: the output-merger state of a draw, the pixel shader with its
// shader information, a compiled shader instance, the Z-cull state key, and
// the server's state words that several writers share (dirty words, Z-cull
// bookkeeping, the current register values of the initial state, and the
// pending lists of the deferred cache-usage switches).
//
// The shader records are shared with the shader back end, which fills the
// description at the head of an instance and the component tables; those
// records are the back end's own (scm_records.h). The others stay inside the
// library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/services/scm_records.h"

struct RM_RESOURCE_V7Q;

// ---------------------------------------------------------------------------
// Output merger.

// What the hardware layer decided for the output merger of one draw.
struct STM_OM_STATE_V7Q {
    // The draw this state belongs to; its first word is 0 for a draw that
    // does not go through the linked path. Null reads as a first word of 0.
    const uint32_t* pLinkedDraw;
    uint8_t colorWriteRtMask;  // bit i: render target i has an enabled channel its format has
    uint8_t secondRtMask;      // bit i: render target i bound with a channel enabled (second-mask switch on)
    uint8_t flagByte[4];       // bytes 0 and 3 are read here
    uint8_t alphaToCoverage;   // bit 1 alpha to coverage; bit 7 read with flags bit 0 for point inputs
    uint8_t flags;             // bits 0 and 3 steer the interpolation modes
};

inline uint32_t stmLinkedDrawWord(const STM_OM_STATE_V7Q* om) { return om && om->pLinkedDraw ? om->pLinkedDraw[0] : 0; }

// ---------------------------------------------------------------------------
// Pixel shader.

// Interpolation modes are packed ten to a word in five words.
constexpr uint32_t STM_PS_MAX_INPUTS = 50;

// The part of a pixel shader's information that the state writers read.
struct STM_PS_SHADER_INFO_V7Q {
    uint8_t flagByte;     // bits 1-4
    uint8_t flagByte2;    // bit 6
    uint8_t outputFlag;   // the shader writes colour
    uint32_t flagWord3;   // bit 0
    uint32_t inputCount;  // entries of interpMode that are used
    uint8_t interpMode[STM_PS_MAX_INPUTS];
    ScmComponentTable inputDecl;  // input components (semantic 20: point coordinate)
};

struct STM_SHADER_INSTANCE_V7Q;

struct STM_PSHADER_V7Q {
    STM_SHADER_INSTANCE_V7Q* pInstance;         // current instance
    const STM_PS_SHADER_INFO_V7Q* pShaderInfo;  // may be null
};

// ---------------------------------------------------------------------------
// A compiled shader instance.

// Most dwords a program block holds (the pixel block is the longest).
constexpr uint32_t STM_PROGRAM_WORDS_MAX = 80;
// Registers of the position, point-size and layer outputs, then the table
// positions of the clip-distance, cull-distance and viewport-index outputs.
constexpr uint32_t STM_SPECIAL_OUTPUTS = 6;
// Input slots of the pixel stage's interpolation layout.
constexpr uint32_t STM_PS_INPUT_SLOTS = 53;

// One constant buffer an instance reads, as the storage sizing sees it.
struct STM_CB_SLOT_V7Q {
    uint8_t flags;  // bit 0: in use
    uint8_t reserved0;
    uint16_t firstDword;
    uint16_t sizeDwords;
    uint8_t reserved[26];
};
static_assert(sizeof(STM_CB_SLOT_V7Q) == 32, "constant-buffer slot descriptors are 32 bytes");
constexpr uint32_t STM_CB_SLOTS = 17;
constexpr uint32_t STM_CLIP_PLANES = 6;  // the user clip planes a rebuilt vertex instance applies
constexpr uint32_t STM_VIEWPORTS = 16;   // the viewports a geometry instance may measure its lines by

// A literal constant the code expects in a constant buffer.
struct STM_LITERAL_CONST_V7Q {
    uint32_t value;
    uint32_t dwordPosition;
    uint8_t slot;  // STM_LITERAL_NO_SLOT: none
};
static_assert(sizeof(STM_LITERAL_CONST_V7Q) == 12, "literal-constant entries are 12 bytes");
constexpr uint8_t STM_LITERAL_NO_SLOT = 255;
constexpr uint32_t STM_LITERAL_CONSTS = 32;
constexpr uint32_t STM_SAMPLER_USE_WORDS = 6;

struct STM_SHADER_INSTANCE_V7Q {
    // ---- Description filled by the back end.
    ScmShaderDesc desc;

    // ---- Analysis of the description.
    uint8_t inputFeature[2];
    uint8_t outputFeature[2];
    uint32_t highestInput;
    uint32_t highestOutput;
    uint32_t inputGroups;
    uint32_t interpChanges;
    uint32_t specialOutputPos[STM_SPECIAL_OUTPUTS];
    uint32_t constSize;  // 4-dword units

    // ---- Bookkeeping.
    uint32_t uniqueId;  // the instance's own number, made anew for each instance
    uint32_t shaderId;
    RM_RESOURCE_V7Q* pCodeResource;
    void* pShaderInfo;  // the back end's information record, behind the instance
    void* pDataStruct;  // of the owning hardware shader
    RM_RESOURCE_V7Q* pStagingResource;
    // Stage type code the instance was made for (0xFFFA-0xFFFF), its number
    // among the shader's instances and the word whose change makes the
    // stage's resource tables be written again.
    uint32_t stageType;
    uint32_t instanceNumber;
    uint32_t resourceLayout;
    // Constant buffers and literal constants the code reads, the unordered
    // access slots it writes (non-zero: some) and the texture slots it
    // reads (bit s of the words for slot s).
    STM_CB_SLOT_V7Q cbSlots[STM_CB_SLOTS];
    uint32_t literalCount;
    STM_LITERAL_CONST_V7Q literals[STM_LITERAL_CONSTS];
    uint32_t uavSlotMask;
    uint32_t samplerUse[STM_SAMPLER_USE_WORDS];

    // ---- Prepared register writes.
    uint32_t programWordCount;
    uint32_t programWords[STM_PROGRAM_WORDS_MAX];
    uint32_t attributeCountB;
    // Pixel input layout: the interpolation mode of each laid-out input and
    // how many there are.
    uint8_t psInputMode[STM_PS_INPUT_SLOTS];
    uint8_t psInputCount;
    // Bit n: laid-out input n is a fixed colour, which the flat shade model
    // makes constant; the other inputs keep their own interpolation.
    uint64_t psShadeModelInputs;

    // ---- Values the driver writes into the code's moves that the back end
    // left for it (its code-patch entries) when the code goes up.
    uint32_t alphaReference;   // f32 bits of the alpha-test reference
    uint32_t bitmapOrigin[2];  // f32 bits of a bitmap's lower-left pixel (x, y)
    uint32_t lineStipple[2];   // f32 bits of the line stipple's factor, then its 16-bit pattern
    // f32 bits of the user clip planes' coefficients, by the planes' order
    // among those the instance applies.
    uint32_t clipPlanes[STM_CLIP_PLANES][4];
    // f32 bits of every viewport's half width and half height in 1/256 of a
    // pixel, for the line distance a geometry instance measures by viewport.
    uint32_t viewportHalves[STM_VIEWPORTS][2];

    // ---- What the driver reads of the back end's information record besides
    // its tables (STM_SHADER_INFO_*). The back end reports none of these
    // yet, so they stay 0.
    uint32_t infoFlags;
};

// Information flags of an instance: the code reaches the server's compute
// memory, which a dispatch of it waits for and fences.
enum : uint32_t {
    STM_SHADER_INFO_COMPUTE_MEMORY = 0x4,
};

// ---------------------------------------------------------------------------
// The server's shader state.

// The stages' internal buffers come from a pool of three; vertex and compute
// share a slot.
constexpr uint32_t STM_INTERNAL_BUFFERS = 3;
constexpr uint32_t STM_INTERNAL_BUFFER_SLOTS = 5;  // vertex and compute, hull, domain, geometry, pixel
constexpr uint32_t STM_DEFAULT_CB_WORDS = 6;

struct STM_SHADER_SERVER_STATE_V7Q {
    // The stage constant-buffer descriptor a stage without its own buffer
    // uses; the first word takes the buffer's address.
    uint32_t defaultCbDescriptor[STM_DEFAULT_CB_WORDS];
    RM_RESOURCE_V7Q* stageInternal[STM_INTERNAL_BUFFER_SLOTS];
    RM_RESOURCE_V7Q* pool[STM_INTERNAL_BUFFERS];
    uint8_t poolUsed;     // bit i: pool buffer i handed out (set in order)
    uint8_t domainRemap;  // hull domains are renumbered for the chip
};

// ---------------------------------------------------------------------------
// Z-cull.

// The 8-byte state key: W (bytes 0-3, little-endian), K4, K5, K6, a spare.
// The instance cache compares keys byte for byte.
struct STM_ZLX_STATEKEY_V7Q {
    uint8_t w[4];
    uint8_t k4;
    uint8_t k5;
    uint8_t k6;
    uint8_t spare;
};
static_assert(sizeof(STM_ZLX_STATEKEY_V7Q) == 8, "Z-cull keys are hashed as 8 bytes");

inline uint32_t stmZlxKeyWord(const STM_ZLX_STATEKEY_V7Q& k) {
    return uint32_t(k.w[0]) | uint32_t(k.w[1]) << 8 | uint32_t(k.w[2]) << 16 | uint32_t(k.w[3]) << 24;
}
inline void stmZlxSetKeyWord(STM_ZLX_STATEKEY_V7Q& k, uint32_t w) {
    for (uint32_t i = 0; i < 4; ++i) k.w[i] = uint8_t(w >> (8 * i));
}

// The server's Z-cull words.
struct STM_ZLX_STATE_V7Q {
    STM_ZLX_STATEKEY_V7Q current;     // written by the hardware layer before each update
    STM_ZLX_STATEKEY_V7Q normalised;  // the last normalised key
    uint32_t layerFlag;               // the hardware layer's word copied into K6 bit 1
    uint32_t lastInstance;            // entry index + 1 of the last words written, 0 = none
    uint8_t lastStatus;
};

// ---------------------------------------------------------------------------
// Shared dirty words of the 3D state.
struct STM_DIRTY_STATE_V7Q {
    uint32_t stateDirty;  // bit 2 render configuration, bit 3 Z-cull key
    uint32_t sharedDirty;
    uint8_t secondDirty;  // bit 3 FFC UAV enable, bits 4-5 Z-cull status
};

// Register values the initial state set, kept for the writers that change
// them later (compute switch, blits): in this order 3/0x00, 3/0x66, 3/0x01,
// 9/0x19, 10/0x00, 10/0x01, 8/0x00, 8/0x01.
constexpr uint32_t STM_INIT_REG_VALUES = 8;

// ---------------------------------------------------------------------------
// Pending lists of the deferred cache-usage switches, emptied by the draw
// path. A list that is full takes no more: the switch must then flush at once.

constexpr uint32_t RM_FFC_TYPES = 3;  // depth, other FFC, render target
constexpr uint32_t RM_USAGE_SWITCH_LIST_CAPACITY = 128;

struct RM_RESOURCE_LIST_V7Q {
    uint32_t count;
    RM_RESOURCE_V7Q* resource[RM_USAGE_SWITCH_LIST_CAPACITY];
};

inline bool rmResourceListAppend(RM_RESOURCE_LIST_V7Q& list, RM_RESOURCE_V7Q* resource) {
    if (list.count >= RM_USAGE_SWITCH_LIST_CAPACITY) return false;
    list.resource[list.count++] = resource;
    return true;
}

struct RM_USAGE_SWITCH_LISTS_V7Q {
    RM_RESOURCE_LIST_V7Q ffc[RM_FFC_TYPES];  // by the old usage's FFC type
    RM_RESOURCE_LIST_V7Q l2FlushInvalidate;
    RM_RESOURCE_LIST_V7Q l2FlushOnly;  // render targets that became shader resources
};

// The two families of lists in the server.
enum : uint32_t {
    RM_USAGE_SWITCH_SWITCHED = 0,  // rmResourceCacheUsageSwitch_New
    RM_USAGE_SWITCH_KEPT = 1,      // rmResourceCacheUsageSwitch_KeepUsage_New
    RM_USAGE_SWITCH_FAMILIES = 2,
};
