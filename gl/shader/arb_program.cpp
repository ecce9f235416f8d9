// ARB assembly programs: names, binding, program strings and their error
// reporting, environment and local parameters, the enable tests, and the
// context's set-up, teardown and sharing. The hardware layer translates the
// text (DriverHookTable::ProgramStringARB) into the hidden program object's
// hardware code.
#include "gl/shader/arb_program.h"

#include <cstdlib>
#include <cstring>

#include "gl/context/name_table.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/hook_calls.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/shader_object.h"
#include "gl/context/pending_vertices.h"
#include "gl/context/lazy_validation.h"
#include "gl/context/state_dirty.h"
#include "gl/objects/context_modules.h"
#include "gl/shader/context_modules.h"

namespace {

// Driver option: failed compiles raise no error and local-parameter indices
// past the limit are dropped silently (applications that probe the limits
// by writing past them).
constexpr uint64_t kOptionLenientArbPrograms = 1ull << 42;

ArbProgramState* arbState(GLContext* context) { return context->modules.arbPrograms; }

bool lenient(GLContext* context) { return (hookGetDriverFlags(context) & kOptionLenientArbPrograms) != 0; }

void markProgramDirty(GLContext* context, uint32_t target) {
    stateMark(context, DIRTY_PROGRAM_PARAMS, &StateDirtySet::programParamBits, uint16_t(PROGRAM_PARAM_BINDING));
    stateMark(context, DIRTY_PROGRAMS, &StateDirtySet::programBits,
              uint8_t(target == kArbVertexTarget ? PROGRAM_VERTEX : PROGRAM_FRAGMENT));
}

void markEnvDirty(GLContext* context, uint32_t target) {
    stateMark(context, DIRTY_PROGRAM_PARAMS, &StateDirtySet::programParamBits, uint16_t((1u << 6) << target));
}

void markLocalDirty(GLContext* context, uint32_t target) {
    stateMark(context, DIRTY_PROGRAM_PARAMS, &StateDirtySet::programParamBits, uint16_t((1u << 8) << target));
}

// The fragment stage's texture units of the hidden program: which targets
// they sample may have changed with the program.
void markFragmentUnitsDirty(GLContext* context, const ArbProgram* program) {
    const ProgramObject* hidden = arbHiddenProgram(context, program);
    if (!hidden) return;
    uint64_t units[2] = {hidden->unitStageMask[kStageFragment][0], hidden->unitStageMask[kStageFragment][1]};
    markTextureUnitsDirty(context, units);
}

// Every slot below the target's local limit, so that no parameter a program
// reads is missing from the copy the hardware layer reads (the fragment
// limit may be 256).
void copyLocals(GLContext* context, ArbProgramState* state, uint32_t target, const ArbProgram* program) {
    uint32_t count = arbTargetLimits(context, target).localParameters;
    if (count > kArbParameterSlots) count = kArbParameterSlots;
    memcpy(state->localParameterCopy[target], program->localParameters, size_t(count) * sizeof(float[4]));
    state->localSerial[target] = program->localSerial;
}

void setBit(uint64_t (&mask)[kArbParameterSlots / 64], uint32_t index) { mask[index / 64] |= 1ull << (index % 64); }

// Runs the delete callback on the program of a name and drops the entry when
// it was freed; a name without a program is released.
void deleteArbName(GLContext* context, uint32_t name) {
    NameTable* table = context->names.arbPrograms;
    if (!table) return;
    NameTableHold hold(table);
    void* object = nullptr;
    if (!nameTableLookup(context, table, name, &object)) {
        nameTableDeleteRange(context, table, name, 1);
        return;
    }
    if (deleteArbProgram(context, object)) nameTableStore(context, table, name, nullptr);
}

void releaseBinding(GLContext* context, ArbProgram* program) {
    if (!program->name) return;
    if (--program->refCount == 0 && (program->flags & kArbFlagDeletePending)) deleteArbName(context, program->name);
}

}  // namespace

