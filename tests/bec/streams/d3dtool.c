/* Assembles (sm1-3) or compiles (sm4-5 HLSL) a shader with the d3dcompiler of wine
   and writes the token stream: the bytecode for assembly, the SHDR/SHEX chunk body
   for a compiled program. Usage: d3dtool asm|hlsl <in> <out> [profile] [entry] */
#include <windows.h>
#include <d3dcompiler.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

HRESULT WINAPI D3DAssemble(const void* data, SIZE_T size, const char* name, const D3D_SHADER_MACRO* defines,
                           ID3DInclude* include, UINT flags, ID3DBlob** shader, ID3DBlob** errors);

static char* slurp(const char* path, long* n) {
    FILE* f = fopen(path, "rb");
    if (!f) return NULL;
    fseek(f, 0, SEEK_END);
    *n = ftell(f);
    fseek(f, 0, SEEK_SET);
    char* b = malloc(*n + 1);
    fread(b, 1, *n, f);
    b[*n] = 0;
    fclose(f);
    return b;
}

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    long n;
    char* text = slurp(argv[2], &n);
    if (!text) return 3;
    ID3DBlob *code = NULL, *errors = NULL;
    HRESULT hr;
    if (!strcmp(argv[1], "asm"))
        hr = D3DAssemble(text, n, argv[2], NULL, NULL, 0, &code, &errors);
    else
        hr = D3DCompile(text, n, argv[2], NULL, NULL, argc > 5 ? argv[5] : "main", argv[4], 0, 0, &code, &errors);
    if (FAILED(hr)) {
        if (errors) fprintf(stderr, "%s\n", (char*)ID3D10Blob_GetBufferPointer(errors));
        fprintf(stderr, "failed %08lx\n", (unsigned long)hr);
        return 1;
    }
    const unsigned char* p = ID3D10Blob_GetBufferPointer(code);
    SIZE_T size = ID3D10Blob_GetBufferSize(code);
    const unsigned char* body = p;
    SIZE_T bodySize = size;
    if (size > 32 && !memcmp(p, "DXBC", 4)) {
        unsigned chunks = *(const unsigned*)(p + 28);
        body = NULL;
        for (unsigned i = 0; i < chunks; ++i) {
            unsigned off = *(const unsigned*)(p + 32 + 4 * i);
            if (!memcmp(p + off, "SHDR", 4) || !memcmp(p + off, "SHEX", 4)) {
                bodySize = *(const unsigned*)(p + off + 4);
                body = p + off + 8;
            }
        }
        if (!body) return 4;
    }
    FILE* out = fopen(argv[3], "wb");
    if (!out) return 5;
    fwrite(body, 1, bodySize, out);
    fclose(out);
    return 0;
}
