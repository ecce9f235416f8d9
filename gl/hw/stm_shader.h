// The chip side of a compiled shader: the analysis of an instance's input
// and output tables, the pixel input layout, the prebuilt register words of
// a stage and of an instance, the code upload with its code-change command,
// and the server's shader state (the default constant-buffer descriptor and
// the stages' internal buffers).
//
// An instance's description is the back end's record at its head; the few
// places where this layer reads a field under another name are the
// accessors below, so that the reading is written once.
#pragma once

#include <cstdint>

#include "core/chip/stm_records.h"
#include "core/services/core_types.h"

struct CIL2Server_v7q;
struct HwShader;
struct RM_RESOURCE_V7Q;
struct ScmClientInfo;
struct ScmDataStruct;

// Shader types: the high half of the version token.
enum : uint32_t {
    kStmShaderCompute = 0xFFFA,
    kStmShaderDomain = 0xFFFB,
    kStmShaderHull = 0xFFFC,
    kStmShaderGeometry = 0xFFFD,
    kStmShaderVertex = 0xFFFE,
    kStmShaderPixel = 0xFFFF,
};

// Status of an upload asked for an instance without code.
constexpr CORE_STATUS kStmNoCode = 0x80070057u;

// A number no other instance of the process has had (never 0): caches of
// the draw state name instances by it, since a freed instance's memory can
// hold the next one.
uint32_t stmNextInstanceSerial();

// ---- Reading an instance.
inline uint32_t stmShaderType(const STM_SHADER_INSTANCE_V7Q* s) { return s->desc.versionToken >> 16; }
inline uint8_t stmFlagByte(const STM_SHADER_INSTANCE_V7Q* s, uint32_t i) { return s->desc.propBytes[i]; }
inline bool stmSimd64(const STM_SHADER_INSTANCE_V7Q* s) { return s->desc.descBytes[SCM_DESC_SIMD_WIDTH] == 64; }
inline uint8_t stmInputTableFlag(const STM_SHADER_INSTANCE_V7Q* s) { return uint8_t(s->desc.inputTable.flags); }
inline uint32_t stmInputCount(const STM_SHADER_INSTANCE_V7Q* s) { return s->desc.inputRegCount; }
inline uint32_t stmTempCount(const STM_SHADER_INSTANCE_V7Q* s) { return s->desc.gprCount; }
inline uint32_t stmSecondTempCount(const STM_SHADER_INSTANCE_V7Q* s) { return s->desc.asmRegCount; }
inline uint32_t stmConstWords(const STM_SHADER_INSTANCE_V7Q* s) { return s->desc.constTotal; }
// The back end counts the immediate-constant vectors in its memory word.
inline uint32_t stmImmediateVectors(const STM_SHADER_INSTANCE_V7Q* s) { return s->desc.memoryWord; }

// ---- Reading one entry of an input, output or patch-constant table.
inline uint8_t stmEntryFirstFlags(const ScmComponentEntry& e) { return uint8_t(e.flags); }
inline uint8_t stmEntrySecondFlags(const ScmComponentEntry& e) { return uint8_t(e.flags >> 8); }
inline uint16_t stmEntryFlagWord(const ScmComponentEntry& e) { return uint16_t(e.flags); }
inline uint32_t stmEntryValue(const ScmComponentEntry& e) { return (e.flags >> 12) & 0x3F; }
inline uint32_t stmEntryPackedReg(const ScmComponentEntry& e) { return e.reg; }  // register * 4 + sub-field
inline uint32_t stmEntryRegister(const ScmComponentEntry& e) { return e.slot; }

// Where the pixel program block (78 words) keeps the words the input layout
// fills: the value of its first word, the input sizes, the system-value
// sizes and flags, the per-input flags, the mapping, the set-up codes, the
// flat bits and the special-input word.
namespace stmps {
constexpr uint32_t kWords = 78;
constexpr uint32_t kFirstValue = 1;
constexpr uint32_t kInputSizes = 11;   // ten words
constexpr uint32_t kSysvalSizes = 22;  // ten words
constexpr uint32_t kSysvalFlags = 33;  // two words
constexpr uint32_t kInputFlags = 36;   // two words
constexpr uint32_t kMapping = 45;      // ten words
constexpr uint32_t kSetupCodes = 56;   // three words
constexpr uint32_t kFlatBits = 60;
constexpr uint32_t kSpecial = 62;
}  // namespace stmps

