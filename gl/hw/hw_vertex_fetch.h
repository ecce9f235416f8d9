// Whether the chip can fetch a vertex attribute straight from memory (its
// format exists as a hardware vertex format and its offset and stride suit
// the component size), and the repacking of an attribute that cannot be
// fetched into a packed block of the upload buffer.
#pragma once

#include <cstdint>

struct GLContext;
struct DriverHookTable;
struct VertexBinding;
struct DrawStream;
struct VertexAttribArray;

// The vertex fetch key of a format: (size - 1) | normalized << 2 |
// integer << 3 | type code << 4; the type codes are 0-9 for GL_BYTE to
// GL_FIXED and 10-17 for the packed internal codes (10-10-10-2, 2-10-10-10
// reversed, 10F-11F-11F and the BGRA forms); keys at or past
// kVertexFetchKeys have no entry.
constexpr uint32_t kVertexFetchKeys = 288;
uint32_t hwVertexFetchKey(uint32_t size, uint32_t type, uint8_t normalized, uint8_t integer);
// Component bytes of a key with a hardware format; 0 for a key without one.
uint32_t hwVertexFetchComponentSize(uint32_t key);
// The hardware vertex format (a Hw_Surf_Format value) the chip fetches a
// key's attribute as; 0 for a key without one. Integer types that are
// neither normalized nor integer are fetched scaled (converted to float
// without normalising).
uint32_t hwVertexFetchFormat(uint32_t key);

// DriverHookTable::EncodeVertexFormat: 1 when the attribute cannot be
// fetched as laid out, else 0.
uint8_t hwVertexFormatNeedsConversion(GLContext* context, const VertexAttribArray* attribute, uint32_t index);
// Copies one attribute of a binding of the draw description into a packed
// block of size bytes (one element of the attribute's size per vertex,
// doubles written as floats); nothing past the block is written.
void hwConvertDoubleAttribs(GLContext* context, const VertexBinding* stream, void* destination, uint32_t size,
                            const DrawStream* attribute);
// Writes the entry into the table.
void hwFillVertexFetchHooks(DriverHookTable* table);
