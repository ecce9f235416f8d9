// Saving and restoring programs as binaries. A restore makes the shaders
// the blob's stages need for as long as the library takes to read its part
// back, then rebuilds the link tables as a link does. Every offset and
// length of a blob an application hands in is checked against the length it
// gave before anything is read through it.
#include "gl/shader/program_binary.h"

#include <GL/glcorearb.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/shader/compiler_libraries.h"
#include "gl/shader/program_binary_names.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/program_post_link.h"
#include "gl/shader/transform_feedback_object.h"
#include "gl/shader/shader_commands.h"
#include "gl/shader/shader_context.h"
#include "gl/shader/shader_object.h"
#include "gl/context/state_dirty.h"

namespace {

constexpr uint32_t kBlobVersion = 1;
constexpr uint32_t kFillByte = 0x30;

ProgramBinaryInfo* infoOf(ProgramObject* program) { return static_cast<ProgramBinaryInfo*>(program->binaryInfo); }

// The stage types in the order a restore makes their shaders, with the
// presence byte of the stage part each reads.
struct StageOrder {
    uint32_t type;
    int presentIndex;  // vertex, geometry, fragment, tessellation control, tessellation evaluation, compute
};
constexpr StageOrder kRestoreOrder[6] = {
    {kGlVertexShader, 0},         {kGlFragmentShader, 2}, {kGlTessControlShader, 3},
    {kGlTessEvaluationShader, 4}, {kGlGeometryShader, 1}, {kGlComputeShader, 5},
};

void writeStagePart(const ProgramObject* p, ProgramBinaryStages* stages) {
    stages->attachedCount = p->attachedCount;
    const uint8_t present[6] = {p->hasVertex,      p->hasGeometry, p->hasFragment,
                                p->hasTessControl, p->hasTessEval, p->hasCompute};
    memcpy(stages->present, present, 6);
    // The first spare byte keeps whether the program was linked separable
    // (a restored program serves a pipeline's stages as the saved one did)
    // and the buffer mode its captured outputs were laid out in.
    const bool xfbSeparate = p->linkInfo && p->linkInfo->xfbLinkedBufferMode == GL_SEPARATE_ATTRIBS;
    stages->padding[0] = uint8_t((p->linkedSeparable ? kStagesSeparable : 0) | (xfbSeparate ? kStagesXfbSeparate : 0));
    stages->padding[1] = 0;
}

// A part [offset, offset + length) lies inside a blob of `total` bytes.
bool partInside(uint32_t offset, uint32_t length, uint32_t total) { return uint64_t(offset) + length <= total; }

// The shaders a restore made for the stages the program had none of.
struct RestoreShaders {
    uint32_t names[6] = {};
    int count = 0;
};

// The capture names of a blob can be installed as glTransformFeedbackVaryings
// installs them, without an error: the markers only in interleaved mode,
// and no more buffers than the context has.
bool namesInstallable(const GLContext* context, const std::vector<const char*>& names, bool separate) {
    uint32_t buffers = 1;
    for (const char* name : names) {
        const bool skip = strncmp(name, "gl_SkipComponents", 17) == 0;
        const bool next = strcmp(name, "gl_NextBuffer") == 0;
        if (separate && (skip || next)) return false;
        if (next) ++buffers;
    }
    return buffers <= context->limits.maxTransformFeedbackBuffers;
}

void dropRestoreShaders(GLContext* context, ProgramObject* program, const RestoreShaders& made) {
    for (int i = 0; i < made.count; ++i) {
        ShaderObject* shader = shaderLookup(context, made.names[i]);
        if (!shader) continue;
        implDetachShader(context, program, shader);
        implDeleteShader(context, made.names[i], shader);
    }
}

bool ensureStageShaders(GLContext* context, ProgramObject* program, const ProgramBinaryStages& stages,
                        RestoreShaders* made) {
    for (const StageOrder& s : kRestoreOrder) {
        if (!stages.present[s.presentIndex] || programFindAttachedShader(program, s.type)) continue;
        const uint32_t name = implCreateShader(context, s.type);
        ShaderObject* shader = name ? shaderLookup(context, name) : nullptr;
        if (!shader) return false;
        implAttachShader(context, program, shader);
        made->names[made->count++] = name;
    }
    return true;
}

}  // namespace

bool isProgramBinaryFormat(const GLContext* context, uint32_t format) {
    return context->limits.numProgramBinaryFormats > 0 && format == kProgramBinaryFormat;
}

