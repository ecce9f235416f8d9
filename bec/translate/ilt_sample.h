// Sample requests: the IL copy a texture-reading handler prepares (its
// ilOpcode the EU sampler opcode, source 0 the coordinates, 1 the resource,
// 2 the sampler with the return swizzle, 3 on the extra operands), the core
// that turns one into a sampler instruction with its parameter block, and
// the coordinate rewrites it applies first. All answer 1, or 0 when an
// instruction cannot be had or the request asks for what is not built.
#pragma once

#include <cstdint>

struct ScmContext;
struct ScmDataStruct;
struct IlInstr;
struct IrInstr;
struct IlSource;

// Request operand types of the resource: a texture or model 4/5 resource,
// or a model 1-3 sampler used as its texture.
constexpr uint32_t ILT_RESOURCE = 3;
constexpr uint32_t ILT_SAMPLER_RESOURCE = 10;
// Resource dimension codes.
enum IltResourceDim : uint32_t {
    ILT_DIM_NONE = 0,
    ILT_DIM_BUFFER = 1,
    ILT_DIM_1D = 2,
    ILT_DIM_2D = 3,
    ILT_DIM_2D_MS = 4,
    ILT_DIM_3D = 5,
    ILT_DIM_CUBE = 6,
    ILT_DIM_1D_ARRAY = 7,
    ILT_DIM_2D_ARRAY = 8,
    ILT_DIM_2D_MS_ARRAY = 9,
    ILT_DIM_CUBE_ARRAY = 10,
    ILT_DIM_RECT = 11,
    ILT_DIM_RAW = 12,
    ILT_DIM_STRUCTURED = 13,
};
// Declared sampler types of models 1-3.
constexpr uint32_t ILT_SAMPLER_2D = 2, ILT_SAMPLER_CUBE = 3, ILT_SAMPLER_VOLUME = 4, ILT_SAMPLER_RECT = 5;

// The core. coordCount 0 takes the count from the resource or sampler.
int iltEmitSample(ScmContext* ctx, IlInstr* req, const IlInstr* orig, IrInstr** cursor, uint32_t coordCount);
uint32_t iltSampleDimension(const ScmDataStruct* ds, const IlInstr* req);
uint32_t iltSampleCoordCount(const ScmDataStruct* ds, const IlInstr* req);
uint32_t iltSampleParamCount(const ScmDataStruct* ds, IlInstr* req, bool sm4, uint32_t n);

// Coordinate rewrites; each leaves the request's coordinates on the
// temporary it computed. The cube normalisation reports the temporary with
// the major magnitude and its reciprocal in *m (all ones when it did
// nothing).
int iltNormalizeCubeCoords(ScmContext* ctx, IlInstr* req, IrInstr** cursor, uint32_t* m);
// The gradient operands (sources 3 and 4) of a cube sample made those of
// the normalised coordinates: `coords` is the coordinate operand as it was
// before the normalisation, m its result; nothing when m is all ones.
int iltProjectCubeGradients(ScmContext* ctx, IlInstr* req, const IlSource& coords, uint32_t m, IrInstr** cursor);
int iltEmitProjectiveDivide(ScmContext* ctx, IlInstr* req, IrInstr** cursor);
int iltEmitArrayIndex(ScmContext* ctx, IlInstr* req, IrInstr** cursor, uint32_t coordCount);
// Unnormalised coordinates divided by the texture's size (x, y, y, y).
int iltNormalizeRectCoords(ScmContext* ctx, IlInstr* req, IrInstr** cursor);
// A relatively addressed resource (operand 1) or sampler (2) named by a
// temporary holding its slot; nothing for a fixed slot.
int iltEmitBindingIndex(ScmContext* ctx, IlInstr* req, IrInstr** cursor, uint32_t operand);
// A vertex compare's LOD moved off exact half levels into a new temporary
// (*nudged reads it).
int iltNudgeVsCompareLod(ScmContext* ctx, IlInstr* req, IrInstr** cursor, const IlSource& lod, IlSource* nudged);
// Block coordinates less than 1/64 above an integer set to it + 1/64.
int iltSnapVsCompareCoords(ScmContext* ctx, IlInstr* req, IrInstr** cursor, uint32_t block, uint32_t coordCount);
// t.mask = the texture size of `slot` as floats (driver buffer 19; float
// constant 304 + slot in models 1-3), the slot's element marked read.
int iltEmitTextureSize(ScmContext* ctx, const IlInstr* req, uint32_t slot, uint32_t t, uint32_t mask, IrInstr** cursor);
void iltMarkSizeRead(ScmDataStruct* ds, uint32_t slot);
// t.x = the squared length of the `comps` components of v (t takes v squared).
int iltEmitLengthSquared(ScmContext* ctx, const IlInstr& base, const IlSource& v, uint32_t t, uint32_t comps,
                         IrInstr** cursor);
// t.x = |gradient * scale|^2 over the components of `comps` (t.yzw are
// scratch), for the level a gradient sample derives; `base` gives the
// instruction's other fields.
int iltEmitScaledLengthSquared(ScmContext* ctx, const IlInstr& base, const IlSource& gradient, uint32_t scale,
                               uint32_t t, uint32_t comps, IrInstr** cursor);
