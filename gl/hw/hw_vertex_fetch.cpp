// Vertex attribute fetchability and repacking.
#include "gl/hw/hw_vertex_fetch.h"

#include <array>
#include <cstring>

#include "core/chip/hw_format_table.h"
#include "gl/context/driver_hook_table.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/context/draw_description.h"
#include "gl/objects/vertex_array.h"
#include "gl/hw/hw_buffer.h"

namespace {

constexpr uint32_t kGlByte = 0x1400, kGlFloat = 0x1406, kGlDouble = 0x140A, kGlFixed = 0x140C;
constexpr uint32_t kGlHalfFloatOes = 0x8D61;
constexpr uint32_t kHalfFloatCode = 8;
constexpr uint32_t kMaxFetchStride = 4095;

// Component bytes by type code: byte, unsigned byte, short, unsigned short,
// int, unsigned int, float, double, half float, fixed; the packed codes
// are read as one 32-bit word.
constexpr uint8_t kComponentBytes[18] = {1, 1, 2, 2, 4, 4, 4, 8, 2, 4, 4, 4, 4, 4, 4, 4, 4, 4};
constexpr uint32_t kFirstPackedCode = 10;
// Float, half-float, double and fixed types ignore the normalized and
// integer bits; the others (the packed codes too) have no format when both
// are set.
constexpr bool floatLike(uint32_t code) { return code >= 6 && code < kFirstPackedCode; }

// Per key: the component bytes of its hardware format, 0 for none.
constexpr std::array<uint8_t, kVertexFetchKeys> makeKeyTable() {
    std::array<uint8_t, kVertexFetchKeys> table{};
    for (uint32_t key = 0; key < kVertexFetchKeys; ++key) {
        const uint32_t code = key >> 4;
        const bool normalized = key & 0x4, integer = key & 0x8;
        table[key] = normalized && integer && !floatLike(code) ? 0 : kComponentBytes[code];
    }
    return table;
}
constexpr std::array<uint8_t, kVertexFetchKeys> kKeyComponentBytes = makeKeyTable();

// Hardware vertex formats by component count (1-4) of each kind of
// component the keys describe.
using FormatRow = std::array<uint16_t, 4>;
constexpr FormatRow kUnorm8 = {HSF_R8_UNORM, HSF_R8G8_UNORM, HSF_R8G8B8_UNORM, HSF_R8G8B8A8_UNORM};
constexpr FormatRow kSnorm8 = {HSF_R8_SNORM, HSF_R8G8_SNORM, HSF_R8G8B8_SNORM, HSF_R8G8B8A8_SNORM};
constexpr FormatRow kUint8 = {HSF_R8_UINT, HSF_R8G8_UINT, HSF_R8G8B8_UINT, HSF_R8G8B8A8_UINT};
constexpr FormatRow kSint8 = {HSF_R8_SINT, HSF_R8G8_SINT, HSF_R8G8B8_SINT, HSF_R8G8B8A8_SINT};
constexpr FormatRow kUscaled8 = {HSF_R8_USCALE, HSF_R8G8_USCALE, HSF_R8G8B8_USCALE, HSF_R8G8B8A8_USCALE};
constexpr FormatRow kSscaled8 = {HSF_R8_SSCALE, HSF_R8G8_SSCALE, HSF_R8G8B8_SSCALE, HSF_R8G8B8A8_SSCALE};
constexpr FormatRow kUnorm16 = {HSF_R16_UNORM, HSF_R16G16_UNORM, HSF_R16G16B16_UNORM, HSF_R16G16B16A16_UNORM};
constexpr FormatRow kSnorm16 = {HSF_R16_SNORM, HSF_R16G16_SNORM, HSF_R16G16B16_SNORM, HSF_R16G16B16A16_SNORM};
constexpr FormatRow kUint16 = {HSF_R16_UINT, HSF_R16G16_UINT, HSF_R16G16B16_UINT, HSF_R16G16B16A16_UINT};
constexpr FormatRow kSint16 = {HSF_R16_SINT, HSF_R16G16_SINT, HSF_R16G16B16_SINT, HSF_R16G16B16A16_SINT};
constexpr FormatRow kUscaled16 = {HSF_R16_USCALE, HSF_R16G16_USCALE, HSF_R16G16B16_USCALE, HSF_R16G16B16A16_USCALE};
constexpr FormatRow kSscaled16 = {HSF_R16_SSCALE, HSF_R16G16_SSCALE, HSF_R16G16B16_SSCALE, HSF_R16G16B16A16_SSCALE};
constexpr FormatRow kUnorm32 = {HSF_R32_UNORM, HSF_R32G32_UNORM, HSF_R32G32B32_UNORM, HSF_R32G32B32A32_UNORM};
constexpr FormatRow kSnorm32 = {HSF_R32_SNORM, HSF_R32G32_SNORM, HSF_R32G32B32_SNORM, HSF_R32G32B32A32_SNORM};
constexpr FormatRow kUint32 = {HSF_R32_UINT, HSF_R32G32_UINT, HSF_R32G32B32_UINT, HSF_R32G32B32A32_UINT};
constexpr FormatRow kSint32 = {HSF_R32_SINT, HSF_R32G32_SINT, HSF_R32G32B32_SINT, HSF_R32G32B32A32_SINT};
constexpr FormatRow kUscaled32 = {HSF_R32_USCALE, HSF_R32G32_USCALE, HSF_R32G32B32_USCALE, HSF_R32G32B32A32_USCALE};
constexpr FormatRow kSscaled32 = {HSF_R32_SSCALE, HSF_R32G32_SSCALE, HSF_R32G32B32_SSCALE, HSF_R32G32B32A32_SSCALE};
constexpr FormatRow kFloat32 = {HSF_R32_FLOAT, HSF_R32G32_FLOAT, HSF_R32G32B32_FLOAT, HSF_R32G32B32A32_FLOAT};
constexpr FormatRow kFloat16 = {HSF_R16_FLOAT, HSF_R16G16_FLOAT, HSF_R16G16B16_FLOAT, HSF_R16G16B16A16_FLOAT};
constexpr FormatRow kFloat64 = {HSF_R64_FLOAT, HSF_R64G64_FLOAT, HSF_R64G64B64_FLOAT, HSF_R64G64B64A64_FLOAT};
constexpr FormatRow kFixed32 = {HSF_R32_FIX, HSF_R32G32_FIX, HSF_R32G32B32_FIX, HSF_R32G32B32A32_FIX};

// The integer types by type code: normalized, integer and scaled rows.
struct IntegerRows {
    FormatRow normalized, integer, scaled;
};
constexpr IntegerRows kIntegerRows[6] = {
    {kSnorm8, kSint8, kSscaled8},    {kUnorm8, kUint8, kUscaled8},    {kSnorm16, kSint16, kSscaled16},
    {kUnorm16, kUint16, kUscaled16}, {kSnorm32, kSint32, kSscaled32}, {kUnorm32, kUint32, kUscaled32},
};

// The packed codes, each one word of all its components: the normalized,
// integer and scaled formats (0 for none; the BGRA forms are normalized
// only, the 10F-11F-11F form is its float format whatever the flags).
struct PackedRow {
    uint16_t normalized, integer, scaled;
};
constexpr PackedRow kPackedRows[8] = {
    {HSF_A2B10G10R10_UNORM, 0, HSF_A2B10G10R10_USCALE},                     // 10-10-10-2, red highest
    {HSF_A2B10G10R10_SNORM, 0, HSF_A2B10G10R10_SSCALE},                     // its signed form
    {HSF_R10G10B10A2_UNORM, HSF_R10G10B10A2_UINT, HSF_R10G10B10A2_USCALE},  // 2-10-10-10 reversed
    {HSF_R10G10B10A2_SNORM, HSF_R10G10B10A2_SINT, HSF_R10G10B10A2_SSCALE},  // its signed form
    {HSF_R11G11B10_FLOAT, HSF_R11G11B10_FLOAT, HSF_R11G11B10_FLOAT},        // 10F-11F-11F reversed
    {HSF_B8G8R8A8_UNORM, 0, 0},                                             // unsigned bytes, BGRA
    {HSF_B10G10R10A2_UNORM, 0, 0},                                          // 2-10-10-10 reversed, BGRA
    {HSF_B10G10R10A2_SNORM, 0, 0},                                          // its signed form
};

constexpr std::array<uint16_t, kVertexFetchKeys> makeFormatTable() {
    std::array<uint16_t, kVertexFetchKeys> table{};
    for (uint32_t key = 0; key < kVertexFetchKeys; ++key) {
        const uint32_t code = key >> 4, count = key & 3;
        const bool normalized = key & 0x4, integer = key & 0x8;
        if (code < 6) {
            const IntegerRows& rows = kIntegerRows[code];
            if (normalized && integer) continue;
            table[key] = normalized ? rows.normalized[count] : integer ? rows.integer[count] : rows.scaled[count];
        } else if (code >= kFirstPackedCode) {
            if (normalized && integer) continue;
            const PackedRow& row = kPackedRows[code - kFirstPackedCode];
            table[key] = normalized ? row.normalized : integer ? row.integer : row.scaled;
        } else {
            const FormatRow& row = code == 6 ? kFloat32 : code == 7 ? kFloat64 : code == 8 ? kFloat16 : kFixed32;
            table[key] = row[count];
        }
    }
    return table;
}
constexpr std::array<uint16_t, kVertexFetchKeys> kKeyFormats = makeFormatTable();
static_assert(kKeyFormats[0x63] == HSF_R32G32B32A32_FLOAT && kKeyFormats[0x17] == HSF_R8G8B8A8_UNORM &&
              kKeyFormats[0x18] == HSF_R8_UINT && kKeyFormats[0x1C] == 0 && kKeyFormats[0x42] == HSF_R32G32B32_SSCALE &&
              kKeyFormats[0xD7] == HSF_R10G10B10A2_SNORM && kKeyFormats[0xF7] == HSF_B8G8R8A8_UNORM);

uint32_t typeCode(uint32_t type) {
    if (type == kGlHalfFloatOes) return kHalfFloatCode;
    if (type >= kGlByte && type <= kGlFloat) return type - kGlByte;
    if (type > 0x1409) return type - 0x1403;  // GL_DOUBLE 7, GL_HALF_FLOAT 8, GL_FIXED 9, then the packed types
    return 0xFF;                              // no entry
}

}  // namespace