bool isShaderBinaryFormat(const GLContext* context, uint32_t) {
    // The context lists no shader binary format.
    return context->limits.numShaderBinaryFormats > 0 && false;
}

bool ensureProgramBinaryInfo(GLContext*, ProgramObject* program) {
    if (program->binaryInfo) return true;
    auto* info = static_cast<ProgramBinaryInfo*>(calloc(1, sizeof(ProgramBinaryInfo)));
    if (!info) return false;
    info->outOfDate = kBinaryAllOutOfDate;
    program->binaryInfo = info;
    return true;
}

void freeProgramBinaryInfo(ProgramObject* program) {
    ProgramBinaryInfo* info = infoOf(program);
    if (!info) return;
    free(info->compilerData);
    free(info->namesPart);
    free(info);
    program->binaryInfo = nullptr;
}

void programBinaryLinked(ProgramObject* program) {
    if (ProgramBinaryInfo* info = infoOf(program)) info->outOfDate = kBinaryAllOutOfDate;
}

void programBinaryKeepCaptureNames(GLContext* context, ProgramObject* program) {
    if (!ensureProgramBinaryInfo(context, program)) return glRecordErrorIn(context, kGLOutOfMemory);
    ProgramBinaryInfo* info = infoOf(program);
    free(info->namesPart);
    info->namesPart = nullptr;
    info->namesPartLength = 0;
    info->namesLost = 0;
    const ProgramLinkInfo* link = program->linkInfo;
    if (!link || !link->xfbVaryingCount) return;
    const uint32_t n = xfbNamesPartLength(link->xfbVaryingNames, link->xfbVaryingCount);
    info->namesPart = n ? static_cast<uint8_t*>(malloc(n)) : nullptr;
    if (!info->namesPart) {
        info->namesLost = 1;
        return glRecordErrorIn(context, kGLOutOfMemory);
    }
    writeXfbNamesPart(link->xfbVaryingNames, link->xfbVaryingCount, info->namesPart);
    info->namesPartLength = n;
}

uint32_t getProgramBinaryLength(GLContext* context, ProgramObject* program) {
    ProgramBinaryInfo* info = infoOf(program);
    if (!info) return 0;
    if (!(info->outOfDate & kBinaryHeaderOutOfDate)) return info->header.totalLength;
    ProgramBinaryHeader& h = info->header;
    h.blobFormat = context->limits.numProgramBinaryFormats ? kProgramBinaryFormat : 0;
    h.blobVersion = kBlobVersion;
    h.namesPartLength = 0;
    h.fillByte = kFillByte;
    h.partGap = 0;
    h.stagePartLength = sizeof(ProgramBinaryStages);
    h.stagePartOffset = kProgramBinaryStagesOffset;
    h.hwPartLength = uint32_t(context->hooks.GetProgramBinaryHeaderSize(context));
    h.hwPartOffset = kProgramBinaryFixedBytes;
    h.compilerPartOffset = kProgramBinaryFixedBytes + h.hwPartLength;
    h.compilerPartLength = g_compilerEntryPoints.OGL_Compiler_GetProgramBinaryLength(program->compilerProgram);
    // The parts must fit the 32-bit length GL reports: a library part that
    // would take the sum past it leaves no blob to save.
    const uint64_t total = uint64_t(h.compilerPartOffset) + h.compilerPartLength;
    if (total > uint64_t(INT32_MAX)) h.compilerPartLength = 0;
    h.totalLength = h.compilerPartOffset + h.compilerPartLength;
    // The names the outputs were captured by at the last link, unless the
    // shader declares its capture itself. Names that could not be kept, or
    // would take the blob past its 32-bit length, leave no blob: one would
    // restore without its capture.
    const ProgramLinkInfo* link = program->linkInfo;
    if (link && !link->xfbFromShader && h.compilerPartLength) {
        if (info->namesLost || uint64_t(h.totalLength) + info->namesPartLength > uint64_t(INT32_MAX)) {
            h.compilerPartLength = 0;
            h.totalLength = h.compilerPartOffset;
        } else {
            h.namesPartLength = info->namesPartLength;
            h.totalLength += info->namesPartLength;
        }
    }
    info->outOfDate &= uint8_t(~kBinaryHeaderOutOfDate);
    return h.totalLength;
}

