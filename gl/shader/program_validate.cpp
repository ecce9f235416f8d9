// glValidateProgram: the library's verdict, the hardware code, and the
// texture targets the program's samplers meet on each unit.
#include "gl/context/gl_context.h"
#include "gl/shader/compiler_libraries.h"
#include "gl/shader/program_code_tables.h"
#include "gl/shader/shader_commands.h"
#include "gl/shader/shader_context.h"
#include "gl/shader/shader_object.h"

namespace {

constexpr uint32_t kValidateLibrary = 0x1, kValidateHardware = 0x2, kValidateSamplers = 0x4;

// Two samplers of different target classes on one unit. Without a
// fragment shader the units' fixed-function targets take part; their
// record is the fixed-function state's, which no context keeps yet, so
// those units read as free.
}  // namespace

bool programSamplersConflict(const ProgramObject* program) {
    uint8_t unitClass[kLinkTextureUnitCount] = {};
    const ProgramLinkInfo* info = program->linkInfo;
    for (uint32_t i = 0; info && i < info->samplerCount; ++i) {
        const LinkedSampler& sampler = info->samplers[i];
        const uint8_t cls = samplerTargetClass(sampler.typeCode);
        const uint32_t elements = sampler.isArray ? sampler.arraySize : 1;
        for (uint32_t e = 0; sampler.stageSlots && e < elements; ++e) {
            const uint32_t* words = sampler.stageSlots + e * 2 * kLinkStageCount;
            for (int stage = 0; stage < kLinkStageCount; ++stage) {
                if (!words[stage]) continue;
                const uint32_t slot = words[kLinkStageCount + stage];
                if (slot >= kProgramSamplerSlots) continue;
                const uint32_t unit = program->samplerUnits[stage][slot];
                if (unit >= kLinkTextureUnitCount) continue;
                if (unitClass[unit] && unitClass[unit] != cls) return true;
                unitClass[unit] = cls;
            }
        }
    }
    return false;
}

void implValidateProgram(GLContext* context, uint32_t, ProgramObject* program) {
    if (!g_compilerEntryPoints.OGL_Compiler_ValidateProgram(program->compilerProgram)) {
        program->validateFlags |= kValidateLibrary;
        return;
    }
    program->validateFlags &= ~kValidateLibrary;
    if (currentProgram(context) != program) context->hooks.PrepareProgram(context, program, 0, nullptr);
    if (!context->hooks.ProgramHasHardwareCode(context, program)) {
        program->validateFlags |= kValidateHardware;
        programSetInfoLog(program, "Validation failed : can't creat proper hardware code!\n");
        return;
    }
    program->validateFlags &= ~kValidateHardware;
    if (programSamplersConflict(program)) {
        program->validateFlags |= kValidateSamplers;
        programSetInfoLog(program, "Validation failed : texture target conflict in one unit!\n");
        return;
    }
    program->validateFlags &= ~kValidateSamplers;
    if (program->validateFlags == 0) programSetInfoLog(program, "Validation successful.\n");
}
