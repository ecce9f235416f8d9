// The fixed-function emulation's part of a context: matrix stacks, fog and
// lighting defaults and evaluator maps, made here at the sizes the limits
// give. The two program states are made by their own units
// (ff_vertex_key.cpp, ff_fragment_key.cpp).
#include <GL/gl.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "gl/context/name_table.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/fixedfunc/evaluator_maps.h"
#include "gl/fixedfunc/ff_matrix.h"
#include "gl/fixedfunc/context_modules.h"

namespace {

uint32_t stackDepth(const GLContext* context, int mode) {
    const GLLimits& l = context->limits;
    switch (mode) {
    case kMatrixModelview: return l.maxModelviewStackDepth;
    case kMatrixProjection: return l.maxProjectionStackDepth;
    case kMatrixColor: return l.maxColorMatrixStackDepth;
    default: return l.maxTextureStackDepth;
    }
}

void freeMatrixStacks(MatrixStacks* stacks) {
    for (MatrixStack& stack : stacks->stacks) free(stack.entries);
    free(stacks);
}

}  // namespace

void matrixInitContext(GLContext* context) {
    auto* stacks = static_cast<MatrixStacks*>(calloc(1, sizeof(MatrixStacks)));
    if (!stacks) {
        glRecordErrorIn(context, kGLOutOfMemory);
        return;
    }
    for (int mode = 0; mode < kMatrixModes; ++mode) {
        MatrixStack& stack = stacks->stacks[mode];
        stack.depth = stackDepth(context, mode) ? stackDepth(context, mode) : 1;
        stack.entries = static_cast<MatrixStackEntry*>(calloc(stack.depth, sizeof(MatrixStackEntry)));
        if (!stack.entries) {
            freeMatrixStacks(stacks);
            glRecordErrorIn(context, kGLOutOfMemory);
            return;
        }
        MatrixStackEntry& first = stack.entries[0];
        matrixSetIdentity(first.matrix);
        matrixSetIdentity(first.inverse);
        matrixSetIdentity(first.product);
        first.type = MATRIX_IDENTITY;
    }
    context->modules.matrixStacks = stacks;
    context->state.transform.matrixMode = GL_MODELVIEW;
}

const float* matrixModelview(const GLContext* context) {
    const MatrixStacks* stacks = context->modules.matrixStacks;
    if (!stacks) return nullptr;
    const MatrixStack& modelview = stacks->stacks[kMatrixModelview];
    return modelview.entries ? modelview.entries[modelview.top].matrix : nullptr;
}

void matrixFreeContext(GLContext* context) {
    if (context->modules.matrixStacks) freeMatrixStacks(context->modules.matrixStacks);
    context->modules.matrixStacks = nullptr;
}

void fogInitState(GLContext* context) {
    FogState& fog = context->state.fog;
    fog.mode = GL_EXP;
    fog.density = 1.0f;
    fog.start = 0;
    fog.end = 1.0f;
    fog.coordSource = GL_FRAGMENT_DEPTH;
}

void lightingInitState(GLContext* context) {
    LightingState& l = context->state.lighting;
    l.shadeModel = GL_SMOOTH;
    l.provokingVertex = GL_LAST_VERTEX_CONVENTION;
    l.clampVertexColor = 1;
    l.colorMaterialFace = GL_FRONT_AND_BACK;
    l.colorMaterialMode = GL_AMBIENT_AND_DIFFUSE;
    const float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    memcpy(l.lightModelAmbient, ambient, sizeof ambient);
    l.lightModelColorControl = GL_SINGLE_COLOR;
    for (int i = 0; i < kLights; ++i) {
        LightSource& light = l.lights[i];
        const float on = i == 0 ? 1.0f : 0.0f;
        const float ambientLight[4] = {0, 0, 0, 1}, lit[4] = {on, on, on, 1};
        const float position[4] = {0, 0, 1, 0}, direction[4] = {0, 0, -1, 0};
        memcpy(light.ambient, ambientLight, sizeof ambientLight);
        memcpy(light.diffuse, lit, sizeof lit);
        memcpy(light.specular, lit, sizeof lit);
        memcpy(light.position, position, sizeof position);
        memcpy(light.eyePosition, position, sizeof position);
        memcpy(light.eyeSpotDirection, direction, sizeof direction);
        memcpy(light.eyeSpotDirectionNormalized, direction, sizeof direction);
        light.spotCutoff = 180.0f;
        light.constantAttenuation = 1.0f;
    }
    for (Material* m : {&l.front, &l.back}) {
        const float a[4] = {0.2f, 0.2f, 0.2f, 1}, d[4] = {0.8f, 0.8f, 0.8f, 1}, z[4] = {0, 0, 0, 1};
        memcpy(m->ambient, a, sizeof a);
        memcpy(m->diffuse, d, sizeof d);
        memcpy(m->specular, z, sizeof z);
        memcpy(m->emission, z, sizeof z);
        m->colorIndexes[1] = m->colorIndexes[2] = 1.0f;
    }
}

void evalInitContext(GLContext* context) {
    auto* maps = static_cast<EvaluatorMaps*>(calloc(1, sizeof(EvaluatorMaps)));
    if (!maps) {
        glRecordErrorIn(context, kGLOutOfMemory);
        return;
    }
    // Every map starts with order 1 (one control point) and the domain [0, 1].
    for (int i = 0; i < 9; ++i) {
        context->state.eval.map1Order[i] = 1;
        context->state.eval.map2Order[i][0] = context->state.eval.map2Order[i][1] = 1;
        context->state.eval.map1Domain[i][0] = context->state.eval.map2Domain[i][0] = 0.0f;
        context->state.eval.map1Domain[i][1] = context->state.eval.map2Domain[i][1] = 1.0f;
        context->state.eval.map2Domain[i][2] = 0.0f;
        context->state.eval.map2Domain[i][3] = 1.0f;
    }
    // The grids start as one segment over [0, 1].
    EvalState& e = context->state.eval;
    e.map1GridDomain[0] = e.map2GridDomain[0] = e.map2GridDomain[2] = 0.0f;
    e.map1GridDomain[1] = e.map2GridDomain[1] = e.map2GridDomain[3] = 1.0f;
    e.map1GridSegments = e.map2GridSegments[0] = e.map2GridSegments[1] = 1;
    context->modules.evaluators = maps;
}

void evalFreeContext(GLContext* context) {
    if (EvaluatorMaps* maps = context->modules.evaluators) {
        for (float* points : maps->map1Points) free(points);
        for (float* points : maps->map2Points) free(points);
        free(maps);
    }
    context->modules.evaluators = nullptr;
}
