// Linking a program: the generated tessellation-control shader, the link
// through the library, the stage presence, the fetch of the stage binaries
// and binding information, and the post-link tables.
#include <GL/glcorearb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/shader/compiler_libraries.h"
#include "gl/shader/program_binary.h"
#include "gl/shader/program_code_tables.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/program_post_link.h"
#include "gl/shader/shader_commands.h"
#include "gl/shader/shader_context.h"
#include "gl/shader/shader_object.h"
#include "gl/context/pending_vertices.h"

namespace {

// A program that tessellates without a tessellation-control shader gets
// one that only passes the default levels through; a separable program
// stays as it is (its pipeline supplies the stage).
void addPassThroughTessControl(GLContext* context, ProgramObject* program) {
    if (program->separable || !programFindAttachedShader(program, kGlTessEvaluationShader) ||
        programFindAttachedShader(program, kGlTessControlShader))
        return;
    const uint32_t name = createShaderObject(context, kGlTessControlShader);
    ShaderObject* shader = name ? shaderLookup(context, name) : nullptr;
    if (!shader) return;
    shader->generated = 1;
    g_compilerEntryPoints.OGL_Compiler_SetShaderFake(shader->compilerShader);
    char text[kPassThroughTessControlBytes];
    buildPassThroughTessControlShader(context, text);
    const char* strings[] = {text};
    implShaderSource(context, name, 1, strings, nullptr, shader);
    implCompileShader(context, name, shader);
    implAttachShader(context, program, shader);
}

}  // namespace

bool programUpdateStagePresence(ProgramObject* p) {
    const auto has = [p](uint32_t type) -> uint8_t { return programFindAttachedShader(p, type) ? 1 : 0; };
    p->hasVertex = has(kGlVertexShader);
    p->hasGeometry = has(kGlGeometryShader);
    p->hasFragment = has(kGlFragmentShader);
    p->hasTessControl = has(kGlTessControlShader);
    p->hasTessEval = has(kGlTessEvaluationShader);
    p->hasCompute = has(kGlComputeShader);
    return !(p->hasCompute && (p->hasVertex || p->hasFragment));
}

namespace {

// A failed link: no table of the library survives it.
void failLink(ProgramObject* program) {
    program->linkStatus = 0;
    clearLibraryLinkInfo(program->linkInfo);
}

// Fetches one stage's compiled binary. The buffer grows only once the new
// one exists: without memory the old binary stays and the link fails.
bool fetchStageBinary(GLContext* context, const ShaderObject* shader, StageBinary& binary) {
    const GlslCompilerEntryPoints& c = g_compilerEntryPoints;
    const uint32_t n = c.OGL_Compiler_GetShaderBinaryLength(shader->compilerShader);
    if (n > binary.size) {
        auto* grown = static_cast<uint8_t*>(calloc(n, 1));
        if (!grown) {
            glRecordErrorIn(context, kGLOutOfMemory);
            return false;
        }
        free(binary.data);
        binary.data = grown;
    }
    c.OGL_Compiler_GetShaderBinary(shader->compilerShader, n, binary.data);
    binary.size = n;
    return true;
}

// A geometry shader of GLSL 1.50 and later declares its primitives with
// its output's vertex count, and those are the ones its draws are checked
// against; the program's geometry parameters describe a shader of the
// older extension, which declares none of them (no vertex count).
void takeDeclaredGeometryTypes(ProgramObject* p) {
    if (p->geometryPrimInfo[2] == 0) return;
    p->geometryInputType = compilerPrimToGlEnum(p->geometryPrimInfo[0]);
    p->geometryOutputType = compilerPrimToGlEnum(p->geometryPrimInfo[1]);
}

// A geometry stage may be split over several shader objects, one of which
// holds its layout declarations: the primitive words come from the first
// object of the stage that declares the output's vertex count, else from
// the stage's first object.
void fetchGeometryWords(ProgramObject* p) {
    bool first = true;
    for (uint32_t i = 0; i < p->shaderCapacity; ++i) {
        const ShaderObject* shader = p->attachedShaders[i];
        if (!shader || shader->type != kGlGeometryShader) continue;
        uint32_t words[5] = {};
        g_compilerEntryPoints.OGL_Compiler_GetGsShaderPrimType(shader->compilerShader, words);
        if (first || words[2] != 0) std::memcpy(p->geometryPrimInfo, words, sizeof words);
        first = false;
        if (words[2] != 0) return;
    }
}

}  // namespace

