#include "gl/shader/attribute_locations.h"

#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/gl_context_life.h"
#include "gl/context/gl_error.h"
#include "gl/shader/compiler_libraries.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/shader_object.h"

namespace {

constexpr uint64_t kOptionAttribPrefixMatch = 1ull << 35;
constexpr uint64_t kOptionIgnoreWebglNames = 1ull << 41;
// Longer queries never match by prefix.
constexpr size_t kPrefixQueryLimit = 512;

// Built-in inputs (vertex and instance ids and the like) have no location.
bool takesNoLocation(uint32_t kind) { return kind == 12 || kind == 13 || kind == 16 || kind == 17 || kind == 18; }

bool beginsWith(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// The locations one element of an attribute of a type code takes: a
// matrix's columns (a double column of three or four rows two), two for a
// 64-bit vector of three or four components, one otherwise.
uint32_t locationsPerElement(uint32_t type) {
    static const uint8_t kColumns[9] = {2, 3, 4, 2, 2, 3, 3, 4, 4};
    static const uint8_t kRows[9] = {2, 3, 4, 3, 4, 2, 4, 2, 3};
    if (type >= 12 && type <= 20) return kColumns[type - 12];
    if (type >= 29 && type <= 37) return kColumns[type - 29] * (kRows[type - 29] > 2 ? 2u : 1u);
    if (type == 27 || type == 28 || type == 117 || type == 118 || type == 121 || type == 122) return 2;
    return 1;
}

// "name[k]": the length of the name before the subscript and k; false for
// any other form (GL's array element names: decimal, no leading zeros).
bool elementName(const char* name, size_t* baseLength, uint32_t* element) {
    const size_t n = strlen(name);
    if (n < 4 || name[n - 1] != ']') return false;
    const char* open = strrchr(name, '[');
    if (!open || open == name) return false;
    const size_t digits = size_t(name + n - 1 - (open + 1));
    if (digits == 0 || digits > 9 || (digits > 1 && open[1] == '0')) return false;
    uint32_t k = 0;
    for (size_t i = 0; i < digits; ++i) {
        const char c = open[1 + i];
        if (c < '0' || c > '9') return false;
        k = k * 10 + uint32_t(c - '0');
    }
    *baseLength = size_t(open - name);
    *element = k;
    return true;
}

}  // namespace

int32_t implGetAttribLocation(GLContext* context, ProgramObject* program, const char* name) {
    const ProgramLinkInfo* info = program->linkInfo;
    if (!program->hasVertex || !info || !info->attributes || !name) return -1;
    const bool prefix = (ctxGetDriverFlags(context) & kOptionAttribPrefixMatch) && strlen(name) <= kPrefixQueryLimit;
    for (uint32_t i = 0; i < info->attributeCount; ++i) {
        const LinkedAttribute& a = info->attributes[i];
        if (!a.name) continue;
        if (strcmp(a.name, name) == 0) return takesNoLocation(a.kind) ? -1 : a.location;
        if (prefix && beginsWith(a.name, name)) return a.location;
    }
    // An element of an array attribute ("a[2]") is at the array's location
    // past the locations of the elements before it.
    size_t baseLength = 0;
    uint32_t element = 0;
    if (!elementName(name, &baseLength, &element)) return -1;
    for (uint32_t i = 0; i < info->attributeCount; ++i) {
        const LinkedAttribute& a = info->attributes[i];
        if (!a.name || !a.arraySize || element >= a.arraySize || takesNoLocation(a.kind) || a.location < 0) continue;
        if (strlen(a.name) != baseLength || strncmp(a.name, name, baseLength) != 0) continue;
        return a.location + int32_t(element * locationsPerElement(a.typeCode));
    }
    return -1;
}

void implBindAttribLocation(GLContext* context, ProgramObject* program, uint32_t index, const char* name) {
    if ((ctxGetDriverFlags(context) & kOptionIgnoreWebglNames) &&
        (beginsWith(name, "webgl_") || beginsWith(name, "_webgl_")))
        return;
    if (!g_compilerEntryPoints.OGL_Compiler_BindAttribLocation(program->compilerProgram, index, name) &&
        glChecksArguments(context))
        glRecordErrorIn(context, kGLInvalidValue);
}