ArbTargetLimits arbTargetLimits(const GLContext* context, uint32_t target) {
    const GLLimits& l = context->limits;
    if (target == kArbVertexTarget)
        return {l.maxProgramEnvParametersVertex,    l.maxProgramLocalParametersVertex,
                l.maxProgramParametersVertex,       l.maxProgramTemporariesVertex,
                l.maxProgramAddressRegistersVertex, l.maxProgramNativeInstructionsVertex};
    return {l.maxProgramEnvParametersFragment,    l.maxProgramLocalParametersFragment,
            l.maxProgramParametersFragment,       l.maxProgramTemporariesFragment,
            l.maxProgramAddressRegistersFragment, l.maxProgramNativeInstructionsFragment};
}

ProgramObject* arbHiddenProgram(GLContext* context, const ArbProgram* program) {
    return program && program->hiddenProgramName ? programLookup(context, program->hiddenProgramName) : nullptr;
}

int32_t arbErrorPosition(GLContext* context) {
    const ArbProgramState* state = arbState(context);
    return state ? state->errorPosition : -1;
}

ArbProgram* arbBoundProgram(GLContext* context, uint32_t target) {
    ArbProgramState* state = arbState(context);
    return state && target < kArbTargets ? state->bound[target] : nullptr;
}

void initArbProgram(GLContext* context, ArbProgram* program, uint32_t target, uint32_t name) {
    program->target = target;
    program->refCount = 0;
    program->stringCount = 0;
    program->name = name;
    program->hiddenProgramName = createProgramObject(context, 0);
    if (ProgramObject* hidden = arbHiddenProgram(context, program)) hidden->arbProgram = program;
}

// ---- Context ------------------------------------------------------------------

void initArbProgramState(GLContext* context) {
    if (!context->names.arbPrograms)
        makeContextNameTable(context, &context->names.arbPrograms, nametable::kArbPrograms, deleteArbProgram);
    if (context->modules.arbPrograms) return;
    auto* state = static_cast<ArbProgramState*>(calloc(1, sizeof(ArbProgramState)));
    if (!context->programErrorString) context->programErrorString = static_cast<char*>(calloc(1, kArbErrorTextBytes));
    if (!state || !context->programErrorString) {
        free(state);
        glRecordErrorIn(context, kGLOutOfMemory);
        return;
    }
    context->modules.arbPrograms = state;
    state->errorPosition = -1;
    for (uint32_t t = 0; t < kArbTargets; ++t) {
        initArbProgram(context, &state->defaults[t], t, 0);
        state->bound[t] = &state->defaults[t];
        state->localSerial[t] = 0;
    }
}

void renewDefaultArbHiddenPrograms(GLContext* context) {
    ArbProgramState* state = arbState(context);
    if (!state) return;
    for (ArbProgram& program : state->defaults) {
        program.hiddenProgramName = createProgramObject(context, 0);
        if (ProgramObject* hidden = arbHiddenProgram(context, &program)) hidden->arbProgram = &program;
    }
}

void freeArbProgramState(GLContext* context) {
    if (ArbProgramState* state = arbState(context)) {
        for (uint32_t t = 0; t < kArbTargets; ++t) {
            if (!state->bound[t]->name) continue;
            flushPendingVertices(context);
            implBindProgramARB(context, t, 0);
        }
        for (ArbProgram& program : state->defaults) {
            if (context->hooks.DeleteProgramARB) context->hooks.DeleteProgramARB(context, &program.hwRecord);
            free(program.text);
            program.text = nullptr;
            if (program.hiddenProgramName) shaderProgramDeleteName(context, program.hiddenProgramName);
        }
        context->modules.arbPrograms = nullptr;
        free(state);
    }
    nameTableRelease(context, context->names.arbPrograms);
    context->names.arbPrograms = nullptr;
}

void shareArbProgramNameTable(GLContext* context, GLContext* share) {
    adoptNameTable(context, &context->names.arbPrograms, share->names.arbPrograms);
}

