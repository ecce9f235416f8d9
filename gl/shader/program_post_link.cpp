// Resetting a program's link information and location maps, and the
// sequence of builders after a successful link.
#include "gl/shader/program_post_link.h"

#include <GL/glcorearb.h>

#include <cstdlib>
#include <cstring>

#include "gl/dri/gl_context.h"
#include "gl/shader/shader_object.h"

namespace {

template <class T, size_t N>
void fill(T (&array)[N], T value) {
    for (T& v : array) v = value;
}

template <class T, size_t N, size_t M>
void fill(T (&array)[N][M], T value) {
    for (auto& row : array) fill(row, value);
}

}  // namespace

void initProgramLinkInfo(ProgramLinkInfo* info) {
    info->locationCount = 0;
    info->plainLocationCount = 0;
    info->locationIndex = nullptr;
    info->xfbBufferMode = GL_INTERLEAVED_ATTRIBS;
    fill(info->unitToSamplerLocation, -1);
    fill(info->imageUnitToLocation, -1);
    fill(info->locationToImageUnit, -1);
    fill(info->stageImageUnitSlot, -1);
    fill(info->storageBlockSlot, -1);
    fill(info->atomicBufferSlot, -1);
    fill(info->stageSubroutineCount, 0u);
    fill(info->stageSubroutineUniformCount, 0u);
    fill(info->stageSubroutineUniformLocations, 0u);
    for (SubroutineSelection& s : info->stageSubroutineSelection) s = SubroutineSelection{};
}

void freeProgramLinkInfo(ProgramLinkInfo* info) {
    for (uint32_t i = 0; info->xfbVaryingNames && i < info->xfbVaryingCount; ++i) free(info->xfbVaryingNames[i]);
    free(info->xfbVaryingNames);
    free(info->xfbVaryingOutputMap);
    free(info->xfbVaryingEntryMap);
    free(info->xfbBufferStrides);
    free(info->xfbSkipSizes);
    free(info->locationIndex);
    free(info->uniformValueRecords);
    for (SubroutineSelection& s : info->stageSubroutineSelection) {
        free(s.selectedIndices);
        free(s.defaultIndices);
    }
}

void clearLibraryLinkInfo(ProgramLinkInfo* info) { memset(static_cast<void*>(info), 0, kProgramLinkInfoLibraryBytes); }

bool resetProgramLocations(GLContext* context, ProgramObject* program) {
    if (!program->internal) {
        if (!program->attribLocations) program->attribLocations = static_cast<int32_t*>(calloc(32, sizeof(int32_t)));
        if (!program->attribLocations) return false;
        for (int i = 0; i < 32; ++i) program->attribLocations[i] = -1;
    }
    program->attribLocationMask = 0;
    for (uint32_t i = 0; program->fragDataLocations && i < program->fragDataLocationCount; ++i)
        program->fragDataLocations[i] = -1;
    fill(program->samplerUnits, context->limits.maxCombinedTextureImageUnits);
    program->samplerUnitSerial = 0;
    return true;
}

// The tables the uniform, interface and draw code read are built by their
// own builders, which run here in their order once they exist; until then a
// link leaves only the library's tables.
bool programPostLink(GLContext*, ProgramObject*) { return true; }