extern "C" {

// ---- Analysis and pixel input layout.
void stmAnalyseShader_v7q(CIL2Server_v7q* server, STM_SHADER_INSTANCE_V7Q* instance);
void stmScanShaderIo_v7q(STM_SHADER_INSTANCE_V7Q* instance);
uint32_t stmGetShaderDepthOutputMode_v7q(const STM_SHADER_INSTANCE_V7Q* instance, uint32_t* a, uint32_t* b,
                                         uint32_t* c);
CORE_STATUS stmCollectShaderResourceUsage_v7q(CIL2Server_v7q* server, HwShader* shader);

// ---- Stage state words and program words.
void stmBuildStageStateWords_v7q(CIL2Server_v7q* server, HwShader* shader);
void stmBuildPsStateWords_v7q(CIL2Server_v7q* server, HwShader* shader);
void stmBuildVsStateWords_v7q(CIL2Server_v7q* server, HwShader* shader);
void stmBuildHsStateWords_v7q(CIL2Server_v7q* server, HwShader* shader);
void stmBuildDsStateWords_v7q(CIL2Server_v7q* server, HwShader* shader);
void stmBuildGsStateWords_v7q(CIL2Server_v7q* server, HwShader* shader);
void stmBuildCsStateWords_v7q(CIL2Server_v7q* server, HwShader* shader);
void stmBuildCsProgramWords_v7q(CIL2Server_v7q* server, STM_SHADER_INSTANCE_V7Q* instance);
void stmBuildVsProgramWords_v7q(CIL2Server_v7q* server, STM_SHADER_INSTANCE_V7Q* instance);
void stmBuildHsProgramWords_v7q(CIL2Server_v7q* server, STM_SHADER_INSTANCE_V7Q* instance);
void stmBuildDsProgramWords_v7q(CIL2Server_v7q* server, STM_SHADER_INSTANCE_V7Q* instance);
void stmBuildGsProgramWords_v7q(CIL2Server_v7q* server, STM_SHADER_INSTANCE_V7Q* instance);
void stmBuildPsProgramWords_v7q(CIL2Server_v7q* server, STM_SHADER_INSTANCE_V7Q* instance);
uint32_t stmCalcCsThreadCount_v7q(CIL2Server_v7q* server, const STM_SHADER_INSTANCE_V7Q* instance);
uint32_t stmGetShaderConstSize_v7q(const STM_SHADER_INSTANCE_V7Q* instance);
uint32_t stmCalcShaderConstSize_v7q(const STM_SHADER_INSTANCE_V7Q* instance);
uint32_t stmMapTessellatorCodeForApi_v7q(const CIL2Server_v7q* server, uint32_t code);

// ---- Code upload and the server's shader state.
CORE_STATUS stmInitShaderServerState_v7q(CIL2Server_v7q* server);
CORE_STATUS stmDestroyShaderServerState_v7q(CIL2Server_v7q* server);
CORE_STATUS stmGetStageInternalResource_v7q(CIL2Server_v7q* server, uint32_t shaderType, RM_RESOURCE_V7Q** out);
CORE_STATUS stmUploadShaderCode_v7q(CIL2Server_v7q* server, STM_SHADER_INSTANCE_V7Q* instance, uint32_t** pos);
void stmWriteStageUnitCmd_v7q(CIL2Server_v7q* server, uint32_t shaderType, uint32_t** pos);
// A one-level buffer of bytes in the pool; its record memory is freed again
// when the creation fails.
CORE_STATUS stmCreateByteBuffer_v7q(CIL2Server_v7q* server, uint32_t pool, uint32_t bytes, uint64_t usage,
                                    uint64_t misc, RM_RESOURCE_V7Q** out);
// Gives a buffer made so back (its storage stays with the memory manager
// while queued commands name it) and nulls the pointer; null does nothing.
void stmReleaseByteBuffer_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q** buffer);
CORE_STATUS stmDeleteShaderCompileInfo_v7q(CIL2Server_v7q* server, ScmClientInfo* client,
                                           STM_SHADER_INSTANCE_V7Q* instance, ScmDataStruct* dataStruct);

}  // extern "C"