bool deleteArbProgram(GLContext* context, void* object) {
    auto* program = static_cast<ArbProgram*>(object);
    if (!program) return false;
    ArbProgramState* state = context ? arbState(context) : nullptr;
    if (state && program->target < kArbTargets && state->bound[program->target] == program) {
        // Unbinding releases the program; with its delete pending that
        // release would free it under our feet.
        program->flags &= ~kArbFlagDeletePending;
        flushPendingVertices(context);
        implBindProgramARB(context, program->target, 0);
    }
    if (program->refCount > 0) {
        program->flags |= kArbFlagDeletePending;
        return false;
    }
    if (context && context->hooks.DeleteProgramARB) context->hooks.DeleteProgramARB(context, &program->hwRecord);
    if (context && program->hiddenProgramName) shaderProgramDeleteName(context, program->hiddenProgramName);
    if (context && context->names.arbPrograms)
        nameTableDeleteRange(context, context->names.arbPrograms, program->name, 1);
    free(program->text);
    free(program);
    return true;
}

// ---- Names and binding --------------------------------------------------------

void implGenProgramsARB(GLContext* context, int32_t n, uint32_t* names) {
    NameTable* table = context->names.arbPrograms;
    if (!table || n < 1 || !names) return;
    const uint32_t first = nameTableGen(context, table, n);
    if (!first) return glRecordErrorIn(context, kGLOutOfMemory);
    for (int32_t i = 0; i < n; ++i) names[i] = first + uint32_t(i);
    nameTableReserve(context, table, first + uint32_t(n));
}

void implDeleteProgramsARB(GLContext* context, int32_t n, const uint32_t* names) {
    if (n < 1 || !names) return;
    for (int32_t i = 0; i < n; ++i)
        if (names[i]) deleteArbName(context, names[i]);
}

bool implIsProgramARB(GLContext* context, uint32_t name) {
    void* object = nullptr;
    return name && context->names.arbPrograms && nameTableLookup(context, context->names.arbPrograms, name, &object);
}

void implBindProgramARB(GLContext* context, uint32_t target, uint32_t name) {
    ArbProgramState* state = arbState(context);
    if (!state || target >= kArbTargets) return;
    ArbProgram* old = state->bound[target];
    if (old->name == name) {
        if (old->localSerial != state->localSerial[target]) {
            copyLocals(context, state, target, old);
            markProgramDirty(context, target);
        }
        if (context->hooks.BindProgramARB && context->hooks.BindProgramARB(context, old, 0)) {
            markProgramDirty(context, target);
            installProgramDrawCallbacks(context);
            flushPendingVertices(context);
            armLazyDrawValidation(context);
        }
        return;
    }
    ArbProgram* program = &state->defaults[target];
    if (name) {
        NameTable* table = context->names.arbPrograms;
        void* object = table ? nameTableObject(context, table, name) : nullptr;
        program = static_cast<ArbProgram*>(object);
        if (!program) {
            program = static_cast<ArbProgram*>(calloc(1, sizeof(ArbProgram)));
            if (!program) return glRecordErrorIn(context, kGLOutOfMemory);
            initArbProgram(context, program, target, name);
            if (!table || !nameTableStore(context, table, name, program) || !nameTableMarkUsed(context, table, name)) {
                if (table) nameTableStore(context, table, name, nullptr);
                if (program->hiddenProgramName) shaderProgramDeleteName(context, program->hiddenProgramName);
                free(program);
                return glRecordErrorIn(context, kGLOutOfMemory);
            }
        }
    }
    if (program->target != target) {
        // A program keeps the target it was made for; binding it elsewhere
        // changes nothing, whether or not the error is recorded.
        if (glChecksArguments(context)) glRecordErrorIn(context, kGLInvalidOperation);
        return;
    }
    releaseBinding(context, old);
    if (program->name) ++program->refCount;
    state->bound[target] = program;
    copyLocals(context, state, target, program);
    markProgramDirty(context, target);
    if (target == kArbFragmentTarget) markFragmentUnitsDirty(context, program);
    installProgramDrawCallbacks(context);
    armLazyDrawValidation(context);
    if (context->hooks.BindProgramARB) context->hooks.BindProgramARB(context, program, 0);
}