void implGetProgramBinary(GLContext* context, ProgramObject* program, int32_t, int32_t* length, uint32_t* binaryFormat,
                          void* binary) {
    ProgramBinaryInfo* info = infoOf(program);
    if (!info) return;
    getProgramBinaryLength(context, program);
    const ProgramBinaryHeader& h = info->header;
    if (info->outOfDate & kBinaryStagesOutOfDate) {
        writeStagePart(program, &info->stages);
        info->outOfDate &= uint8_t(~kBinaryStagesOutOfDate);
    }
    if ((info->outOfDate & kBinaryHwPartOutOfDate) && h.hwPartLength) {
        context->hooks.WriteProgramBinaryHeader(context, program);
        info->hwPart = program->binaryHeader;
        info->outOfDate &= uint8_t(~kBinaryHwPartOutOfDate);
    }
    if ((info->outOfDate & kBinaryCompilerPartOutOfDate) && h.compilerPartLength) {
        if (info->compilerDataCapacity < h.compilerPartLength) {
            auto* grown = static_cast<uint8_t*>(malloc(h.compilerPartLength));
            if (!grown) {
                glRecordErrorIn(context, kGLOutOfMemory);
                return;
            }
            free(info->compilerData);
            info->compilerData = grown;
            info->compilerDataCapacity = h.compilerPartLength;
        }
        g_compilerEntryPoints.OGL_Compiler_GetProgramBinary(program->compilerProgram, h.compilerPartLength,
                                                            info->compilerData);
        info->outOfDate &= uint8_t(~kBinaryCompilerPartOutOfDate);
    }
    if (length) *length = int32_t(h.totalLength);
    if (binary) {
        auto* out = static_cast<uint8_t*>(binary);
        if (h.partGap) memset(out, int(h.fillByte & 0xFF), h.totalLength);
        memcpy(out, &h, sizeof h);
        memcpy(out + h.stagePartOffset, &info->stages, sizeof info->stages);
        if (h.hwPartLength && info->hwPart) memcpy(out + h.hwPartOffset, info->hwPart, h.hwPartLength);
        if (h.compilerPartLength && info->compilerData)
            memcpy(out + h.compilerPartOffset, info->compilerData, h.compilerPartLength);
        if (h.namesPartLength && info->namesPart)
            memcpy(out + h.compilerPartOffset + h.compilerPartLength, info->namesPart, h.namesPartLength);
    }
    if (binaryFormat) *binaryFormat = h.blobFormat;
}

