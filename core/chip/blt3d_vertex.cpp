// The blit's vertex data: one triangle whose inside covers the destination
// rectangle (the right and bottom vertices lie twice as far out, so the
// rectangle is the triangle's corner), with texture coordinates that follow
// the source box, its flips and rotations; or, for the parameter shaders,
// three stacked rectangles of two triangles each.
#include <cmath>
#include <utility>

#include "core/chip/blt3d_template.h"
#include "core/chip/rm_blt.h"
#include "core/chip/rm_resource.h"

namespace {

using namespace blt3d;

constexpr uint32_t kVertexFloats = 7;       // x, y, z, w, u, v, r
constexpr uint32_t kDualVertexFloats = 10;  // plus s, t, q
constexpr uint32_t kPlaneVertices = 18;

struct Vertex {
    float x, y, u, v;
};

// Sources the texture unit addresses in texels rather than normalised
// coordinates.
bool texelAddressed(const RM_RESOURCE_V7Q* r) { return r->Dimension == RESOURCE_DIMENSION_2D && r->MipLevels == 1; }
bool oneDimensional(const RM_RESOURCE_V7Q* r) {
    return r->Dimension == RESOURCE_DIMENSION_1D || r->Dimension == RESOURCE_DIMENSION_1D_ARRAY;
}

float depthCoordinate(const RMARG_BLT_V7Q* arg) {
    const RM_RESOURCE_V7Q* src = arg->pSrc;
    if (src->Dimension != RESOURCE_DIMENSION_3D) return 0.0f;
    if (arg->pathFlags & RM_BLT_PATH_SLICE_CENTRE) {
        const float depth = float(subresource(arg->pDst, arg->dstSubresource).Depth);
        return (2.0f * float(arg->dstSlice) + 1.0f) / (2.0f * depth);
    }
    return float(arg->srcSlice) / float(subresource(src, arg->srcSubresource).Depth);
}

void putVertex(uint32_t* cmd, uint32_t word, float x, float y, float z, float u, float v, float r) {
    const float f[kVertexFloats] = {x, y, z, 1.0f, u, v, r};
    for (uint32_t i = 0; i < kVertexFloats; ++i) putFloat(cmd, word + i, f[i]);
}

// The source box as the texture unit samples it: left and right, top and
// bottom in order, the sizes the coordinates are divided by, and the factors
// back to the texels that hold data when the padded surface is sampled.
struct SampleBox {
    float left, right, top, bottom;
    float width, height;
    float uFactor, vFactor;
    bool upsideDown;  // the box was given bottom first
};

SampleBox sampleBox(const RMARG_BLT_V7Q* arg, const RM_SUBRESOURCEINFO_V7Q& ss) {
    const RM_RESOURCE_V7Q* src = arg->pSrc;
    float right = float(arg->srcBox.right);
    float top = float(arg->srcBox.top), bottom = float(arg->srcBox.bottom);
    float ws = float(ss.Width), hs = float(ss.Height);
    float uFactor = 1.0f, vFactor = 1.0f;
    if (arg->sampleFlags & RM_BLT_SAMPLE_USE_ALIGNED_SIZE) {
        // Sampled over the padded surface, then scaled back to the texels
        // that hold data.
        right = float(ss.PitchInPixels);
        bottom = float(ss.AlignedHeight);
        ws = float(ss.PitchInPixels);
        hs = float(ss.AlignedHeight);
        uFactor = float(ss.Width) / float(ss.PitchInPixels);
        vFactor = float(ss.Height) / float(ss.AlignedHeight);
    }
    if (isRotated(src) && (rotationCode(src) == 2 || rotationCode(src) == 4)) std::swap(ws, hs);
    return {float(arg->srcBox.left),
            right,
            std::fmin(top, bottom),
            std::fmax(top, bottom),
            ws,
            hs,
            uFactor,
            vFactor,
            arg->srcBox.bottom < arg->srcBox.top};
}

// The triangle's corners on the destination, turned when a rotated source
// lands on a rotation target.
void placeCorners(const RMARG_BLT_V7Q* arg, Vertex p[3]) {
    const RM_RESOURCE_V7Q* src = arg->pSrc;
    const float L = float(arg->dstBox.left), T = float(arg->dstBox.top);
    const float R = float(arg->dstBox.right), B = float(arg->dstBox.bottom);
    p[0] = {L, T, 0, 0}, p[1] = {2 * R - L, T, 0, 0}, p[2] = {L, 2 * B - T, 0, 0};
    if (!isRotationTarget(arg->pDst) || !isRotated(src)) return;
    switch (rotationCode(src)) {
    case 2:
    case 7:
    case 8: p[0] = {R, T, 0, 0}, p[1] = {R, 2 * B - T, 0, 0}, p[2] = {2 * L - R, T, 0, 0}; break;
    case 3: p[0] = {R, B, 0, 0}, p[1] = {2 * L - R, B, 0, 0}, p[2] = {R, 2 * T - B, 0, 0}; break;
    case 4: p[0] = {L, B, 0, 0}, p[1] = {L, 2 * T - B, 0, 0}, p[2] = {2 * R - L, B, 0, 0}; break;
    default: break;
    }
}

// The corners' texture coordinates: the box, mirrored, flipped or turned by
// the copy's transform; the inner rectangle of a bordered source.
void mapTexture(const RMARG_BLT_V7Q* arg, const RM_SUBRESOURCEINFO_V7Q& ss, const SampleBox& b, bool texel,
                Vertex p[3]) {
    const float A = b.left, Ar = b.right, At = b.top, Ab = b.bottom;
    const auto U = [&](float numerator) { return (texel ? numerator : numerator / b.width) * b.uFactor; };
    const auto V = [&](float numerator) { return (texel ? numerator : numerator / b.height) * b.vFactor; };
    const uint32_t transform = rmBltTransformMode(arg->copyMode);
    const bool flip = b.upsideDown != (transform == 6 || transform == 8);
    const bool mirror = transform == 5 || transform == 7;
    p[0].u = p[2].u = U(mirror ? Ar : A);
    p[1].u = U(mirror ? 2 * A - Ar : 2 * Ar - A);
    p[0].v = p[1].v = V(flip ? Ab : At);
    p[2].v = V(flip ? 2 * At - Ab : 2 * Ab - At);

    const float uL = U(A), uR = U(Ar), u2R = U(2 * Ar - A), u2L = U(2 * A - Ar);
    const float vT = V(At), vB = V(Ab), v2B = V(2 * Ab - At), v2T = V(2 * At - Ab);
    const auto uv = [&](float u0, float v0, float u1, float v1, float u2, float v2) {
        p[0].u = u0, p[0].v = v0, p[1].u = u1, p[1].v = v1, p[2].u = u2, p[2].v = v2;
    };
    switch (transform + ((arg->copyMode >> 6) & 1)) {
    case 2: uv(uR, vT, uR, v2B, u2L, vT); break;
    case 3: uv(uR, vB, u2L, vB, uR, v2T); break;
    case 4: uv(uL, vB, uL, v2T, u2R, vB); break;
    case 5: uv(uR, vT, u2L, vT, uR, v2B); break;
    case 6:
        if (!b.upsideDown)
            uv(uL, vB, u2R, vB, uL, v2T);
        else
            uv(uL, vT, u2R, vT, uL, v2B);
        break;
    default: break;
    }

    if (arg->sampleFlags & RM_BLT_SAMPLE_BORDER) {
        // The data starts one texel in: address the inner rectangle.
        const float wb = float(ss.Width) - 2, hb = float(ss.Height) - 2;
        const auto UB = [&](float numerator) { return (texel ? numerator : numerator / wb) * b.uFactor; };
        const auto VB = [&](float numerator) { return (texel ? numerator : numerator / hb) * b.vFactor; };
        p[0].u = p[2].u = UB(A - 1);
        p[1].u = UB(wb + b.width + 2);
        p[0].v = p[1].v = VB(At - 1);
        p[2].v = VB(hb + b.height + 2);
    }
    if (oneDimensional(arg->pSrc)) p[0].v = p[1].v = p[2].v = 0.0f;
}

// The three vertices; the two-texture shaders also read the destination at
// the pixel.
void writeVertices(const RMARG_BLT_V7Q* arg, uint32_t* cmd, const Vertex p[3], bool texel) {
    const float r = depthCoordinate(arg);
    const bool dual = arg->passFlags & (RM_BLT_PASS_SHADER_14 | RM_BLT_PASS_SHADER_15);
    if (!dual) {
        for (uint32_t i = 0; i < 3; ++i)
            putVertex(cmd, kWordVertices + i * kVertexFloats, p[i].x, p[i].y, 0, p[i].u, p[i].v, r);
        return;
    }
    const RM_SUBRESOURCEINFO_V7Q& ds = subresource(arg->pDst, arg->dstSubresource);
    const float wd = texel ? 1.0f : float(ds.Width), hd = texel ? 1.0f : float(ds.Height);
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t word = kWordVertices + i * kDualVertexFloats;
        putVertex(cmd, word, p[i].x, p[i].y, 0, p[i].u, p[i].v, r);
        putFloat(cmd, word + 7, p[i].x / wd);
        putFloat(cmd, word + 8, p[i].y / hd);
        putFloat(cmd, word + 9, r);
    }
}

}  // namespace