// ---- Program strings ------------------------------------------------------------

void implProgramStringARB(GLContext* context, uint32_t target, uint32_t format, int32_t length, const void* string,
                          ArbProgram* program) {
    ArbProgramState* state = arbState(context);
    // Also unchecked: a length below 1 or no text leaves the program as it
    // was rather than sizing a copy from it.
    if (!state || !program || target >= kArbTargets || length < 1 || !string) return;
    free(program->text);
    program->text = static_cast<char*>(calloc(size_t(length) + 1, 1));
    if (!program->text) {
        program->textLength = 0;
        return glRecordErrorIn(context, kGLOutOfMemory);
    }
    memcpy(program->text, string, size_t(length));
    program->format = format;
    program->textLength = length;
    ++program->stringCount;

    // Without a hardware layer that translates programs the text is taken
    // as it is.
    const intptr_t compiled = context->hooks.ProgramStringARB ? context->hooks.ProgramStringARB(context, program) : 1;
    char* errorString = context->programErrorString;
    if (compiled) {
        state->errorPosition = -1;
        if (errorString) errorString[0] = '\0';
        program->state |= kArbStateValid;
    } else {
        state->errorPosition = program->errorPosition;
        // The compiler need not terminate its text.
        if (errorString) {
            const size_t n = strnlen(program->errorText, kArbErrorTextBytes - 1);
            memcpy(errorString, program->errorText, n);
            errorString[n] = '\0';
        }
        program->state &= ~kArbStateValid;
        if (glChecksArguments(context) && !lenient(context)) glRecordErrorIn(context, kGLInvalidOperation);
    }
    program->state |= kArbStateHasString;
    installProgramDrawCallbacks(context);
    armLazyDrawValidation(context);
    markProgramDirty(context, target);
    if (target == kArbFragmentTarget && compiled) markFragmentUnitsDirty(context, program);
}

// ---- Parameters -------------------------------------------------------------------

void implProgramEnvParameter4f(GLContext* context, uint32_t glTarget, uint32_t index, const float* values) {
    ArbProgramState* state = arbState(context);
    const uint32_t t = arbTargetIndex(glTarget);
    const bool checks = glChecksArguments(context);
    if (t == kArbTargets) {
        if (checks) glRecordErrorIn(context, kGLInvalidEnum);
        return;
    }
    if (checks && index >= arbTargetLimits(context, t).envParameters) return glRecordErrorIn(context, kGLInvalidValue);
    // Unchecked, an index past the arrays changes nothing.
    if (!state || index >= kArbParameterSlots || !values) return;
    float* slot = state->envParameters[t][index];
    if (!memcmp(slot, values, sizeof(float[4]))) return;
    flushPendingVertices(context);
    memcpy(slot, values, sizeof(float[4]));
    setBit(state->envChanged[t], index);
    markEnvDirty(context, t);
}

void implProgramEnvParameter4d(GLContext* context, uint32_t target, uint32_t index, const double* values) {
    const float v[4] = {float(values[0]), float(values[1]), float(values[2]), float(values[3])};
    implProgramEnvParameter4f(context, target, index, v);
}

void implProgramEnvParameters4fv(GLContext* context, uint32_t target, uint32_t index, int32_t count,
                                 const float* values) {
    // Without values there is nothing to read: every vector after the first
    // would come from an address made up from the null pointer.
    if (!values) return;
    for (int64_t i = 0; i < count; ++i) {
        const uint64_t at = uint64_t(index) + uint64_t(i);
        const uint32_t clipped = at < kArbParameterSlots ? uint32_t(at) : 0xFFFFFFFFu;
        implProgramEnvParameter4f(context, target, clipped, values + 4 * i);
    }
}