bool loadProgramBinary(GLContext* context, ProgramObject* program, const void* binary, uint32_t length) {
    const GlslCompilerEntryPoints& c = g_compilerEntryPoints;
    const auto* blob = static_cast<const uint8_t*>(binary);
    if (!ensureProgramBinaryInfo(context, program)) return false;
    ProgramBinaryInfo* info = infoOf(program);
    if (length < kProgramBinaryHeaderBytes) return false;
    ProgramBinaryHeader h;
    memcpy(&h, blob, sizeof h);
    // Nothing is read through an offset before it is known to lie inside
    // the blob the application passed.
    if (h.stagePartLength != sizeof(ProgramBinaryStages) || !partInside(h.stagePartOffset, h.stagePartLength, length) ||
        !partInside(h.hwPartOffset, h.hwPartLength, length) ||
        !partInside(h.compilerPartOffset, h.compilerPartLength, length))
        return false;
    // The capture names follow the library's part.
    std::vector<const char*> xfbNames;
    const uint64_t namesAt = uint64_t(h.compilerPartOffset) + h.compilerPartLength;
    if (h.namesPartLength &&
        (namesAt + h.namesPartLength > length || !readXfbNamesPart(blob + namesAt, h.namesPartLength, &xfbNames)))
        return false;
    info->header = h;
    memcpy(&info->stages, blob + h.stagePartOffset, sizeof info->stages);
    if (!namesInstallable(context, xfbNames, (info->stages.padding[0] & kStagesXfbSeparate) != 0)) return false;
    program->linkStatus = 1;
    program->validateFlags = 0;
    if (!h.hwPartLength || h.hwPartLength != uint32_t(context->hooks.GetProgramBinaryHeaderSize(context)) ||
        !context->hooks.CheckProgramBinaryHeader(context, program, blob + h.hwPartOffset))
        return false;
    if (!h.compilerPartLength) return false;
    RestoreShaders made;
    if (!ensureStageShaders(context, program, info->stages, &made)) {
        dropRestoreShaders(context, program, made);
        return false;
    }
    ProgramLinkInfo* linkInfo = program->linkInfo;
    program->separable = (info->stages.padding[0] & kStagesSeparable) ? 1 : 0;
    c.OGL_Compiler_SetProgramSeparable(program->compilerProgram, program->separable);
    // The capture mode is the saved program's, whatever the names recorded
    // on this one since asked for.
    const bool xfbSeparate = (info->stages.padding[0] & kStagesXfbSeparate) != 0;
    // So are the names it captured by (none without a names part): its
    // capture is laid out through them, and its queries list them.
    implTransformFeedbackVaryings(context, 0, int32_t(xfbNames.size()), xfbNames.data(),
                                  xfbSeparate ? GL_SEPARATE_ATTRIBS : GL_INTERLEAVED_ATTRIBS, program);
    if (linkInfo->xfbVaryingCount != xfbNames.size()) {
        dropRestoreShaders(context, program, made);
        return false;
    }
    programBinaryKeepCaptureNames(context, program);
    c.OGL_Compiler_SetXfbVaryings(program->compilerProgram, linkInfo->xfbVaryingCount, linkInfo->xfbVaryingNames,
                                  xfbSeparate ? 1 : 0);
    linkInfo->xfbLinkedBufferMode = xfbSeparate ? GL_SEPARATE_ATTRIBS : GL_INTERLEAVED_ATTRIBS;
    // A refused library part leaves no table of the blob behind, and the
    // shaders made for it go again.
    if (!c.OGL_Compiler_SetProgramBinary(program->compilerProgram, h.compilerPartLength, blob + h.compilerPartOffset) ||
        !c.OGL_Compiler_GetBindingInfo(program->compilerProgram, linkInfo)) {
        clearLibraryLinkInfo(linkInfo);
        dropRestoreShaders(context, program, made);
        return false;
    }
    ++program->linkCount;
    advanceProgramStateSerial(program);
    // The stages come from the shaders attached now, which the stage part
    // must agree with.
    const bool stagesAgree =
        programUpdateStagePresence(program) && program->hasVertex == info->stages.present[0] &&
        program->hasGeometry == info->stages.present[1] && program->hasFragment == info->stages.present[2] &&
        program->hasTessControl == info->stages.present[3] && program->hasTessEval == info->stages.present[4] &&
        program->hasCompute == info->stages.present[5];
    const bool fetched = stagesAgree && programFetchLinkedStages(context, program) && programPostLink(context, program);
    dropRestoreShaders(context, program, made);
    if (!fetched) {
        clearLibraryLinkInfo(linkInfo);
        return false;
    }
    // The stage part stays as loaded; the record keeps no copy of the
    // blob's other parts, so the next save makes them again from this device
    // and the library (the same bytes for a blob this driver made).
    info->hwPart = nullptr;
    info->outOfDate = kBinaryAllOutOfDate & ~kBinaryStagesOutOfDate;
    return true;
}

void implProgramBinary(GLContext* context, ProgramObject* program, uint32_t, const void* binary, int32_t length) {
    if (!binary || length <= 0) return;
    program->linkedRetrievableHint = program->binaryRetrievableHint;
    if (!loadProgramBinary(context, program, binary, uint32_t(length))) program->linkStatus = 0;
    if (currentProgram(context) != program) return;
    context->hooks.PrepareProgram(context, program, 0, nullptr);
    stateMark(context, DIRTY_PROGRAMS, &StateDirtySet::programBits, uint8_t(1));
}

bool shaderBinaryToShader(ShaderObject* shader, const void* blob, uint32_t length) {
    constexpr uint32_t kFirstRecord = 16, kRecordBytes = 48, kRecords = 6;
    const auto* bytes = static_cast<const uint8_t*>(blob);
    for (uint32_t k = 0; k < kRecords; ++k) {
        const uint32_t at = kFirstRecord + k * kRecordBytes;
        if (uint64_t(at) + kRecordBytes > length) return false;
        uint32_t words[3];
        memcpy(words, bytes + at, sizeof words);
        if (words[0] != shader->type) continue;
        if (!partInside(words[1], words[2], length)) return false;
        // The record's 32-byte block is not taken: the shader record keeps
        // its own compile state, and the count of programs it is attached
        // to is never the blob's to set.
        shader->compileStatus =
            g_compilerEntryPoints.OGL_Compiler_SetShaderBinary(shader->compilerShader, words[2], bytes + words[1]) ? 1
                                                                                                                   : 0;
        return shader->compileStatus != 0;
    }
    return true;
}