uint32_t hwVertexFetchKey(uint32_t size, uint32_t type, uint8_t normalized, uint8_t integer) {
    return ((size - 1) & 3) | (normalized ? 4u : 0u) | (integer ? 8u : 0u) | typeCode(type) << 4;
}

uint32_t hwVertexFetchFormat(uint32_t key) { return key < kVertexFetchKeys ? kKeyFormats[key] : 0; }

uint32_t hwVertexFetchComponentSize(uint32_t key) { return key < kVertexFetchKeys ? kKeyComponentBytes[key] : 0; }

uint8_t hwVertexFormatNeedsConversion(GLContext*, const VertexAttribArray* a, uint32_t) {
    if (!a) return 1;
    // A key without a format cannot be fetched whatever its alignment.
    const uint32_t key = hwVertexFetchKey(a->size, a->type, a->normalized, a->integer);
    const uint32_t e = hwVertexFetchComponentSize(key);
    if (e == 0 || hwVertexFetchFormat(key) == 0) return 1;
    const auto offset = uint64_t(reinterpret_cast<uintptr_t>(a->pointer));
    if (offset % e || a->effectiveStride % e || a->effectiveStride > kMaxFetchStride) return 1;
    return a->type == kGlDouble && !a->isLong ? 1 : 0;
}