void implProgramLocalParameter4f(GLContext* context, uint32_t glTarget, uint32_t index, const float* values) {
    ArbProgramState* state = arbState(context);
    const uint32_t t = arbTargetIndex(glTarget);
    const bool checks = glChecksArguments(context);
    if (t != kArbTargets && index >= arbTargetLimits(context, t).localParameters && lenient(context)) return;
    if (t == kArbTargets) {
        if (checks) glRecordErrorIn(context, kGLInvalidEnum);
        return;
    }
    if (checks && index >= arbTargetLimits(context, t).localParameters)
        return glRecordErrorIn(context, kGLInvalidValue);
    if (!state || index >= kArbParameterSlots || !values) return;
    float* copy = state->localParameterCopy[t][index];
    if (!memcmp(copy, values, sizeof(float[4]))) return;
    flushPendingVertices(context);
    ArbProgram* program = state->bound[t];
    memcpy(copy, values, sizeof(float[4]));
    memcpy(program->localParameters[index], values, sizeof(float[4]));
    ++state->localSerial[t];
    ++program->localSerial;
    setBit(state->localChanged[t], index);
    markLocalDirty(context, t);
}

void implProgramLocalParameter4d(GLContext* context, uint32_t target, uint32_t index, const double* values) {
    const float v[4] = {float(values[0]), float(values[1]), float(values[2]), float(values[3])};
    implProgramLocalParameter4f(context, target, index, v);
}

void implProgramLocalParameters4fv(GLContext* context, uint32_t target, uint32_t index, int32_t count,
                                   const float* values) {
    // Without values there is nothing to read: every vector after the first
    // would come from an address made up from the null pointer.
    if (!values) return;
    for (int64_t i = 0; i < count; ++i) {
        const uint64_t at = uint64_t(index) + uint64_t(i);
        const uint32_t clipped = at < kArbParameterSlots ? uint32_t(at) : 0xFFFFFFFFu;
        implProgramLocalParameter4f(context, target, clipped, values + 4 * i);
    }
}

void implGetProgramEnvParameterfv(GLContext* context, uint32_t target, uint32_t index, float* out) {
    ArbProgramState* state = arbState(context);
    if (state && target < kArbTargets && index < kArbParameterSlots && out)
        memcpy(out, state->envParameters[target][index], sizeof(float[4]));
}

void implGetProgramEnvParameterdv(GLContext* context, uint32_t target, uint32_t index, double* out) {
    float v[4] = {};
    implGetProgramEnvParameterfv(context, target, index, v);
    if (out)
        for (int i = 0; i < 4; ++i) out[i] = v[i];
}

void implGetProgramLocalParameterfv(GLContext* context, uint32_t target, uint32_t index, float* out) {
    const ArbProgram* program = arbBoundProgram(context, target);
    if (program && index < kArbParameterSlots && out) memcpy(out, program->localParameters[index], sizeof(float[4]));
}

void implGetProgramLocalParameterdv(GLContext* context, uint32_t target, uint32_t index, double* out) {
    float v[4] = {};
    implGetProgramLocalParameterfv(context, target, index, v);
    if (out)
        for (int i = 0; i < 4; ++i) out[i] = v[i];
}

// ---- Enable tests -------------------------------------------------------------------

bool isArbVertexProgramActive(GLContext* context) {
    ArbProgramState* state = arbState(context);
    const bool active =
        state && context->state.enables.vertexProgram && (state->bound[kArbVertexTarget]->state & kArbStateValid);
    if (state) state->vertexActive = active;
    return active;
}

bool isArbFragmentProgramActive(GLContext* context) {
    ArbProgramState* state = arbState(context);
    const bool active =
        state && context->state.enables.fragmentProgram && (state->bound[kArbFragmentTarget]->state & kArbStateValid);
    if (state) state->fragmentActive = active;
    return active;
}