extern "C" {

int32_t _3dblt_cpumFloatToFXnDotm(float x, uint32_t n, uint32_t m) {
    if (std::isnan(x) || n == 0 || n + m > 32) return 0;
    const int64_t largest = (int64_t(1) << (n + m - 1)) - 1;
    const int64_t smallest = -(int64_t(1) << (n + m - 1));
    const double limit = std::ldexp(1.0, int(n) - 1);
    if (x >= limit) return int32_t(largest);
    if (x <= -limit) return int32_t(smallest);
    if (std::fabs(x) < std::ldexp(1.0, -int(m) - 1)) return 0;
    const double scaled = double(x) * std::ldexp(1.0, int(m));
    double r = std::floor(scaled);
    const double rest = scaled - r;
    if (rest > 0.5 || (rest == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;  // nearest, ties to even
    return int32_t(std::fmin(std::fmax(r, double(smallest)), double(largest)));
}

void _3DBlt_SplitPatchVertex_v7q(const RMARG_BLT_V7Q* arg, uint32_t* cmd) {
    const RM_RESOURCE_V7Q* src = arg->pSrc;
    const RM_SUBRESOURCEINFO_V7Q& ss = subresource(src, arg->srcSubresource);
    const bool texel = texelAddressed(src);
    const float ws = texel ? 1.0f : float(ss.Width);
    const float hs = texel ? 1.0f : float(ss.Height);
    const float L = float(arg->dstBox.left), T = float(arg->dstBox.top);
    const float R = float(arg->dstBox.right), B = float(arg->dstBox.bottom);
    const float uL = float(arg->srcBox.left) / ws, uR = float(arg->srcBox.right) / ws;
    const bool flat = oneDimensional(src);
    const float vT = flat ? 0.0f : float(arg->srcBox.top) / hs;
    const float vB = flat ? 0.0f : float(arg->srcBox.bottom) / hs;
    // The three planes of the output lie one below the other, each a third
    // of the destination's height.
    const float h = float(subresource(arg->pDst, arg->dstSubresource).Height) / 3.0f;
    uint32_t word = kWordVertices;
    for (uint32_t k = 0; k < 3; ++k) {
        const float dy = float(k) * h, z = float(k);
        const Vertex quad[6] = {{L, T + dy, uL, vT}, {R, T + dy, uR, vT}, {L, B + dy, uL, vB},
                                {R, T + dy, uR, vT}, {R, B + dy, uR, vB}, {L, B + dy, uL, vB}};
        for (const Vertex& q : quad) {
            putVertex(cmd, word, q.x, q.y, z, q.u, q.v, 0.0f);
            word += kVertexFloats;
        }
    }
    cmd[kWordDrawVertices] = kPlaneVertices;
}

void _3DBlt_SetVertexStream_v7q(const RMARG_BLT_V7Q* arg, uint32_t* cmd) {
    if (arg->sampleFlags & RM_BLT_SAMPLE_PARAMS) {
        _3DBlt_SplitPatchVertex_v7q(arg, cmd);
        return;
    }
    const RM_SUBRESOURCEINFO_V7Q& ss = subresource(arg->pSrc, arg->srcSubresource);
    const bool texel = texelAddressed(arg->pSrc);
    Vertex p[3];
    placeCorners(arg, p);
    mapTexture(arg, ss, sampleBox(arg, ss), texel, p);
    writeVertices(arg, cmd, p, texel);
}

}  // extern "C"
