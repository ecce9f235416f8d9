// From GL formats to the driver's FormatIndex, and what a format's row says
// about its components. All are pure functions of their arguments and the
// constant tables (and, for the packed types, the context's extension set).
#pragma once

#include <cstdint>

#include "gl/objects/format_desc.h"

struct GLContext;

// first: a sized or unsized internal format, a GL format, a legacy
// component count 1 to 4, or a private code. *sized is 1 when first alone
// decided the index (sized formats and unknown values, which give
// kFormatNone), 0 when the type took part. The packed types of
// GL_EXT_texture_type_2_10_10_10_REV count where the context's set has it;
// the short form asks the calling thread's current context.
FormatIndex formatIndexFromFormatType(const GLContext* context, uint32_t first, uint32_t type, uint8_t* sized);
FormatIndex formatIndexFromFormatType(uint32_t first, uint32_t type, uint8_t* sized);
// The row a texture level of an internal format stores in, given the type
// of the data that defines it: formatIndexFromFormatType's row, except that
// the unsized alpha, luminance, luminance-alpha and intensity formats store
// data of the signed and 32-bit types in an unsigned normalized row of 8 or
// 16 bits (the client layouts of those types are no storage).
FormatIndex storageFormatIndexFromFormatType(const GLContext* context, uint32_t internalFormat, uint32_t type,
                                             uint8_t* sized);
FormatIndex storageFormatIndexFromFormatType(uint32_t internalFormat, uint32_t type, uint8_t* sized);
// The row a texture level stores in: storageFormatIndexFromFormatType's,
// except that outside GL ES float data of the unsized RGB and RGBA formats
// stores in their 8-bit rows (the imaging tables keep the float rows); the
// short form asks the calling thread's current context.
FormatIndex textureLevelFormatIndexFromFormatType(const GLContext* context, uint32_t internalFormat, uint32_t type,
                                                  uint8_t* sized);
FormatIndex textureLevelFormatIndexFromFormatType(uint32_t internalFormat, uint32_t type, uint8_t* sized);

int formatHasUnsignedIntComponent(FormatIndex index);
int formatHasSignedIntComponent(FormatIndex index);
int formatIsInteger(FormatIndex index);
int formatHasUnormComponent(FormatIndex index);
int formatHasSnormComponent(FormatIndex index);
int formatHasFloatComponent(FormatIndex index);
int formatHasNormalizedComponent(FormatIndex index);
// Red, green and blue count when they have bits; alpha, depth, stencil,
// luminance and intensity when they have a component type. 0 past the empty format.
uint32_t formatComponentCount(FormatIndex index);
// For a block-compressed format: its GL base format and type code; other
// formats leave both untouched.
void formatBaseAndTypeCode(FormatIndex index, uint32_t* base, uint32_t* type);
// Bytes of one component of a GL type: 2 or 4 for the short and int types
// (packed ones included), 1 for any other value.
uint32_t typeBytesPerComponent(uint32_t type);

// One row of the (internal format, format, type) combinations the GL ES
// texture image calls accept.
struct EsFormatRow {
    uint32_t internalFormat;
    uint32_t format;
    uint32_t type;
    uint32_t baseInternalFormat;
    uint32_t clientBytesPerPixel;
    uint32_t extension;  // index in the extension table; kEsFormatCore for GL ES itself
    uint32_t flags;
};
constexpr uint32_t kEsFormatRows = 218;
constexpr uint32_t kEsFormatCore = 304;
extern const EsFormatRow kEsFormatTable[kEsFormatRows];

// 1 when some row has the three values. The extension column is not read:
// a combination of a disabled extension is accepted here.
int esFormatTypeAllowed(uint32_t internalFormat, uint32_t format, uint32_t type);
