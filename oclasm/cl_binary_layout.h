// The OpenCL program binary as the OpenCL driver reads it: every record is
// little-endian u32 fields with no padding. The writer serialises these records
// field by field; the sizes and the offsets the reader relies on are pinned here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace oclasm {

constexpr uint32_t kAbsent = 0xFFFFFFFFu;

struct ProgramSection {
    uint32_t sectionSize;
    uint32_t magicNumber;  // "VYCL" in memory order
    uint32_t oclVersion;
    uint32_t deviceType;
    uint32_t kernelNum;
    uint32_t progGlobalValSize;
    uint32_t buildOptions;
    uint32_t buildStatus;
    uint32_t buildLog;
    uint32_t binaryType;
    uint32_t bUniformGroupSize;
    uint32_t gvOffsetInSection;
    uint32_t kernelOffsetInSection;
    uint32_t strTblSecOffsetFromStart;
    uint32_t version;
};
static_assert(sizeof(ProgramSection) == 60, "program header");
static_assert(offsetof(ProgramSection, gvOffsetInSection) == 44, "program header");
static_assert(offsetof(ProgramSection, strTblSecOffsetFromStart) == 52, "program header");

struct ProgGvInfo_VNT7Q {
    uint32_t gvSize;
    uint32_t gvDataOffset;
    uint32_t gvIsPointer;
};
static_assert(sizeof(ProgGvInfo_VNT7Q) == 12, "program GV entry");

struct KernelSection {
    uint32_t sectionSize;
    uint32_t name;
    uint32_t kernelType;
    uint32_t argNum;
    uint32_t argOffsetInSection;
    uint32_t attribOffsetInSection;
    uint32_t bodyOffsetInSection;
    uint32_t kernelBindingInfoSecOffsetInSection;
};
static_assert(sizeof(KernelSection) == 32, "kernel section");

struct KernelArgType {
    uint32_t bPointer;
    uint32_t basicType;
    uint32_t typenameLen;
    uint32_t basicTypeSize;
};

struct KernelArgSection {
    uint32_t sectionSize;
    uint32_t index;
    uint32_t qualifier;
    uint32_t alignSize;
    uint32_t argTypeQual;
    KernelArgType type;
    uint32_t bArray;
    uint32_t arraySize;
    uint32_t argNameLen;
};
static_assert(sizeof(KernelArgSection) == 48, "argument record");
static_assert(offsetof(KernelArgSection, type) == 20 && offsetof(KernelArgSection, argNameLen) == 44, "argument");

struct KernelAttribSection {
    uint32_t sectionSize;
    uint32_t reqdWorkGroupSize[3];
    uint32_t workGroupSizeHint[3];
    uint32_t suggestedWorkGroupSize[3];
    uint32_t attrLen;
    uint32_t attrOffsetInSection;
};
static_assert(sizeof(KernelAttribSection) == 48, "attribute section");

struct KernelBodySection {
    uint32_t sectionSize;
    uint32_t localMemSize;
    uint32_t smEnable;
    uint32_t privateMemSize;
    uint32_t pmEnable;
};
static_assert(sizeof(KernelBodySection) == 20, "body section");

struct KernelBindingInfoSection {
    uint32_t sectionSize;
    uint32_t argNum;
    uint32_t argBindingInfoOffsetInSection;
    uint32_t bodyBindingInfoOffsetInSection;
};
static_assert(sizeof(KernelBindingInfoSection) == 16, "binding header");

struct KernelArgBindingInfoSection_vnt {
    uint32_t sectionSize;
    uint32_t argIndex;
    uint32_t CBNo;
    uint32_t bPutIntoMemory;
    uint32_t offsetInMemory;
    uint32_t tSharpHWFormat;
    uint32_t uResourceType;
    uint32_t bFFCEn;
    uint32_t bL2CacheEn;
    uint32_t tSlotIndex;
    uint32_t uSlotIndex;
    uint32_t bufferTransImage;
    uint32_t stride;
    uint32_t bTiled;
    uint32_t is_data_matrix;
    uint32_t is_compress;
    uint32_t imageResInfoOffsetInSection;
    uint32_t imageTransInfoOffsetInSection;
    uint32_t uavInfoOffsetInSection;
    uint32_t pipeInfoOffsetInSection;
};
static_assert(sizeof(KernelArgBindingInfoSection_vnt) == 80, "argument binding");
static_assert(offsetof(KernelArgBindingInfoSection_vnt, imageResInfoOffsetInSection) == 64, "argument binding");
static_assert(offsetof(KernelArgBindingInfoSection_vnt, pipeInfoOffsetInSection) == 76, "argument binding");

struct ImageResInfo_vnt {
    uint32_t imageWidthCBNo;
    uint32_t imageHeightCBNo;
    uint32_t imageDepthCBNo;  // replaced by the array number when that is given
    uint32_t imageChDataTypeCBNo;
    uint32_t imageChOrderCBNo;
    uint32_t imageRowPitchCBNo;
    uint32_t imageSlicePitchCBNo;
    uint32_t is_data_matrix;
    uint32_t is_compress;
};
static_assert(sizeof(ImageResInfo_vnt) == 36, "image resource record");