bool programFetchLinkedStages(GLContext* context, ProgramObject* p) {
    if (p->linkedOnce) p->relinked = 1;
    p->linkedOnce = 1;
    if (!p->linkStatus) return false;
    p->glslVersion = 0;
    for (uint32_t i = 0; i < p->shaderCapacity; ++i)
        if (const ShaderObject* shader = p->attachedShaders[i])
            p->glslVersion = std::max(p->glslVersion, shader->compiledVersion);
    p->linkedSeparable = p->separable;
    p->linkedVertex = p->hasVertex;
    p->linkedFragment = p->hasFragment;
    p->linkedTessControl = p->hasTessControl;
    p->linkedTessEval = p->hasTessEval;
    p->linkedGeometry = p->hasGeometry;
    p->linkedCompute = p->hasCompute;
    const struct {
        uint8_t present;
        uint32_t type;
        StageBinary& binary;
    } stages[] = {
        {p->hasVertex, kGlVertexShader, p->vertexBinary},
        {p->hasFragment, kGlFragmentShader, p->fragmentBinary},
        {p->hasTessControl, kGlTessControlShader, p->tessControlBinary},
        {p->hasTessEval, kGlTessEvaluationShader, p->tessEvalBinary},
        {p->hasGeometry, kGlGeometryShader, p->geometryBinary},
        {p->hasCompute, kGlComputeShader, p->computeBinary},
    };
    const GlslCompilerEntryPoints& c = g_compilerEntryPoints;
    for (const auto& stage : stages) {
        if (!stage.present) continue;
        const ShaderObject* shader = programFindAttachedShader(p, stage.type);
        if (!fetchStageBinary(context, shader, stage.binary)) return false;
        if (stage.type == kGlGeometryShader) {
            fetchGeometryWords(p);
            takeDeclaredGeometryTypes(p);
        }
        if (stage.type == kGlTessEvaluationShader) {
            c.OGL_Compiler_GetTesShaderPrimType(shader->compilerShader, p->tessPrimInfo);
            // What the tessellator puts out, which the draws check the
            // geometry stage and transform feedback against.
            p->tessEvalPrimitiveMode = tessModeToEnum(p->tessPrimInfo[0] & 0x3);
            p->tessEvalPointMode = uint8_t((p->tessPrimInfo[2] >> 4) & 1);
        }
    }
    return true;
}

namespace {

// A linked program gets its hardware code at once (a current one after
// its pending vertices went out): a program the shader back end cannot
// compile for this GPU fails its link with the back end's refusal, rather
// than linking and then refusing every draw. A separable program is built
// here only while current (the pipelines that use it build the stages
// they merge); neither it nor a program without a vertex or compute stage
// fails the link, as their stages never run as the program stands. The
// back end does not take tessellation-control stages yet: their refusal
// is left to the draws (GL_INVALID_OPERATION), so that programs which
// only link keep linking.
bool buildHardwareCode(GLContext* context, ProgramObject* program) {
    const bool current = currentProgram(context) == program;
    if (program->separable && !current) return true;
    if (current) flushPendingVertices(context);
    context->hooks.PrepareProgram(context, program, 0, nullptr);
    if (current) {
        if (context->hooks.ProgramHasHardwareCode(context, program))
            program->validateFlags &= ~kValidateNoHardwareCode;
        else
            program->validateFlags |= kValidateNoHardwareCode;
    }
    const uint32_t refused = program->backEndRefusedType;
    const bool runs = program->hasCompute || program->hasVertex;
    if (!refused || program->separable || !runs || refused == kGlTessControlShader) return true;
    char text[160];
    snprintf(text, sizeof text, "error: the shader back end cannot compile the %s shader for this GPU\n",
             shaderStageWord(refused));
    programSetInfoLog(program, text);
    return false;
}

// The stages' names in the link tables' order.
const char* const kLinkStageNames[kLinkStageCount] = {
    "vertex", "fragment", "compute", "geometry", "tessellation control", "tessellation evaluation"};

// Counts the blocks each stage uses (a block used by two stages counts in
// both) against the per-stage and combined limits; past one the log says
// which and false comes back.
template <typename Block>
bool blocksWithinLimits(ProgramObject* program, const Block* blocks, uint32_t count, const char* what,
                        const uint32_t (&limits)[kLinkStageCount], uint32_t combinedLimit) {
    uint32_t used[kLinkStageCount] = {}, combined = 0;
    for (uint32_t b = 0; blocks && b < count; ++b)
        for (int s = 0; s < kLinkStageCount; ++s)
            if (blocks[b].stageUsed[s]) ++used[s], ++combined;
    char text[160];
    for (int s = 0; s < kLinkStageCount; ++s) {
        if (used[s] <= limits[s]) continue;
        snprintf(text, sizeof text, "error: the %s shader uses %u %s, %u allowed\n", kLinkStageNames[s], used[s], what,
                 limits[s]);
        programSetInfoLog(program, text);
        return false;
    }
    if (combined <= combinedLimit) return true;
    snprintf(text, sizeof text, "error: the stages use %u %s together, %u allowed\n", combined, what, combinedLimit);
    programSetInfoLog(program, text);
    return false;
}

// The library is not told the limits of storage blocks nor the combined
// one of uniform blocks, nor does it count uniform blocks against a
// stage's: a program past one of them fails its link here with the count
// in its log.
bool blockCountsWithinLimits(const GLContext* context, ProgramObject* program) {
    const ProgramLinkInfo* info = program->linkInfo;
    const GLLimits& l = context->limits;
    const uint32_t uniform[kLinkStageCount] = {l.maxVertexUniformBlocks,      l.maxFragmentUniformBlocks,
                                               l.maxComputeUniformBlocks,     l.maxGeometryUniformBlocks,
                                               l.maxTessControlUniformBlocks, l.maxTessEvaluationUniformBlocks};
    const uint32_t storage[kLinkStageCount] = {
        l.maxVertexShaderStorageBlocks,   l.maxFragmentShaderStorageBlocks,    l.maxComputeShaderStorageBlocks,
        l.maxGeometryShaderStorageBlocks, l.maxTessControlShaderStorageBlocks, l.maxTessEvaluationShaderStorageBlocks};
    return blocksWithinLimits(program, info->uniformBlocks, info->uniformBlockCount, "uniform blocks", uniform,
                              l.maxCombinedUniformBlocks) &&
           blocksWithinLimits(program, info->storageBlocks, info->storageBlockCount, "shader storage blocks", storage,
                              l.maxCombinedShaderStorageBlocks);
}

}  // namespace