void hwConvertDoubleAttribs(GLContext* context, const VertexBinding* stream, void* destination, uint32_t size,
                            const DrawStream* attribute) {
    if (!stream || !destination || !attribute || attribute->size <= 0) return;
    HwContext* hw = hwctxOf(context);
    const uint8_t* base = nullptr;
    auto* buffer = static_cast<HwBuffer*>(stream->buffer);
    HwBufferLockRequest lock{buffer, HW_LOCK_READ, nullptr};
    if (buffer) {
        if (!hw || !hwBufferLock(hw, &lock)) return;
        // Attribute offsets of a rebased buffer stream count from the
        // stream's base in the buffer.
        base = static_cast<const uint8_t*>(lock.pointer) + stream->relativeOffsetBase;
    } else if (stream->base) {
        base = reinterpret_cast<const uint8_t*>(uintptr_t(stream->base));
    } else {
        return;
    }
    base += attribute->offset;
    uint64_t first = 0, end = 0;
    if (stream->divisor == 0) {
        first = context->draw.first > 0 ? uint64_t(context->draw.first) : 0;
        end = context->draw.last > 0 ? uint64_t(context->draw.last) : 0;
    } else {
        const int32_t instances = context->drawInstanceCount > 0 ? context->drawInstanceCount : 1;
        end = uint64_t(instances - 1) / stream->divisor + 1;
    }
    const auto packed = uint64_t(attribute->size);
    const bool narrowed = attribute->type == kGlDouble && !attribute->isLong;
    const uint64_t reads =
        narrowed ? uint64_t(attribute->components > 0 ? attribute->components : 0) * sizeof(double) : packed;
    // A buffer's vertices are read only where the buffer has bytes: a draw
    // past its end leaves the rest of the destination as it was.
    uint64_t room = UINT64_MAX;
    if (buffer) {
        const uint64_t start = uint64_t(stream->relativeOffsetBase) + uint64_t(attribute->offset);
        room = start < buffer->size ? buffer->size - start : 0;
    }
    for (uint64_t i = first; i < end && (i + 1) * packed <= size && i * stream->stride + reads <= room; ++i) {
        uint8_t* to = static_cast<uint8_t*>(destination) + i * packed;
        const uint8_t* from = base + i * stream->stride;
        // A 64-bit (L) attribute keeps its doubles: only the layout is
        // packed.
        if (narrowed) {
            for (int32_t c = 0; c < attribute->components && (c + 1) * sizeof(float) <= packed; ++c) {
                double value;
                memcpy(&value, from + c * sizeof(double), sizeof value);
                const auto f = float(value);
                memcpy(to + c * sizeof(float), &f, sizeof f);
            }
        } else {
            memcpy(to, from, packed);
        }
    }
    if (buffer) hwBufferUnlock(hw, &lock);
}

void hwFillVertexFetchHooks(DriverHookTable* table) { table->EncodeVertexFormat = hwVertexFormatNeedsConversion; }