struct ImageTransInfo_vnt {
    uint32_t imageWidthConst;
    uint32_t imageWidthCBNo;
    uint32_t imageHeightConst;
    uint32_t imageHeightCBNo;
    uint32_t imageFormat;
};
static_assert(sizeof(ImageTransInfo_vnt) == 20, "image transform record");

struct UAVInfo_vnt {
    uint32_t uavType;
    uint32_t uavFormat;
    uint32_t uDataMode;
    uint32_t uavWidthConst;  // also uPixelStride
    uint32_t uavWidthCBNo;   // also uFirstElement
    uint32_t uavHeightConst;
    uint32_t uavHeightCBNo;
};
static_assert(sizeof(UAVInfo_vnt) == 28, "UAV record");

struct KernelBodybindingInfoSection_vnt {
    uint32_t sectionSize;
    uint32_t samplerInfoNum;
    uint32_t samplerInfoOffsetInSection;
    uint32_t tSharpNum;
    uint32_t uSharpNum;
    uint32_t queueInfoOffsetInSection;
    uint32_t queueInfoSize;
    uint32_t gvNum;
    uint32_t gvInfoOffsetInSection;
    uint32_t gvDataSize;
    uint32_t gvDataOffsetInSection;
    uint32_t icbNum;
    uint32_t icbInfoOffsetInSection;
    uint32_t totalIcbSize;
    uint32_t icbOffsetInSection;
    uint32_t pipeInfoUslotIndex;
    uint32_t prfInfoOffsetInSection;
    uint32_t totalCBCnt;
    uint32_t totalCRFSize;
    uint32_t privateUavIndex;
    uint32_t threadSize;
    uint32_t bDependencyCheckSeperate;
    uint32_t threadMode;
    uint32_t euAsm;
    uint32_t patternMode;
    uint32_t bUseBarrier;
    uint32_t bDenorm;
    uint32_t bUseFullSrf;
    uint32_t SVMOffsetCBNo;
    uint32_t b1DGIDUsed;
    uint32_t binarySize;
    uint32_t binaryOffsetInSection;
};
static_assert(sizeof(KernelBodybindingInfoSection_vnt) == 128, "body binding");
static_assert(offsetof(KernelBodybindingInfoSection_vnt, bDenorm) == 104, "body binding");
static_assert(offsetof(KernelBodybindingInfoSection_vnt, binaryOffsetInSection) == 124, "body binding");

struct SamplerInfo_VNT7Q {
    uint32_t sectionSize;
    uint32_t argIndex;
    uint32_t bDeclaredByKernel;
    uint32_t sSharpIndex;
    uint32_t normCoords;
    uint32_t addrMode;
    uint32_t filterMode;
    uint32_t samplingImageNum;
    uint32_t samplingImageInfoOffsetInSection;
};
static_assert(sizeof(SamplerInfo_VNT7Q) == 36, "sampler record");

struct QueueInfo_VNT7Q {
    uint32_t isDeviceEnqueue;
    uint32_t frequencyCBNO;
    uint32_t enqueueOrder;
    uint32_t enqueueUav;
    uint32_t offsetUav;
    uint32_t profilingUav;
    uint32_t argumentCBNo;
    uint32_t profilingCBNo;
    uint32_t shaderCBNo;
    uint32_t maxEnqueueSM;
    uint32_t queueNum;
};
static_assert(sizeof(QueueInfo_VNT7Q) == 44, "queue record");

struct GvInfo_VNT7Q {
    uint32_t gv_index;
    uint32_t gvBaseCBNo;
    uint32_t gvMemSize;
    uint32_t tSlotIndex;
    uint32_t uSlotIndex;
    uint32_t bFFCEn;
    uint32_t bL2CacheEn;
    uint32_t resourceType;
    uint32_t Format;
    uint32_t uPixelStride;
    uint32_t offset;
};
static_assert(sizeof(GvInfo_VNT7Q) == 44, "GV record");

struct IcbInfo_vnt7Q {
    uint32_t icbSize;
    uint32_t bPutIntoMemory;
    uint32_t icbRegNo;
    uint32_t offset;
};
static_assert(sizeof(IcbInfo_vnt7Q) == 16, "ICB record");

struct StringTableSection {
    uint32_t sectionSize;
    uint32_t stringOffsetInSection;
};
static_assert(sizeof(StringTableSection) == 8, "string table header");

// The caller's flags: word 0 binaryType, byte 4 bUniformGroupSize, byte 5 bDenorm.
struct __CLC_BinaryFlagRec {
    uint32_t binaryType;
    uint8_t bUniformGroupSize;
    uint8_t bDenorm;
};
static_assert(offsetof(__CLC_BinaryFlagRec, bUniformGroupSize) == 4, "flag record");
static_assert(offsetof(__CLC_BinaryFlagRec, bDenorm) == 5, "flag record");
static_assert(sizeof(__CLC_BinaryFlagRec) == 8, "flag record");

}  // namespace oclasm