void implLinkProgram(GLContext* context, uint32_t, ProgramObject* program) {
    const GlslCompilerEntryPoints& c = g_compilerEntryPoints;
    addPassThroughTessControl(context, program);
    program->linkedRetrievableHint = program->binaryRetrievableHint;
    ++program->linkCount;
    advanceProgramStateSerial(program);
    programBinaryLinked(program);
    programBinaryKeepCaptureNames(context, program);
    ProgramLinkInfo* info = program->linkInfo;
    c.OGL_Compiler_SetXfbVaryings(program->compilerProgram, info->xfbVaryingCount, info->xfbVaryingNames,
                                  info->xfbBufferMode == GL_SEPARATE_ATTRIBS ? 1 : 0);
    info->xfbLinkedBufferMode = info->xfbBufferMode;
    c.OGL_Compiler_SetProgramSeparable(program->compilerProgram, program->separable);
    c.OGL_Compiler_SetProgramInterfaceMatch(program->compilerProgram, 0);
    // A core-profile context has no fixed-function stages to stand in for
    // a program's missing ones: a program without shaders fails its link
    // (the library's flags do not tell it the profile).
    if (context->coreProfile && program->attachedCount == 0) {
        program->linkStatus = 0;
        programSetInfoLog(program, "error: no shaders are attached to the program\n");
        programFetchLinkedStages(context, program);
        return failLink(program);
    }
    program->linkStatus =
        c.OGL_Compiler_LinkProgram(program->compilerProgram, compileFlagCoreOnly(context), compileFlagEs(context), info)
            ? 1
            : 0;
    // A compute shader never links with a vertex or fragment shader, whatever
    // the library says.
    if (!programUpdateStagePresence(program)) program->linkStatus = 0;
    // GL ES: a program that is not separable links with both a vertex and a
    // fragment shader, or with a compute shader alone.
    if (program->linkStatus && compileFlagEs(context) && !program->separable && !program->hasCompute &&
        !(program->hasVertex && program->hasFragment)) {
        program->linkStatus = 0;
        programSetInfoLog(program, "error: a GL ES program needs both a vertex and a fragment shader\n");
    }
    if (!programFetchLinkedStages(context, program)) return failLink(program);
    // Binding information completes the tables: a program without it would
    // read as linked with tables it does not have.
    if (!c.OGL_Compiler_GetBindingInfo(program->compilerProgram, info)) return failLink(program);
    if (program->linkStatus && !blockCountsWithinLimits(context, program)) return failLink(program);
    programPostLink(context, program);
    if (!buildHardwareCode(context, program)) failLink(program);
}
