// Small kernels of the OpenCL C stand-in run as an application runs them,
// through the ICD loader: each is built, launched over 64 work-items and its
// output read (work-groups of 16), on this driver (the simulated GPU runs the translated code)
// and on pocl, the peer the loader lists beside it; the two outputs must
// agree (floats within a few units in the last place). A kernel the
// translation does not carry must fail its build with the construct named
// in the log, never build into code that does nothing.
// Run by tools/run_cl_simulated.sh with VANTA_CL_PEER_ICD naming pocl;
// "printf tovi" and "printf pocl" run only the printf kernel on one device
// (tests/platform/oclc_printf_check.sh compares the two outputs).
#define CL_TARGET_OPENCL_VERSION 200
#include <CL/cl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int g_failed = 0;

void check(bool ok, const std::string& what) {
    if (!ok) {
        ++g_failed;
        std::printf("FAIL: %s\n", what.c_str());
    }
}

constexpr size_t kCount = 64;

enum class Kind { Int, Uint, Float, Long, Ulong };

// The bytes of one element of a kind.
size_t elementBytes(Kind kind) { return kind == Kind::Long || kind == Kind::Ulong ? 8 : 4; }

struct Case {
    const char* name;
    Kind kind;
    const char* body;     // the statement computing out[i] from a[i], b[i]
    uint32_t ulps;        // float tolerance
    const char* options;  // build options
    size_t local = 16;    // the work-group size
};

// Inputs: a spread of signs and sizes, b never zero (pocl's division by zero
// traps on the host); 64-bit elements as two words each, low word first,
// spread over the whole range and with high words 0 and all ones among them.
void inputs(Kind kind, std::vector<uint32_t>& a, std::vector<uint32_t>& b) {
    a.resize(kCount * elementBytes(kind) / 4);
    b.resize(kCount * elementBytes(kind) / 4);
    if (elementBytes(kind) == 8) {
        for (size_t i = 0; i < kCount; ++i) {
            uint64_t x = (i + 1) * 0x9E3779B97F4A7C15ull, y = (i * 7 + 3) * 0xD1B54A32D192ED03ull;
            x >>= i % 17 * 3;
            y >>= (i * 5) % 61;
            if (i % 8 == 1) x = uint64_t(-int64_t(i * 1000003));
            if (i % 8 == 2) y = uint64_t(-int64_t(i + 2));
            if (i % 8 == 3) x = 0xFFFFFFFFull + i;  // a carry out of the low word
            if (y == 0 || (y == ~0ull && x == 1ull << 63)) y = 3;
            a[2 * i] = uint32_t(x), a[2 * i + 1] = uint32_t(x >> 32);
            b[2 * i] = uint32_t(y), b[2 * i + 1] = uint32_t(y >> 32);
        }
        return;
    }
    for (size_t i = 0; i < kCount; ++i) {
        const int32_t x = int32_t(i * 2654435761u) >> (i % 13), y = int32_t(i % 7) - 3;
        if (kind == Kind::Float) {
            const float fa = float(int32_t(i) - 20) * 0.37f + 0.01f, fb = float(int32_t(i % 9) - 4) * 1.25f + 0.5f;
            std::memcpy(&a[i], &fa, 4);
            std::memcpy(&b[i], &fb, 4);
        } else {
            a[i] = uint32_t(i == 5 ? INT32_MIN : x);
            b[i] = uint32_t(y == 0 ? (i == 5 ? -1 : 3) : y * int32_t(1 + i % 5));
        }
    }
}

std::string source(const Case& c) {
    static const char* const names[] = {"int", "uint", "float", "long", "ulong"};
    const char* t = names[int(c.kind)];
    return std::string(elementBytes(c.kind) == 8 ? "#pragma OPENCL EXTENSION cl_khr_int64_base_atomics : enable\n"
                                                   "#pragma OPENCL EXTENSION cl_khr_int64_extended_atomics : enable\n"
                                                 : "") +
           "__kernel void k(__global const " + t + "* a, __global const " + t + "* b, __global " + t +
           "* out) {\n    size_t i = get_global_id(0);\n    const size_t kCount = " + std::to_string(kCount / 2) +
           ";\n    " + c.body + "\n}\n";
}

// The output of one case on one device; false where the build or launch failed.
bool run(cl_device_id device, const Case& c, std::vector<uint32_t>& out, std::string& log) {
    cl_int error = CL_SUCCESS;
    cl_context context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &error);
    if (error != CL_SUCCESS) return false;
    cl_command_queue queue = clCreateCommandQueueWithProperties(context, device, nullptr, &error);
    const std::string text = source(c);
    const char* src = text.c_str();
    cl_program program = clCreateProgramWithSource(context, 1, &src, nullptr, &error);
    bool ok = clBuildProgram(program, 1, &device, c.options, nullptr, nullptr) == CL_SUCCESS;
    size_t size = 0;
    clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size);
    log.assign(size, '\0');
    clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, size, &log[0], nullptr);
    if (ok) {
        std::vector<uint32_t> a, b;
        inputs(c.kind, a, b);
        const size_t bytes = kCount * elementBytes(c.kind);
        cl_kernel kernel = clCreateKernel(program, "k", &error);
        cl_mem ba = clCreateBuffer(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, bytes, a.data(), &error);
        cl_mem bb = clCreateBuffer(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, bytes, b.data(), &error);
        std::vector<uint32_t> zero(bytes / 4, 0);
        cl_mem bo = clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, bytes, zero.data(), &error);
        clSetKernelArg(kernel, 0, sizeof ba, &ba);
        clSetKernelArg(kernel, 1, sizeof bb, &bb);
        clSetKernelArg(kernel, 2, sizeof bo, &bo);
        // Work-groups of 16 on both devices (the local-memory case sums a group).
        const size_t global = kCount, local = c.local;
        out.assign(bytes / 4, 0xDEADBEEF);
        ok = clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, &local, 0, nullptr, nullptr) == CL_SUCCESS &&
             clEnqueueReadBuffer(queue, bo, CL_TRUE, 0, bytes, out.data(), 0, nullptr, nullptr) == CL_SUCCESS;
        for (cl_mem m : {ba, bb, bo}) clReleaseMemObject(m);
        clReleaseKernel(kernel);
    }
    clReleaseProgram(program);
    clReleaseCommandQueue(queue);
    clReleaseContext(context);
    return ok;
}

bool close(uint32_t x, uint32_t y, uint32_t ulps) {
    if (x == y) return true;
    float fx, fy;
    std::memcpy(&fx, &x, 4);
    std::memcpy(&fy, &y, 4);
    if (std::isnan(fx) && std::isnan(fy)) return true;
    if ((x ^ y) & 0x80000000u) return std::fabs(fx - fy) < 1e-30f;
    return (x > y ? x - y : y - x) <= ulps;
}

// A loop whose body joins 200 branches, each join a phi: every join's
// value lives within one pass of the loop (they once each took a register
// for the whole loop, more than the translation has).
std::string manyJoins() {
    std::string body = "float x = a[i]; for (int j = 0; j < (int)(b[i] * 0.0f) + 3; ++j) {";
    for (int k = 0; k < 200; ++k) {
        const std::string n = std::to_string(k);
        body += " x = x * 0.5f + a[(i + j + " + n + ") & 63]; if (x > 3.0f) x = x - b[(j + " + n + ") & 63];";
    }
    return body + " } out[i] = x;";
}
const std::string kManyJoins = manyJoins();

const Case kCases[] = {
    // clang contracts a * b + c into llvm.fmuladd.
    {"fmuladd", Kind::Float, "out[i] = a[i] * b[i] + a[i];", 1, ""},
    // A pointer chosen between two buffers (an address), and between two
    // places of one buffer (an offset).
    {"pointer_select", Kind::Float,
     "__global const float* p = a[i] > 0.0f ? a : b; __global const float* q = (i & 1) ? a : a + 1; "
     "out[i] = p[i] * 2.0f + q[i & ~1];",
     0, ""},
    // A loop carrying 32 values (two float16), more than the staging
    // registers a branch's phi moves once took, and one whose values swap
    // places (a cycle of phi moves).
    {"loop_of_vectors", Kind::Float,
     "float16 x = (float16)(a[i]) + (float16)(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15) * 0.01f; "
     "float16 y = (float16)(b[i]) * 0.5f; for (int k = 0; k < (int)(b[i] * 0.0f) + 3; ++k) { "
     "x = x * 0.5f + y; y = y * 0.25f - x; } float16 s = x + y; "
     "out[i] = s.s0 + s.s1 + s.s2 + s.s3 + s.s4 + s.s5 + s.s6 + s.s7 + s.s8 + s.s9 + s.sa + s.sb + s.sc + s.sd + s.se "
     "+ s.sf;",
     8, ""},
    // A pointer walking a buffer for a count known only at run time (a phi
    // of pointers).
    {"pointer_walk", Kind::Float,
     "__global const float* p = a + (i & ~3); float s = 0.0f; "
     "for (int k = 0; k < (int)(b[i] * 0.0f) + 3; ++k) { s += *p * (float)(k + 1); p += 1; } out[i] = s;",
     0, ""},
    {"loop_of_joins", Kind::Float, kManyJoins.c_str(), 2, ""},
    {"phi_swap", Kind::Int,
     "int x = a[i], y = b[i], z = a[i] ^ 5; for (int k = 0; k < (b[i] & 3) + 1; ++k) { int t = x; x = y; y = z; "
     "z = t; } out[i] = x * 3 + y * 5 + z * 7;",
     0, ""},
    {"mad", Kind::Float, "out[i] = mad(a[i], b[i], 2.0f) + fma(a[i], a[i], b[i]);", 2, ""},
    {"int_div_rem", Kind::Int, "out[i] = a[i] / b[i] * 3 + a[i] % b[i];", 0, ""},
    {"uint_div_rem", Kind::Uint, "out[i] = a[i] / b[i] + (a[i] % (b[i] | 1u)) * 5u;", 0, ""},
    {"int_mul", Kind::Int, "out[i] = a[i] * b[i] + mul_hi(a[i], b[i]) + mul_hi((uint)a[i], (uint)b[i]);", 0, ""},
    {"int_builtins", Kind::Int,
     "out[i] = abs(a[i]) + min(a[i], b[i]) * 3 + max(a[i], b[i]) + clz(a[i]) + "
     "clamp(a[i], -100, 100) + rotate(a[i], b[i]);",
     0, ""},
    {"float_builtins", Kind::Float,
     "out[i] = sqrt(fabs(a[i])) + floor(a[i]) * 2.0f + ceil(b[i]) + trunc(a[i]) + "
     "rint(b[i] * 0.7f) + fmin(a[i], b[i]) + fmax(a[i], b[i]) + "
     "clamp(a[i], -1.0f, 1.0f) + copysign(b[i], a[i]) + (float)isinf(a[i] / 0.0f);",
     4, ""},
    {"bits", Kind::Uint,
     "out[i] = popcount(a[i]) + bitselect(a[i], b[i], 0x0F0F00FFu) + (a[i] >> 29) + "
     "((a[i] << 24) | (a[i] >> 24) | ((a[i] >> 8) & 0xFF00u) | ((a[i] << 8) & 0xFF0000u));",
     0, ""},
    // Narrow types: bytes and shorts in 32-bit registers, stored into one
    // word by several work-items.
    {"chars", Kind::Int,
     "__global char* c = (__global char*)out; c[i] = (char)(a[i] >> 3) / (char)(b[i] | 1); "
     "c[i] = c[i] < (char)5 ? (char)(c[i] + 100) : c[i];",
     0, ""},
    {"shorts", Kind::Uint,
     "__global ushort* s = (__global ushort*)out; "
     "s[i] = (ushort)((ushort)a[i] >> 3) * (ushort)3 / (ushort)(b[i] | 1u);",
     0, ""},
    // Compares of narrow values whose registers hold other bits above them.
    {"narrow_compares", Kind::Int,
     "out[i] = ((char)(a[i] + 100) < (char)b[i]) + ((short)(a[i] * 300) > (short)b[i]) * 2 + "
     "((uchar)(a[i] + 200) > (uchar)50) * 4 + ((ushort)(a[i] * 7) < (ushort)1000) * 8 + "
     "((char)a[i] == (char)(a[i] + 256)) * 16 + ((short)b[i] >= (short)(b[i] - 65536)) * 32;",
     0, ""},
    // Local memory: a kernel's own __local array and local atomics.
    {"local_memory", Kind::Int,
     "__local int tile[64]; __local int sum; tile[get_local_id(0)] = a[i]; "
     "if (get_local_id(0) == 0) sum = 0; barrier(CLK_LOCAL_MEM_FENCE); "
     "atomic_add(&sum, b[i]); barrier(CLK_LOCAL_MEM_FENCE); "
     "out[i] = tile[get_local_size(0) - 1 - get_local_id(0)] + sum;",
     0, ""},
    {"float_division", Kind::Float, "out[i] = a[i] / b[i];", 3, ""},
    {"rsqrt", Kind::Float, "out[i] = rsqrt(fabs(b[i]) + 1.0f);", 4, ""},
    // libclc's math, inlined: its tables are program-scope constants.
    {"sin_cos", Kind::Float, "out[i] = sin(a[i]) + cos(b[i]);", 4, ""},
    {"exp_log", Kind::Float, "out[i] = exp(a[i] * 0.25f) + log(fabs(b[i]) + 0.5f);", 4, ""},
    {"pow", Kind::Float, "out[i] = pow(fabs(a[i]) + 0.1f, 1.7f);", 8, ""},
    {"conversions", Kind::Float, "out[i] = (float)(int)a[i] + (float)(uint)fabs(b[i] * 3.0f);", 0, ""},
    // Private arrays, indexed at run time: the work-item's private memory.
    {"private_arrays", Kind::Int,
     "int t[8]; char c[7]; long w[3]; for (int k = 0; k < 8; ++k) t[k] = a[(i + k) % 64] * k; "
     "for (int k = 0; k < 7; ++k) c[k] = (char)(b[i] + k * 37); for (int k = 0; k < 3; ++k) w[k] = (long)a[i] << (20 * "
     "k); "
     "out[i] = t[b[i] & 7] + t[(a[i] >> 3) & 7] + c[(a[i] & 0xFF) % 7] + (int)(w[(uint)b[i] % 3] >> 20);",
     0, ""},
    // Structures copied in private memory (memcpy of bytes and of words) and
    // cleared (memset), chosen at run time.
    {"private_structs", Kind::Int,
     "typedef struct { char c; short s[3]; int v[5]; } S; S arr[3]; "
     "for (int n = 0; n < 3; ++n) { __builtin_memset(&arr[n], n, sizeof(S)); arr[n].c = (char)(a[i] + n); "
     "for (int k = 0; k < 5; ++k) arr[n].v[k] = b[(i + k + n) % 64] * (k + 1); arr[n].s[n] = (short)a[i]; } "
     "__builtin_memcpy(&arr[(b[i] & 1) + 1].c, &arr[0].s[1], 3); S z = arr[(uint)a[i] % 3]; "
     "out[i] = z.c + z.s[0] * 3 + z.s[2] + z.v[b[i] & 3] + z.v[4];",
     0, ""},
    {"float_atomic_xchg", Kind::Float,
     "out[i] = 5.0f; float old = atomic_xchg(&out[i], a[i] + b[i]); if (i % 2) out[i] = old;", 0, ""},
    // 64-bit integers in register pairs: carries between the words, products,
    // shifts past 32, compares by both words, division, conversions.
    {"long_arithmetic", Kind::Long, "out[i] = a[i] * b[i] + (a[i] - b[i]) + (a[i] ^ (b[i] << 3)) - (a[i] & ~b[i]);", 0,
     ""},
    {"ulong_arithmetic", Kind::Ulong, "out[i] = a[i] * 3ul + b[i] + (a[i] | b[i]) * (b[i] + 0xFFFFFFFFul);", 0, ""},
    {"long_shifts", Kind::Long,
     "out[i] = (a[i] << (b[i] & 63)) ^ (a[i] >> (i % 64)) ^ ((ulong)a[i] >> ((i * 5) % 64)) ^ (b[i] >> 33) ^ "
     "(b[i] << 40) + popcount(a[i]) + clz(b[i]) + clz(a[i] >> (i % 64));",
     0, ""},
    {"long_compares", Kind::Long,
     "out[i] = (a[i] < b[i]) + (a[i] > b[i]) * 2 + ((ulong)a[i] < (ulong)b[i]) * 4 + (a[i] == b[i]) * 8 + "
     "(a[i] <= (long)i) * 16 + (a[i] != a[i ^ 1]) * 32 + (b[i] >= -5l) * 64 + ((ulong)b[i] >= 0x100000000ul) * 128 "
     "+ (a[i] > b[i] ? a[i] : b[i]) + min(a[i], b[i]) + max((ulong)a[i], (ulong)b[i]);",
     0, ""},
    {"long_builtins", Kind::Long,
     "out[i] = mul_hi(a[i], b[i]) + rotate(a[i], b[i]) + abs_diff(a[i], b[i]) + add_sat(a[i], b[i]) + "
     "hadd(a[i], b[i]) + (long)mul_hi((ulong)a[i], (ulong)b[i]) + (long)upsample((int)a[i], (uint)b[i]) + "
     "sub_sat(a[i], b[i]) * 3 + rhadd(a[i], b[i]) + (long)add_sat((ulong)a[i], (ulong)b[i]) + "
     "(long)sub_sat((ulong)a[i], (ulong)b[i]) + (long)abs_diff((ulong)a[i], (ulong)b[i]);",
     0, ""},
    {"long_div_rem", Kind::Long, "out[i] = a[i] / b[i] + (a[i] % b[i]) * 3 + a[i] / 7 + (a[i] % 1000000007l);", 0, ""},
    {"ulong_div_rem", Kind::Ulong, "out[i] = a[i] / b[i] + (a[i] % (b[i] | 1)) * 5 + a[i] / 10;", 0, ""},
    {"long_conversions", Kind::Long,
     "float f = (float)a[i] + (float)(ulong)b[i] * 0.25f; out[i] = (long)((float)(a[i] >> 3)) + (long)(int)b[i] + "
     "(long)(uint)b[i] + (long)as_int(f) * 65536 + (long)(b[i] >> 1 > 0 ? (float)((ulong)b[i] >> 2) : -3.5f);",
     0, ""},
    // The conversions between 64-bit and narrower integers, with _sat.
    {"long_int_conversions", Kind::Long,
     "out[i] = convert_long((int)a[i]) + (long)convert_ulong((uint)a[i]) * 3 + convert_long_sat((ulong)b[i]) + "
     "(long)convert_ulong_sat(a[i]) * 5 + convert_int_sat(a[i]) + (long)convert_uint_sat(b[i]) * 7 + "
     "convert_char_sat(a[i]) + convert_ushort_sat(b[i]) + convert_short(a[i]) + (long)convert_uint_sat((ulong)a[i]) "
     "+ convert_long_sat((uchar)b[i]) + (long)convert_ulong_sat((char)a[i]) * 9;",
     0, ""},
    {"long_atomics", Kind::Long,
     "atom_add(&out[i % 4], a[i]); atom_xor(&out[4 + i % 4], b[i]); atom_max(&out[8 + i % 4], a[i]); "
     "atom_min(&out[12 + i % 4], b[i]); atom_or(&out[16], a[i]); atom_sub(&out[17], b[i]); atom_inc(&out[18]); "
     "atom_max((__global ulong*)&out[19], (ulong)a[i]); "
     "if (i < 32) { atom_cmpxchg(&out[32 + i], 0l, a[i]); atom_cmpxchg(&out[32 + i], 5l, 7l); } "
     "__local long s[3]; if (get_local_id(0) == 0) { s[0] = 0; s[1] = -1; s[2] = 0; } "
     "barrier(CLK_LOCAL_MEM_FENCE); atom_add(&s[0], a[i]); atom_min(&s[1], b[i]); atom_xor(&s[2], a[i] - b[i]); "
     "barrier(CLK_LOCAL_MEM_FENCE); if (get_local_id(0) == 0) { out[20 + get_group_id(0)] = s[0] ^ s[2]; "
     "out[24 + get_group_id(0)] = s[1]; }",
     0, ""},
    // Vectors the scalarizer leaves whole: lanes inserted and extracted at
    // run time, swizzles, bitcasts between vectors and integers, vector
    // compares, select, any and all.
    {"vector_lanes", Kind::Int,
     "int4 v = (int4)(a[i], b[i], a[i] ^ b[i], 7); v = v.wzyx + v.yxwz * 3; int4 w = v; w[b[i] & 3] = 100; "
     "int k = (a[i] >> 2) & 3; char4 c = as_char4(a[i]); short2 h = as_short2(b[i] * 40503); int8 e = (int8)(v, w); "
     "out[i] = v.x + v[k] + w.s2 + c.y * 5 + as_int(c.wzyx) + e.s5 + h.y * 9 + as_int(h.yx) + "
     "any(v < 0) * 1000 + all(w > -1000000) * 2000 + select(v, w, v > w).z + (isnan((float2)(a[i], NAN)).y & 3);",
     0, ""},
    // A vector phi carried around a loop; volatile vector loads and stores
    // (work-items 0-3 store words 0-15 as vectors, work-items 16 and up a
    // word each: no word is written twice).
    {"vector_loop", Kind::Float,
     "float4 acc = 0.0f; for (int k = 0; k < (int)(i % 5) + 1; ++k) acc = acc * 0.5f + "
     "(float4)(a[(i + k) % 64], b[i], (float)k, 1.0f); volatile float4 tmp = acc; float4 t = tmp; "
     "volatile __global float4* o = (volatile __global float4*)out; if (i < 4) o[i] = t.wzyx; "
     "barrier(CLK_GLOBAL_MEM_FENCE); if (i >= 16) out[i] = dot(t, (float4)(1.0f, 2.0f, 3.0f, 4.0f)) + t.y;",
     2, ""},
    // The conversions with every rounding mode and _sat, lane by lane.
    {"vector_conversions", Kind::Int,
     "float4 f = (float4)(a[i] * 0.37f, b[i] * -2.5f, a[i] * 1e-7f, (float)b[i] / 3.0f); "
     "int4 r = convert_int4_rte(f) + convert_int4_rtp(f) * 3 + convert_int4_rtn(f) * 5 + convert_int4(f) * 7; "
     "char4 c = convert_char4_sat(r); uchar4 u = convert_uchar4_sat_rte(f * 50.0f); "
     "short2 s = convert_short2_sat((int2)(a[i], b[i] * 20000)); uint4 q = convert_uint4_sat(r); "
     "out[i] = r.x + r.y + r.z + r.w + c.x + c.y * 3 + u.z + u.w * 7 + s.x + s.y * 5 + (int)q.y + "
     "as_int(convert_float_rtz(a[i])) + as_int(convert_float_rtp(a[i])) * 3 + "
     "as_int(convert_float_rtn((uint)a[i])) * 5 + as_int(convert_float((uint)a[i])) + "
     "(int)convert_ushort_sat(a[i]) + convert_char(a[i]) + convert_int_sat(convert_uint(a[i]));",
     0, ""},
    // The atomics of OpenCL C 2.0 on global and local memory, through
    // generic pointers: shared counters, a compare-exchange per work-item
    // that wins and one that loses, a flag one work-item of each group wins.
    {"c11_atomics", Kind::Int,
     "__global atomic_int* o = (__global atomic_int*)out; __local atomic_int l; __local atomic_flag f; "
     "uint lid = get_local_id(0); if (lid == 0) { atomic_init(&l, -1); atomic_flag_clear(&f); } "
     "barrier(CLK_LOCAL_MEM_FENCE); "
     "if (i < 16) { atomic_fetch_add_explicit(&o[0], a[i], memory_order_relaxed, memory_scope_device); "
     "atomic_fetch_sub(&o[1], b[i]); atomic_fetch_or(&o[2], a[i]); atomic_fetch_xor(&o[3], b[i]); "
     "atomic_fetch_min(&o[4], a[i]); atomic_fetch_max_explicit(&o[5], b[i], memory_order_acq_rel); "
     "atomic_exchange(&o[6], 9); } "
     "else { int e = 0; int w1 = atomic_compare_exchange_strong(&o[i], &e, a[i]); int e2 = 5; "
     "int w2 = atomic_compare_exchange_weak_explicit(&o[i], &e2, 7, memory_order_seq_cst, memory_order_relaxed); "
     "atomic_store(&o[i], atomic_load(&o[i]) + w1 * 2 + w2 * 4 + (e2 == a[i]) * 8 + e); } "
     "atomic_fetch_and(&l, ~(1 << lid)); if (!atomic_flag_test_and_set(&f)) atomic_fetch_add(&o[12], 1); "
     "atomic_work_item_fence(CLK_GLOBAL_MEM_FENCE, memory_order_release, memory_scope_device); "
     "barrier(CLK_LOCAL_MEM_FENCE); if (lid == 0) atomic_store(&o[8 + get_group_id(0)], atomic_load(&l));",
     0, ""},
    // Their 64-bit compare-exchanges, each work-item's on its own place of
    // global and of local memory: one that wins, one that loses.
    {"c11_atomics_64", Kind::Long,
     "__global atomic_long* o = (__global atomic_long*)out; __local atomic_long l[16]; uint lid = get_local_id(0); "
     "atomic_init(&l[lid], 0); long e = 0; int w1 = atomic_compare_exchange_strong(&o[i], &e, a[i]); long e2 = 5; "
     "int w2 = atomic_compare_exchange_weak(&o[i], &e2, b[i]); long le = 0; "
     "int w3 = atomic_compare_exchange_strong(&l[lid], &le, b[i]); long le2 = 3; "
     "int w4 = atomic_compare_exchange_strong(&l[lid], &le2, a[i]); "
     "atomic_store(&o[i], atomic_load(&o[i]) + w1 * 2 + w2 * 4 + w3 * 8 + w4 * 16 + e2 * 3 + e + le2 * 5 + "
     "atomic_load(&l[lid]) * 7);",
     0, ""},
};

// The work-group functions of OpenCL C 2.0, which Debian's pocl does not
// link: checked against their values worked out here, over work-groups of 16.
const Case kGroupFunctions = {
    "work_group_functions", Kind::Int,
    "int x = a[i]; uint u = (uint)a[i]; float f = (float)(a[i] >> 12); "
    "out[i] = work_group_reduce_add(x) ^ work_group_scan_inclusive_max(x) ^ (work_group_scan_exclusive_add(x) * 3) ^ "
    "work_group_broadcast(x, 3) ^ (work_group_any(x > 1000000) << 1) ^ (work_group_all(x > -2000000000) << 2) ^ "
    "(int)work_group_reduce_min(f) ^ (int)work_group_scan_exclusive_min(u) ^ (int)work_group_scan_inclusive_add(u) ^ "
    "work_group_reduce_max(x) ^ ((int)work_group_scan_inclusive_add(f) << 3);",
    0, ""};

// 64-bit work-group functions, and the sub-group functions over one group
// of 64 work-items (two sub-groups of the driver's 32), with values the
// test works out itself.
const Case kWideGroupFunctions = {
    "64-bit work-group functions", Kind::Long,
    "long x = a[i]; ulong u = (ulong)b[i]; "
    "out[i] = work_group_reduce_add(x) ^ work_group_scan_inclusive_max(x) ^ (work_group_scan_exclusive_add(x) * 3) ^ "
    "(long)work_group_reduce_min(u) ^ (work_group_scan_inclusive_min(x) << 1) ^ (long)work_group_reduce_max(u) ^ "
    "work_group_broadcast(x, 5);",
    0, ""};
const Case kSubGroupFunctions = {
    "sub-group functions",
    Kind::Int,
    "int x = a[i]; "
    "out[i] = sub_group_reduce_add(x) ^ sub_group_scan_inclusive_max(x) ^ (sub_group_scan_exclusive_add(x) * 3) ^ "
    "sub_group_broadcast(x, 5) ^ (sub_group_any(x > 1000000) << 1) ^ ((int)get_sub_group_id() << 20) ^ "
    "((int)get_sub_group_local_id() << 8) ^ ((int)get_sub_group_size() << 14) ^ ((int)get_num_sub_groups() << 26) ^ "
    "((int)get_max_sub_group_size() << 4);",
    0,
    "",
    64};

std::vector<uint32_t> wideGroupFunctionsExpected() {
    std::vector<uint32_t> a, b, out(2 * kCount);
    inputs(Kind::Long, a, b);
    auto at = [](const std::vector<uint32_t>& v, size_t k) {
        return uint64_t(v[2 * k]) | uint64_t(v[2 * k + 1]) << 32;
    };
    for (size_t g = 0; g < kCount; g += 16) {
        uint64_t sum = 0, umin = UINT64_MAX, umax = 0;
        for (size_t k = g; k < g + 16; ++k)
            sum += at(a, k), umin = std::min(umin, at(b, k)), umax = std::max(umax, at(b, k));
        uint64_t before = 0;
        int64_t runMax = INT64_MIN, runMin = INT64_MAX;
        for (size_t k = g; k < g + 16; ++k) {
            const int64_t x = int64_t(at(a, k));
            runMax = std::max(runMax, x), runMin = std::min(runMin, x);
            const uint64_t v =
                sum ^ uint64_t(runMax) ^ (before * 3u) ^ umin ^ (uint64_t(runMin) << 1) ^ umax ^ at(a, g + 5);
            out[2 * k] = uint32_t(v), out[2 * k + 1] = uint32_t(v >> 32);
            before += uint64_t(x);
        }
    }
    return out;
}

std::vector<uint32_t> subGroupFunctionsExpected() {
    std::vector<uint32_t> a, b, out(kCount);
    inputs(Kind::Int, a, b);
    for (size_t g = 0; g < kCount; g += 32) {
        uint32_t sum = 0, any = 0;
        for (size_t k = g; k < g + 32; ++k) sum += a[k], any |= int32_t(a[k]) > 1000000;
        uint32_t before = 0;
        int32_t runMax = INT32_MIN;
        for (size_t k = g; k < g + 32; ++k) {
            runMax = std::max(runMax, int32_t(a[k]));
            out[k] = sum ^ uint32_t(runMax) ^ (before * 3u) ^ a[g + 5] ^ (any << 1) ^ uint32_t(g / 32) << 20 ^
                     uint32_t(k - g) << 8 ^ 32u << 14 ^ 2u << 26 ^ 32u << 4;
            before += a[k];
        }
    }
    return out;
}

std::vector<uint32_t> groupFunctionsExpected() {
    std::vector<uint32_t> a, b, out(kCount);
    inputs(Kind::Int, a, b);
    for (size_t g = 0; g < kCount; g += 16) {
        uint32_t sum = 0, any = 0, all = 1;
        int32_t most = INT32_MIN;
        float least = INFINITY;
        for (size_t k = g; k < g + 16; ++k) {
            const int32_t x = int32_t(a[k]);
            sum += a[k], most = std::max(most, x), least = std::min(least, float(x >> 12));
            any |= x > 1000000, all &= x > -2000000000;
        }
        uint32_t before = 0, umin = UINT32_MAX;
        int32_t runMax = INT32_MIN;
        float fsum = 0;
        for (size_t k = g; k < g + 16; ++k) {
            const int32_t x = int32_t(a[k]);
            runMax = std::max(runMax, x);
            fsum += float(x >> 12);
            out[k] = sum ^ uint32_t(runMax) ^ (before * 3u) ^ a[g + 3] ^ (any << 1) ^ (all << 2) ^
                     uint32_t(int32_t(least)) ^ umin ^ (before + a[k]) ^ uint32_t(most) ^
                     (uint32_t(int32_t(fsum)) << 3);
            before += a[k], umin = std::min(umin, a[k]);
        }
    }
    return out;
}

// printf of every conversion from every other one of 32 work-items in groups of 8, its output
// (the driver's standard output) sorted by the caller and compared with
// pocl's: integers signed and unsigned, characters, strings, floats in each
// form, widths, precisions and flags.
const char* const kPrintfSource = R"(
__kernel void k(__global const float* a, int n) {
    int i = get_global_id(0);
    // One record of 164 bytes every other work-item: the driver gives 128 a
    // work-item.
    if (i % 2 == 0)
    printf("%2d|%i|%u|%x|%X|%o|%c|%s|%5.2f|%e|%g|%-4d|%+d|%05d|%%|%.3s|%#x\n", i, -i, (uint)i * 3000000000u,
           i * 4099, i * 4099, i, 'a' + i % 26, "str", a[i], a[i] * 1000.0f, a[i] / 3.0f, n, i - 30, i, "abcdef",
           i);
    // Vectors, each lane with the conversion's flags, width and precision,
    // the lanes joined by commas.
    if (i % 8 == 1) {
        float4 v = (float4)(a[i], -a[i], a[i] * 4.0f, 0.5f);
        uchar4 u = (uchar4)(i, 2, 250, 255);
        short3 s = (short3)(-i, 2, 300);
        printf("v%d|%v4hlf|%5.1v2hlf|%v4hhu|%v4hhd|%v2hld|%v3hx|%v2ld\n", i, v, v.lo, u, as_char4(u),
               (int2)(-i, n), s, (long2)(-5 * i, (long)n << 40));
    }
}
)";

// A work-item's records share the 128 bytes a work-item the driver gives
// the launch: one work-item's first record (112 bytes) fits, its second
// does not, and printf answers -1 for it; the first is printed whole.
const char* const kPrintfFullSource = R"(
__kernel void k(__global const float* a, int n, __global int* answers) {
    answers[0] = printf("first|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d\n", n, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
    answers[1] = printf("second|%d|%d\n", n, 2);
}
)";

// printf from a parent and from the block it enqueues, which prints a value
// it captured and one it computes (Debian's pocl takes no device-side
// enqueue: oclc_printf_check.sh works out the lines itself). The block
// starts once the parent has ended, so the parent's lines come first.
const char* const kPrintfBlockSource = R"(
__kernel void k(__global const float* a, int n) {
    int i = get_global_id(0);
    if (i < 2) printf("parent %d|%d\n", i, n);
    if (i == 0) {
        float f = n * 0.25f;
        enqueue_kernel(get_default_queue(), CLK_ENQUEUE_FLAGS_WAIT_KERNEL, ndrange_1D(6, 2), ^{
            int j = (int)get_global_id(0);
            printf("block %d|%d|%5.2f|%s\n", j, n + j, f, "xy");
        });
    }
}
)";

int printfRun(cl_device_id device, bool block, bool full = false) {
    cl_int error = CL_SUCCESS;
    cl_context context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &error);
    const cl_queue_properties onDevice[] = {
        CL_QUEUE_PROPERTIES, CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE | CL_QUEUE_ON_DEVICE | CL_QUEUE_ON_DEVICE_DEFAULT,
        0};
    cl_command_queue queue = clCreateCommandQueueWithProperties(context, device, nullptr, &error);
    cl_command_queue deviceQueue =
        block ? clCreateCommandQueueWithProperties(context, device, onDevice, &error) : nullptr;
    const char* src = block ? kPrintfBlockSource : full ? kPrintfFullSource : kPrintfSource;
    cl_program program = clCreateProgramWithSource(context, 1, &src, nullptr, &error);
    if (clBuildProgram(program, 1, &device, block ? "-cl-std=CL2.0" : "", nullptr, nullptr) != CL_SUCCESS) {
        char log[8192] = {};
        clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, sizeof log - 1, log, nullptr);
        std::fprintf(stderr, "printf kernel build failed: %s\n", log);
        return 1;
    }
    cl_kernel kernel = clCreateKernel(program, "k", &error);
    std::vector<uint32_t> a, b;
    inputs(Kind::Float, a, b);
    cl_mem ba = clCreateBuffer(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, kCount * 4, a.data(), &error);
    const cl_int n = 77;
    clSetKernelArg(kernel, 0, sizeof ba, &ba);
    clSetKernelArg(kernel, 1, sizeof n, &n);
    cl_int answers[2] = {-7, -7};
    cl_mem bn = clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, sizeof answers, answers, &error);
    if (full) clSetKernelArg(kernel, 2, sizeof bn, &bn);
    const size_t global = full ? 1 : 32, local = full ? 1 : 8;
    error = clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, &local, 0, nullptr, nullptr);
    if (error == CL_SUCCESS) error = clFinish(queue);
    std::fflush(stdout);
    if (full && error == CL_SUCCESS)
        error = clEnqueueReadBuffer(queue, bn, CL_TRUE, 0, sizeof answers, answers, 0, nullptr, nullptr);
    if (full) std::printf("answers %d %d\n", answers[0], answers[1]);
    clReleaseMemObject(bn);
    clReleaseMemObject(ba);
    clReleaseKernel(kernel);
    clReleaseProgram(program);
    if (deviceQueue) clReleaseCommandQueue(deviceQueue);
    clReleaseCommandQueue(queue);
    clReleaseContext(context);
    return error == CL_SUCCESS ? 0 : 1;
}

// Images: for every channel order and type both devices take, an 8 x 4
// image is read through samplers (normalised and not, nearest and linear,
// each addressing mode) at float coordinates spread in and outside it, at
// integer coordinates without a sampler, and copied texel by texel into a
// written image of the same format; the reads and the written image must
// agree with pocl's (linear filtering within a small tolerance: the
// devices' weights are not rounded alike).
const char* const kImageSource = R"(
#define READER(name, type, read, write)                                                    \
__kernel void name(read_only image2d_t im, sampler_t s, __global const float2* c,         \
                   __global type* out, write_only image2d_t copy) {                         \
    int i = get_global_id(0);                                                               \
    out[2 * i] = read(im, s, c[i]);                                                         \
    int2 at = (int2)(i % get_image_width(im), i / get_image_width(im));                     \
    out[2 * i + 1] = read(im, at);                                                          \
    write(copy, at, read(im, at));                                                           \
}
READER(rf, float4, read_imagef, write_imagef)
READER(ri, int4, read_imagei, write_imagei)
READER(ru, uint4, read_imageui, write_imageui)
)";

constexpr size_t kImageWidth = 8, kImageHeight = 4, kTexels = kImageWidth * kImageHeight;

struct ImageFormatCase {
    cl_channel_order order;
    cl_channel_type type;
    const char* name;
};
const ImageFormatCase kImageFormats[] = {
    {CL_RGBA, CL_UNORM_INT8, "RGBA UNORM_INT8"},
    {CL_RGBA, CL_SNORM_INT8, "RGBA SNORM_INT8"},
    {CL_RGBA, CL_UNORM_INT16, "RGBA UNORM_INT16"},
    {CL_RGBA, CL_SNORM_INT16, "RGBA SNORM_INT16"},
    {CL_RGBA, CL_SIGNED_INT8, "RGBA SIGNED_INT8"},
    {CL_RGBA, CL_SIGNED_INT16, "RGBA SIGNED_INT16"},
    {CL_RGBA, CL_SIGNED_INT32, "RGBA SIGNED_INT32"},
    {CL_RGBA, CL_UNSIGNED_INT8, "RGBA UNSIGNED_INT8"},
    {CL_RGBA, CL_UNSIGNED_INT16, "RGBA UNSIGNED_INT16"},
    {CL_RGBA, CL_UNSIGNED_INT32, "RGBA UNSIGNED_INT32"},
    {CL_RGBA, CL_HALF_FLOAT, "RGBA HALF_FLOAT"},
    {CL_RGBA, CL_FLOAT, "RGBA FLOAT"},
    {CL_BGRA, CL_UNORM_INT8, "BGRA UNORM_INT8"},
    {CL_ARGB, CL_UNORM_INT8, "ARGB UNORM_INT8"},
    {CL_R, CL_UNORM_INT8, "R UNORM_INT8"},
    {CL_R, CL_FLOAT, "R FLOAT"},
    {CL_R, CL_SIGNED_INT32, "R SIGNED_INT32"},
    {CL_R, CL_UNSIGNED_INT16, "R UNSIGNED_INT16"},
    {CL_RG, CL_UNORM_INT8, "RG UNORM_INT8"},
    {CL_RG, CL_FLOAT, "RG FLOAT"},
    {CL_RG, CL_SIGNED_INT16, "RG SIGNED_INT16"},
    {CL_A, CL_UNORM_INT8, "A UNORM_INT8"},
    {CL_INTENSITY, CL_FLOAT, "INTENSITY FLOAT"},
    {CL_LUMINANCE, CL_UNORM_INT8, "LUMINANCE UNORM_INT8"},
};

struct SamplerCase {
    cl_bool normalized;
    cl_addressing_mode address;
    cl_filter_mode filter;
    const char* name;
};
const SamplerCase kSamplers[] = {
    {CL_FALSE, CL_ADDRESS_CLAMP_TO_EDGE, CL_FILTER_NEAREST, "texels, clamp to edge, nearest"},
    {CL_FALSE, CL_ADDRESS_CLAMP, CL_FILTER_NEAREST, "texels, clamp, nearest"},
    {CL_TRUE, CL_ADDRESS_REPEAT, CL_FILTER_NEAREST, "normalised, repeat, nearest"},
    {CL_TRUE, CL_ADDRESS_MIRRORED_REPEAT, CL_FILTER_NEAREST, "normalised, mirrored repeat, nearest"},
    {CL_FALSE, CL_ADDRESS_CLAMP_TO_EDGE, CL_FILTER_LINEAR, "texels, clamp to edge, linear"},
    {CL_TRUE, CL_ADDRESS_REPEAT, CL_FILTER_LINEAR, "normalised, repeat, linear"},
};

bool isInteger(cl_channel_type t) {
    return t == CL_SIGNED_INT8 || t == CL_SIGNED_INT16 || t == CL_SIGNED_INT32 || t == CL_UNSIGNED_INT8 ||
           t == CL_UNSIGNED_INT16 || t == CL_UNSIGNED_INT32;
}
bool isSigned(cl_channel_type t) { return t == CL_SIGNED_INT8 || t == CL_SIGNED_INT16 || t == CL_SIGNED_INT32; }

size_t texelBytes(const ImageFormatCase& f) {
    size_t channels = f.order == CL_RGBA || f.order == CL_BGRA || f.order == CL_ARGB ? 4 : f.order == CL_RG ? 2 : 1;
    switch (f.type) {
    case CL_UNORM_INT8:
    case CL_SNORM_INT8:
    case CL_SIGNED_INT8:
    case CL_UNSIGNED_INT8: return channels;
    case CL_SIGNED_INT32:
    case CL_UNSIGNED_INT32:
    case CL_FLOAT: return 4 * channels;
    default: return 2 * channels;
    }
}

// Texel bytes every value of which is a finite number of the type.
std::vector<uint8_t> imageBytes(const ImageFormatCase& f) {
    std::vector<uint8_t> bytes(kTexels * texelBytes(f));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t((i * 2654435761u) >> 13);
    if (f.type == CL_FLOAT) {
        for (size_t i = 0; i < bytes.size() / 4; ++i) {
            const float v = float(int32_t(i * 37 % 101) - 50) * 0.125f;
            std::memcpy(&bytes[4 * i], &v, 4);
        }
    } else if (f.type == CL_HALF_FLOAT) {
        for (size_t i = 0; i < bytes.size() / 2; ++i) {
            const uint16_t h = uint16_t(0x2000 + (i * 977) % 0x3000) | uint16_t(i % 3 == 0 ? 0x8000 : 0);
            std::memcpy(&bytes[2 * i], &h, 2);
        }
    }
    return bytes;
}

// Coordinates in texels: in the image, at texel edges and outside it.
std::vector<float> imageCoordinates(bool normalized) {
    std::vector<float> c(2 * kTexels);
    for (size_t i = 0; i < kTexels; ++i) {
        c[2 * i] = float(int32_t(i * 5 % 23) - 6) * 0.5f + 0.25f;
        c[2 * i + 1] = float(int32_t(i * 3 % 13) - 4) * 0.5f + 0.125f;
        if (normalized) c[2 * i] /= float(kImageWidth), c[2 * i + 1] /= float(kImageHeight);
    }
    return c;
}

struct ImageRun {
    bool taken = false;  // the device made the image
    bool ran = false;
    std::vector<uint32_t> reads;   // per work-item: the sampled value, the plain read
    std::vector<uint8_t> written;  // the copied image
};

// One format and sampler on one device; ran stays false where the device
// takes no such image.
ImageRun imageRun(cl_device_id device, cl_program program, cl_context context, cl_command_queue queue,
                  const ImageFormatCase& f, const SamplerCase& sc) {
    ImageRun r;
    const cl_image_format format{f.order, f.type};
    cl_image_desc desc{};
    desc.image_type = CL_MEM_OBJECT_IMAGE2D;
    desc.image_width = kImageWidth;
    desc.image_height = kImageHeight;
    std::vector<uint8_t> bytes = imageBytes(f);
    cl_int error = CL_SUCCESS;
    cl_mem in = clCreateImage(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, &format, &desc, bytes.data(), &error);
    if (error != CL_SUCCESS) return r;
    r.taken = true;
    cl_mem copy = clCreateImage(context, CL_MEM_WRITE_ONLY, &format, &desc, nullptr, &error);
    if (error != CL_SUCCESS) {
        clReleaseMemObject(in);
        return r;
    }
    const cl_sampler_properties props[] = {CL_SAMPLER_NORMALIZED_COORDS,
                                           sc.normalized,
                                           CL_SAMPLER_ADDRESSING_MODE,
                                           sc.address,
                                           CL_SAMPLER_FILTER_MODE,
                                           sc.filter,
                                           0};
    cl_sampler sampler = clCreateSamplerWithProperties(context, props, &error);
    std::vector<float> coords = imageCoordinates(sc.normalized);
    cl_mem bc =
        clCreateBuffer(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, coords.size() * 4, coords.data(), &error);
    r.reads.assign(kTexels * 8, 0xDEADBEEF);
    cl_mem bo =
        clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, r.reads.size() * 4, r.reads.data(), &error);
    const char* name = isInteger(f.type) ? (isSigned(f.type) ? "ri" : "ru") : "rf";
    cl_kernel kernel = clCreateKernel(program, name, &error);
    clSetKernelArg(kernel, 0, sizeof in, &in);
    clSetKernelArg(kernel, 1, sizeof sampler, &sampler);
    clSetKernelArg(kernel, 2, sizeof bc, &bc);
    clSetKernelArg(kernel, 3, sizeof bo, &bo);
    clSetKernelArg(kernel, 4, sizeof copy, &copy);
    const size_t global = kTexels, local = 8;
    const size_t origin[3] = {0, 0, 0}, region[3] = {kImageWidth, kImageHeight, 1};
    r.written.assign(bytes.size(), 0xCD);
    r.ran = clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, &local, 0, nullptr, nullptr) == CL_SUCCESS &&
            clEnqueueReadBuffer(queue, bo, CL_TRUE, 0, r.reads.size() * 4, r.reads.data(), 0, nullptr, nullptr) ==
                CL_SUCCESS &&
            clEnqueueReadImage(queue, copy, CL_TRUE, origin, region, 0, 0, r.written.data(), 0, nullptr, nullptr) ==
                CL_SUCCESS;
    (void)device;
    clReleaseKernel(kernel);
    for (cl_mem m : {in, copy, bc, bo}) clReleaseMemObject(m);
    clReleaseSampler(sampler);
    return r;
}

void compareImages(cl_device_id ours, cl_device_id peer) {
    struct Side {
        cl_context context = nullptr;
        cl_command_queue queue = nullptr;
        cl_program program = nullptr;
    } sides[2];
    cl_device_id devices[2] = {ours, peer};
    for (int d = 0; d < 2; ++d) {
        cl_int error = CL_SUCCESS;
        Side& s = sides[d];
        s.context = clCreateContext(nullptr, 1, &devices[d], nullptr, nullptr, &error);
        s.queue = clCreateCommandQueueWithProperties(s.context, devices[d], nullptr, &error);
        const char* src = kImageSource;
        s.program = clCreateProgramWithSource(s.context, 1, &src, nullptr, &error);
        if (clBuildProgram(s.program, 1, &devices[d], "", nullptr, nullptr) != CL_SUCCESS) {
            char log[8192] = {};
            clGetProgramBuildInfo(s.program, devices[d], CL_PROGRAM_BUILD_LOG, sizeof log - 1, log, nullptr);
            check(false, std::string("images: the kernels build on ") + (d ? "pocl" : "this driver") + ": " + log);
            return;
        }
    }
    size_t formats = 0;
    for (const ImageFormatCase& f : kImageFormats) {
        for (const SamplerCase& sc : kSamplers) {
            // Linear filtering of integer images is not defined.
            if (sc.filter == CL_FILTER_LINEAR && isInteger(f.type)) continue;
            const std::string what = std::string("image ") + f.name + ", " + sc.name;
            const ImageRun got = imageRun(ours, sides[0].program, sides[0].context, sides[0].queue, f, sc);
            const ImageRun want = imageRun(peer, sides[1].program, sides[1].context, sides[1].queue, f, sc);
            if (!got.taken) {
                if (&sc == &kSamplers[0]) std::printf("  %s: this driver takes no such image\n", what.c_str());
                continue;
            }
            check(got.ran, what + ": runs");
            if (!got.ran) continue;
            // Texel by texel, what was read is written back as it was.
            check(got.written == imageBytes(f), what + ": the copied image holds the texels");
            if (!want.ran) {
                if (&sc == &kSamplers[0]) std::printf("  %s: pocl takes no such image\n", what.c_str());
                continue;
            }
            if (&sc == &kSamplers[0]) ++formats;
            const bool linear = sc.filter == CL_FILTER_LINEAR;
            size_t wrong = 0;
            for (size_t i = 0; i < got.reads.size(); ++i) {
                // Without an alpha channel a read's fourth lane is one
                // (as the standard's conversion table says; pocl gives 0
                // for integer images and for a clamp's border).
                const uint32_t one = isInteger(f.type) ? 1u : 0x3F800000u;
                if (i % 4 == 3 && (f.order == CL_R || f.order == CL_RG)) {
                    if (got.reads[i] != one && wrong++ < 3)
                        std::printf("  %s: word %zu (the alpha of work-item %zu) = 0x%08X, not one\n", what.c_str(), i,
                                    i / 8, got.reads[i]);
                    continue;
                }
                bool same = got.reads[i] == want.reads[i];
                if (!same && !isInteger(f.type)) {
                    float x, y;
                    std::memcpy(&x, &got.reads[i], 4);
                    std::memcpy(&y, &want.reads[i], 4);
                    const bool sampled = (i / 4) % 2 == 0;
                    same = close(got.reads[i], want.reads[i], 2) ||
                           (linear && sampled && std::fabs(x - y) <= 2e-3f * std::max(1.0f, std::fabs(y)));
                }
                if (!same && wrong++ < 3)
                    std::printf("  %s: word %zu (work-item %zu, %s) = 0x%08X, pocl 0x%08X\n", what.c_str(), i, i / 8,
                                (i / 4) % 2 ? "read without a sampler" : "sampled", got.reads[i], want.reads[i]);
            }
            check(wrong == 0, what + ": the reads agree with pocl's");
            for (size_t i = 0, shown = 0; i < got.written.size() && shown < 2; ++i)
                if (got.written[i] != want.written[i] && shown++ < 2)
                    std::printf("  %s: byte %zu of the written image = 0x%02X, pocl 0x%02X\n", what.c_str(), i,
                                got.written[i], want.written[i]);
            check(got.written == want.written, what + ": the written image is pocl's");
        }
    }
    check(formats >= 10, "images: pocl takes at least ten of the formats");
    for (Side& s : sides) {
        clReleaseProgram(s.program);
        clReleaseCommandQueue(s.queue);
        clReleaseContext(s.context);
    }
}

// The other image kinds (3D, 2D array, 1D) of RGBA floats: read at integer
// coordinates without a sampler and through one at float and integer
// coordinates, and copied (doubled) into a written image of the kind; the
// reads and the written image must be pocl's.
const char* const kImageKindsSource = R"(
#define KIND(name, image, coord, at, sampled)                                                            \
__kernel void name(read_only image im, sampler_t s, __global float4* out, write_only image w) {      \
    int i = get_global_id(0);                                                                            \
    coord c = at;                                                                                        \
    out[3 * i] = read_imagef(im, c);                                                                     \
    out[3 * i + 1] = read_imagef(im, s, sampled);                                                        \
    out[3 * i + 2] = read_imagef(im, s, c);                                                              \
    write_imagef(w, c, read_imagef(im, c) * 2.0f);                                                       \
}
KIND(volume, image3d_t, int4, ((int4)(i % 4, (i / 4) % 4, i / 16, 0)),
     ((float4)(c.x + 0.7f, c.y + 0.2f, c.z + 0.5f, 0.0f)))
KIND(layers, image2d_array_t, int4, ((int4)(i % 4, (i / 4) % 4, i / 16, 0)),
     ((float4)(c.x + 0.7f, c.y + 0.2f, (float)c.z, 0.0f)))
KIND(row, image1d_t, int, (i), (i + 0.6f))
)";

std::vector<float> imageKindRun(cl_device_id device, size_t kind, std::vector<float>& written) {
    std::vector<float> out;
    cl_int error = CL_SUCCESS;
    cl_context context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &error);
    cl_command_queue queue = clCreateCommandQueueWithProperties(context, device, nullptr, &error);
    const char* src = kImageKindsSource;
    cl_program program = clCreateProgramWithSource(context, 1, &src, nullptr, &error);
    if (clBuildProgram(program, 1, &device, "-cl-std=CL2.0", nullptr, nullptr) == CL_SUCCESS) {
        static const char* const names[] = {"volume", "layers", "row"};
        static const cl_mem_object_type types[] = {CL_MEM_OBJECT_IMAGE3D, CL_MEM_OBJECT_IMAGE2D_ARRAY,
                                                   CL_MEM_OBJECT_IMAGE1D};
        constexpr size_t kTexelCount = 48;
        std::vector<float> data(kTexelCount * 4);
        for (size_t i = 0; i < data.size(); ++i) data[i] = float(i * 3 % 17) * 0.5f;
        const cl_image_format format{CL_RGBA, CL_FLOAT};
        cl_image_desc desc{};
        desc.image_type = types[kind];
        desc.image_width = kind == 2 ? kTexelCount : 4;
        desc.image_height = kind == 2 ? 1 : 4;
        desc.image_depth = kind == 0 ? 3 : 1;
        desc.image_array_size = kind == 1 ? 3 : 1;
        cl_mem in =
            clCreateImage(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, &format, &desc, data.data(), &error);
        cl_mem copy = clCreateImage(context, CL_MEM_WRITE_ONLY, &format, &desc, nullptr, &error);
        cl_mem bo = clCreateBuffer(context, CL_MEM_READ_WRITE, kTexelCount * 3 * 16, nullptr, &error);
        const cl_sampler_properties props[] = {CL_SAMPLER_NORMALIZED_COORDS,
                                               CL_FALSE,
                                               CL_SAMPLER_ADDRESSING_MODE,
                                               CL_ADDRESS_CLAMP_TO_EDGE,
                                               CL_SAMPLER_FILTER_MODE,
                                               CL_FILTER_NEAREST,
                                               0};
        cl_sampler sampler = clCreateSamplerWithProperties(context, props, &error);
        cl_kernel k = clCreateKernel(program, names[kind], &error);
        clSetKernelArg(k, 0, sizeof in, &in);
        clSetKernelArg(k, 1, sizeof sampler, &sampler);
        clSetKernelArg(k, 2, sizeof bo, &bo);
        clSetKernelArg(k, 3, sizeof copy, &copy);
        const size_t global = kTexelCount, local = 16;
        const size_t origin[3] = {0, 0, 0}, region[3] = {desc.image_width, desc.image_height, kind == 2 ? 1u : 3u};
        out.assign(kTexelCount * 12, -1.0f);
        written.assign(kTexelCount * 4, -1.0f);
        if (clEnqueueNDRangeKernel(queue, k, 1, nullptr, &global, &local, 0, nullptr, nullptr) != CL_SUCCESS ||
            clEnqueueReadBuffer(queue, bo, CL_TRUE, 0, out.size() * 4, out.data(), 0, nullptr, nullptr) != CL_SUCCESS ||
            clEnqueueReadImage(queue, copy, CL_TRUE, origin, region, 0, 0, written.data(), 0, nullptr, nullptr) !=
                CL_SUCCESS)
            out.clear();
        clReleaseKernel(k);
        clReleaseSampler(sampler);
        for (cl_mem m : {in, copy, bo}) clReleaseMemObject(m);
    }
    clReleaseProgram(program);
    clReleaseCommandQueue(queue);
    clReleaseContext(context);
    return out;
}

void compareImageKinds(cl_device_id ours, cl_device_id peer) {
    static const char* const kinds[] = {"3D image", "2D image array", "1D image"};
    for (size_t kind = 0; kind < 3; ++kind) {
        std::vector<float> gotWritten, wantWritten;
        const std::vector<float> got = imageKindRun(ours, kind, gotWritten);
        const std::vector<float> want = imageKindRun(peer, kind, wantWritten);
        check(!got.empty(), std::string(kinds[kind]) + ": builds and runs");
        if (got.empty() || want.empty()) continue;
        check(got == want, std::string(kinds[kind]) + ": the reads agree with pocl's");
        check(gotWritten == wantWritten, std::string(kinds[kind]) + ": the written image is pocl's");
    }
}

// Pipes: producers write 64 values into a pipe of fewer packets, consumers
// read it empty; pocl takes no pipes, so the test works the answer out: what
// a producer says it wrote is what the consumers read, each value once, and
// no more than the pipe holds. "one" writes and reads a packet (a structure)
// at a time; "group" reserves: a work-group's even work-items through one
// reservation of the group, the odd ones each through its own, and the
// readers a sub-group's packets at once (a reservation the ring cannot hold
// is refused whole).
const char* const kPipeSource = R"(
typedef struct { int value; short tag; char mark; } packet;
kernel void one_write(global const int* src, write_only pipe packet p, global int* wrote) {
    int id = get_global_id(0);
    packet k = {src[id], (short)id, 'x'};
    wrote[id] = write_pipe(p, &k) == 0;
}
kernel void one_read(read_only pipe packet p, global int* dst, global int* count) {
    int id = get_global_id(0);
    if (id == 0) { count[0] = get_pipe_num_packets(p); count[1] = get_pipe_max_packets(p); }
    packet k = {-1, 0, 0};
    int r = read_pipe(p, &k);
    dst[id] = r == 0 && k.mark == 'x' && k.tag >= 0 ? k.value : -1;
}
kernel void group_write(global const int* src, write_only pipe int p, global int* wrote) {
    int id = get_global_id(0);
    reserve_id_t r = work_group_reserve_write_pipe(p, get_local_size(0) / 2);
    wrote[id] = 0;
    if (is_valid_reserve_id(r) && (id & 1) == 0) wrote[id] = write_pipe(p, r, get_local_id(0) / 2, &src[id]) == 0;
    work_group_commit_write_pipe(p, r);
    if (id & 1) {
        reserve_id_t s = reserve_write_pipe(p, 1);
        if (is_valid_reserve_id(s)) { wrote[id] = write_pipe(p, s, 0, &src[id]) == 0; commit_write_pipe(p, s); }
    }
}
kernel void group_read(read_only pipe int p, global int* dst, global int* count) {
    int id = get_global_id(0);
    if (id == 0) { count[0] = get_pipe_num_packets(p); count[1] = get_pipe_max_packets(p); }
    reserve_id_t r = sub_group_reserve_read_pipe(p, get_sub_group_size());
    int v = -1;
    if (is_valid_reserve_id(r)) read_pipe(p, r, get_sub_group_local_id(), &v);
    sub_group_commit_read_pipe(p, r);
    dst[id] = v;
}
)";

void checkPipes(cl_device_id device) {
    cl_int error = CL_SUCCESS;
    cl_context context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &error);
    cl_command_queue queue = clCreateCommandQueueWithProperties(context, device, nullptr, &error);
    const char* src = kPipeSource;
    cl_program program = clCreateProgramWithSource(context, 1, &src, nullptr, &error);
    if (clBuildProgram(program, 1, &device, "-cl-std=CL2.0", nullptr, nullptr) != CL_SUCCESS) {
        char log[8192] = {};
        clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, sizeof log - 1, log, nullptr);
        check(false, std::string("pipes: the kernels build: ") + log);
    } else {
        const struct {
            const char *name, *writer, *reader;
            size_t packetBytes;
            cl_uint packets;  // the pipe's
            size_t expected;  // the packets written
        } forms[] = {{"pipes, a packet at a time", "one_write", "one_read", 8, 40, 40},
                     // Three groups of 16 fill the pipe; the fourth group's
                     // reservation is refused, and the odd work-items' then
                     // find no room. The readers' fourth sub-group finds
                     // too few packets.
                     {"pipes through reservations", "group_write", "group_read", 4, 48, 48}};
        std::vector<cl_int> in(kCount);
        for (size_t i = 0; i < kCount; ++i) in[i] = cl_int(i * 7919 % 1000 + 1);
        for (const auto& f : forms) {
            cl_mem pipe = clCreatePipe(context, 0, cl_uint(f.packetBytes), f.packets, nullptr, &error);
            cl_mem bi = clCreateBuffer(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, kCount * 4, in.data(), &error);
            cl_mem bw = clCreateBuffer(context, CL_MEM_READ_WRITE, kCount * 4, nullptr, &error);
            cl_mem bo = clCreateBuffer(context, CL_MEM_READ_WRITE, kCount * 4, nullptr, &error);
            cl_mem bc = clCreateBuffer(context, CL_MEM_READ_WRITE, 8, nullptr, &error);
            cl_kernel w = clCreateKernel(program, f.writer, &error), r = clCreateKernel(program, f.reader, &error);
            clSetKernelArg(w, 0, sizeof bi, &bi);
            clSetKernelArg(w, 1, sizeof pipe, &pipe);
            clSetKernelArg(w, 2, sizeof bw, &bw);
            clSetKernelArg(r, 0, sizeof pipe, &pipe);
            clSetKernelArg(r, 1, sizeof bo, &bo);
            clSetKernelArg(r, 2, sizeof bc, &bc);
            const size_t global = kCount, local = 16;
            std::vector<cl_int> wrote(kCount, -9), read(kCount, -9), count(2, -9);
            const bool ran =
                clEnqueueNDRangeKernel(queue, w, 1, nullptr, &global, &local, 0, nullptr, nullptr) == CL_SUCCESS &&
                clEnqueueNDRangeKernel(queue, r, 1, nullptr, &global, &local, 0, nullptr, nullptr) == CL_SUCCESS &&
                clEnqueueReadBuffer(queue, bw, CL_TRUE, 0, kCount * 4, wrote.data(), 0, nullptr, nullptr) ==
                    CL_SUCCESS &&
                clEnqueueReadBuffer(queue, bo, CL_TRUE, 0, kCount * 4, read.data(), 0, nullptr, nullptr) ==
                    CL_SUCCESS &&
                clEnqueueReadBuffer(queue, bc, CL_TRUE, 0, 8, count.data(), 0, nullptr, nullptr) == CL_SUCCESS;
            check(error == CL_SUCCESS && ran, std::string(f.name) + ": runs");
            std::vector<cl_int> written, taken;
            for (size_t i = 0; i < kCount; ++i) {
                if (wrote[i] == 1) written.push_back(in[i]);
                if (read[i] != -1) taken.push_back(read[i]);
            }
            std::sort(written.begin(), written.end());
            std::sort(taken.begin(), taken.end());
            check(written.size() == f.expected, std::string(f.name) + ": " + std::to_string(written.size()) +
                                                    " packets written, not " + std::to_string(f.expected));
            check(count[0] == cl_int(written.size()) && count[1] == cl_int(f.packets),
                  std::string(f.name) + ": the readers count " + std::to_string(count[0]) + " packets of at most " +
                      std::to_string(count[1]));
            check(taken == written, std::string(f.name) + ": the readers take what was written, each once");
            clReleaseKernel(w);
            clReleaseKernel(r);
            for (cl_mem m : {pipe, bi, bw, bo, bc}) clReleaseMemObject(m);
        }
    }
    clReleaseProgram(program);
    clReleaseCommandQueue(queue);
    clReleaseContext(context);
}

// Device-side enqueue: a parent's work-item 1 enqueues blocks, which the
// driver replays once the parent has run; pocl has no device queues, so the
// test works the answers out. A 1D range with its local size and a returned
// event; a 2D range without local sizes (the translation chooses them) whose
// block takes a local pointer and waits for the first launch's event; a 3D
// range with offsets whose block captures a short; the block queries; a
// launch waiting on a user event the parent sets complete after it, a
// marker behind that event and a launch waiting on the marker (which reads
// what the launch before it wrote), and a marker without a wait list.
const char* const kEnqueueSource = R"(
kernel void parent(global int* out, int k) {
    queue_t q = get_default_queue();
    if (get_global_id(0) != 1) return;
    clk_event_t first;
    out[0] = enqueue_kernel(q, CLK_ENQUEUE_FLAGS_WAIT_KERNEL, ndrange_1D(64, 16), 0, NULL, &first,
                            ^{ out[16 + get_global_id(0)] = (int)get_global_id(0) * k; });
    size_t g2[2] = {4, 4};
    out[1] = enqueue_kernel(q, CLK_ENQUEUE_FLAGS_WAIT_WORK_GROUP, ndrange_2D(g2), 1, &first, NULL,
                            ^(local void* p) {
        local int* l = (local int*)p;
        size_t i = get_local_id(1) * get_local_size(0) + get_local_id(0);
        l[i] = out[16 + get_global_id(1) * 4 + get_global_id(0)] + 1;
        barrier(CLK_LOCAL_MEM_FENCE);
        out[80 + get_global_id(1) * 4 + get_global_id(0)] = l[(i + 1) % (get_local_size(0) * get_local_size(1))];
    }, 64u);
    release_event(first);
    size_t o3[3] = {1, 0, 2}, g3[3] = {2, 3, 2}, l3[3] = {2, 1, 1};
    short s = (short)(k + 100);
    out[2] = enqueue_kernel(q, CLK_ENQUEUE_FLAGS_NO_WAIT, ndrange_3D(o3, g3, l3), ^{
        out[96 + get_global_id(2) * 8 + get_global_id(1) * 2 + get_global_id(0) - 1] = s + (int)get_local_size(0) * 1000;
    });
    out[3] = get_kernel_work_group_size(^{ out[3] = 0; });
    out[4] = get_kernel_preferred_work_group_size_multiple(^{ out[4] = 0; });
    out[5] = is_valid_event(first);
    clk_event_t user = create_user_event(), marked;
    out[6] = enqueue_kernel(q, CLK_ENQUEUE_FLAGS_NO_WAIT, ndrange_1D(4), 1, &user, NULL,
                            ^{ out[8 + get_global_id(0)] = out[16 + 4 * get_global_id(0)] + 1000; });
    out[7] = enqueue_marker(q, 1, &user, &marked);
    set_user_event_status(user, CL_COMPLETE);
    release_event(user);
    out[12] = enqueue_marker(q, 0, NULL, &marked);
    out[13] = enqueue_kernel(q, CLK_ENQUEUE_FLAGS_NO_WAIT, ndrange_1D(1), 1, &marked, NULL,
                             ^{ out[14] = out[11] + 1; });
    out[15] = is_valid_event(marked);
}

kernel void levels(global int* out) {
    if (get_global_id(0) != 0) return;
    queue_t q = get_default_queue();
    out[0] = enqueue_kernel(q, CLK_ENQUEUE_FLAGS_WAIT_KERNEL, ndrange_1D(2), ^{
        int i = (int)get_global_id(0);
        out[8 + i] = enqueue_kernel(get_default_queue(), CLK_ENQUEUE_FLAGS_NO_WAIT, ndrange_1D(3), ^{
            int j = (int)get_global_id(0);
            out[16 + 3 * i + j] = 100 * (i + 1) + j;
            if (j == 2)
                out[24 + i] = enqueue_kernel(get_default_queue(), CLK_ENQUEUE_FLAGS_NO_WAIT, ndrange_1D(1),
                                             ^{ out[28 + i] = out[16 + 3 * i] + out[16 + 3 * i + 1] + 1000; });
        });
        clk_event_t m, u = create_user_event();
        out[12 + i] = enqueue_marker(get_default_queue(), 1, &u, &m);
        set_user_event_status(u, CL_COMPLETE);
    });
    out[1] = enqueue_kernel(q, CLK_ENQUEUE_FLAGS_NO_WAIT, ndrange_1D(1), ^{ out[2] = 5; });
}

// A block that takes its launcher's images: it reads one at integer
// coordinates and through a sampler it declares (clamped outside: the
// border), writes the other, and queries their sizes.
kernel void images(read_only image2d_t src, write_only image2d_t dst, global int* out) {
    if (get_global_id(0) != 0) return;
    out[0] = enqueue_kernel(get_default_queue(), CLK_ENQUEUE_FLAGS_WAIT_KERNEL, ndrange_1D(8), ^{
        int i = (int)get_global_id(0);
        int2 c = (int2)(i % 4, i / 4);
        float4 v = read_imagef(src, c);
        float4 w = read_imagef(src, CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP | CLK_FILTER_NEAREST,
                               (float2)(c.x + 1.5f, c.y + 0.5f));
        write_imagef(dst, c, v + w * 2.0f);
        out[1 + i] = get_image_width(src) * 10 + get_image_height(dst);
    });
}

// A block that samples through two samplers its launcher declares, captured
// by value: past the row's end one gives the border, the other the edge.
kernel void samplers(read_only image2d_t src, global int* out) {
    if (get_global_id(0) != 0) return;
    sampler_t border = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP | CLK_FILTER_NEAREST;
    sampler_t edge = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;
    out[0] = enqueue_kernel(get_default_queue(), CLK_ENQUEUE_FLAGS_WAIT_KERNEL, ndrange_1D(2), ^{
        int i = (int)get_global_id(0);
        out[1 + 2 * i] = (int)read_imagef(src, border, (float2)(4.5f + i, 0.5f)).x;
        out[2 + 2 * i] = (int)read_imagef(src, edge, (float2)(4.5f + i, 1.5f)).x;
    });
}
)";

void checkDeviceEnqueue(cl_device_id device) {
    cl_int error = CL_SUCCESS;
    cl_context context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &error);
    cl_command_queue queue = clCreateCommandQueueWithProperties(context, device, nullptr, &error);
    const cl_queue_properties onDevice[] = {
        CL_QUEUE_PROPERTIES, CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE | CL_QUEUE_ON_DEVICE | CL_QUEUE_ON_DEVICE_DEFAULT,
        0};
    cl_command_queue deviceQueue = clCreateCommandQueueWithProperties(context, device, onDevice, &error);
    check(error == CL_SUCCESS, "device-side enqueue: the default device queue is made");
    const char* src = kEnqueueSource;
    cl_program program = clCreateProgramWithSource(context, 1, &src, nullptr, &error);
    if (clBuildProgram(program, 1, &device, "-cl-std=CL2.0", nullptr, nullptr) != CL_SUCCESS) {
        char log[8192] = {};
        clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, sizeof log - 1, log, nullptr);
        check(false, std::string("device-side enqueue: the kernels build: ") + log);
    } else {
        constexpr size_t kWords = 128;
        std::vector<cl_int> out(kWords, -7);
        cl_mem bo = clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, kWords * 4, out.data(), &error);
        cl_kernel parent = clCreateKernel(program, "parent", &error);
        const cl_int k = 3;
        clSetKernelArg(parent, 0, sizeof bo, &bo);
        clSetKernelArg(parent, 1, sizeof k, &k);
        const size_t global = 4, local = 4;
        const bool ran =
            clEnqueueNDRangeKernel(queue, parent, 1, nullptr, &global, &local, 0, nullptr, nullptr) == CL_SUCCESS &&
            clEnqueueReadBuffer(queue, bo, CL_TRUE, 0, kWords * 4, out.data(), 0, nullptr, nullptr) == CL_SUCCESS;
        check(ran, "device-side enqueue: the parent and its children run");
        std::vector<cl_int> want(kWords, -7);
        want[0] = want[1] = want[2] = 0;  // CLK_SUCCESS
        want[3] = 512, want[4] = 64, want[5] = 1;
        want[6] = want[7] = want[13] = 0, want[12] = -57, want[15] = 1;  // -57: CLK_INVALID_EVENT_WAIT_LIST
        for (int i = 0; i < 4; ++i) want[size_t(8 + i)] = 4 * i * k + 1000;
        want[14] = 12 * k + 1001;
        for (int i = 0; i < 64; ++i) want[size_t(16 + i)] = i * k;
        for (int n = 0; n < 16; ++n) want[size_t(80 + n)] = 3 * ((n + 1) % 16) + 1;
        for (int z = 2; z < 4; ++z)
            for (int y = 0; y < 3; ++y)
                for (int x = 1; x < 3; ++x) want[size_t(96 + z * 8 + y * 2 + x - 1)] = k + 100 + 2 * 1000;
        size_t wrong = 0;
        for (size_t i = 0; i < kWords; ++i)
            if (out[i] != want[i] && wrong++ < 3)
                std::printf("  device-side enqueue: word %zu = %d, expected %d\n", i, out[i], want[i]);
        check(ran && wrong == 0, "device-side enqueue: the children wrote what their blocks compute");
        // Three levels: two work-items of a child each enqueue a grandchild
        // of three, whose last work-item enqueues a great-grandchild that
        // reads what the grandchild wrote; the child's markers; the parent's
        // last launch is a block that enqueues nothing.
        cl_kernel levels = clCreateKernel(program, "levels", &error);
        std::vector<cl_int> deep(32, -7);
        clEnqueueWriteBuffer(queue, bo, CL_TRUE, 0, deep.size() * 4, deep.data(), 0, nullptr, nullptr);
        clSetKernelArg(levels, 0, sizeof bo, &bo);
        const size_t one = 1;
        const bool deepRan =
            clEnqueueNDRangeKernel(queue, levels, 1, nullptr, &one, &one, 0, nullptr, nullptr) == CL_SUCCESS &&
            clEnqueueReadBuffer(queue, bo, CL_TRUE, 0, deep.size() * 4, deep.data(), 0, nullptr, nullptr) == CL_SUCCESS;
        std::vector<cl_int> deepWant(32, -7);
        deepWant[0] = deepWant[1] = 0, deepWant[2] = 5;
        for (int i = 0; i < 2; ++i) {
            deepWant[size_t(8 + i)] = deepWant[size_t(12 + i)] = deepWant[size_t(24 + i)] = 0;
            for (int j = 0; j < 3; ++j) deepWant[size_t(16 + 3 * i + j)] = 100 * (i + 1) + j;
            deepWant[size_t(28 + i)] = 2 * 100 * (i + 1) + 1 + 1000;
        }
        wrong = 0;
        for (size_t i = 0; i < deep.size(); ++i)
            if (deep[i] != deepWant[i] && wrong++ < 3)
                std::printf("  device-side enqueue, three levels: word %zu = %d, expected %d\n", i, deep[i],
                            deepWant[i]);
        check(deepRan && wrong == 0, "device-side enqueue: blocks enqueue blocks, three levels deep");
        // Images in a block: 4 x 2 RGBA floats, texel t = (t, 10 t, 100 t, 1).
        const cl_image_format format{CL_RGBA, CL_FLOAT};
        cl_image_desc desc{};
        desc.image_type = CL_MEM_OBJECT_IMAGE2D, desc.image_width = 4, desc.image_height = 2;
        std::vector<float> texels(32), written(32, -1.0f);
        for (int t = 0; t < 8; ++t)
            texels[size_t(4 * t)] = float(t), texels[size_t(4 * t + 1)] = 10.0f * float(t),
                              texels[size_t(4 * t + 2)] = 100.0f * float(t), texels[size_t(4 * t + 3)] = 1.0f;
        cl_mem src =
            clCreateImage(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, &format, &desc, texels.data(), &error);
        cl_mem dst = clCreateImage(context, CL_MEM_WRITE_ONLY, &format, &desc, nullptr, &error);
        cl_kernel images = clCreateKernel(program, "images", &error);
        std::vector<cl_int> sizes(16, -7);
        clEnqueueWriteBuffer(queue, bo, CL_TRUE, 0, sizes.size() * 4, sizes.data(), 0, nullptr, nullptr);
        clSetKernelArg(images, 0, sizeof src, &src);
        clSetKernelArg(images, 1, sizeof dst, &dst);
        clSetKernelArg(images, 2, sizeof bo, &bo);
        const size_t origin[3] = {0, 0, 0}, region[3] = {4, 2, 1};
        cl_int launched = clEnqueueNDRangeKernel(queue, images, 1, nullptr, &one, &one, 0, nullptr, nullptr);
        const bool imagesRan = launched == CL_SUCCESS &&
                               clEnqueueReadImage(queue, dst, CL_TRUE, origin, region, 0, 0, written.data(), 0, nullptr,
                                                  nullptr) == CL_SUCCESS &&
                               clEnqueueReadBuffer(queue, bo, CL_TRUE, 0, sizes.size() * 4, sizes.data(), 0, nullptr,
                                                   nullptr) == CL_SUCCESS;
        wrong = 0;
        for (int t = 0; t < 8; ++t) {
            // The sampler reads the next texel of the row; past the row's end
            // the border (0, 0, 0, 0: RGBA has alpha).
            const bool inside = t % 4 < 3;
            for (int c = 0; c < 4; ++c) {
                const float v = texels[size_t(4 * t + c)];
                const float want = v + 2.0f * (inside ? texels[size_t(4 * (t + 1) + c)] : 0.0f);
                if (written[size_t(4 * t + c)] != want && wrong++ < 3)
                    std::printf("  images in a block: texel %d lane %d = %g, expected %g\n", t, c,
                                double(written[size_t(4 * t + c)]), double(want));
            }
            if (sizes[size_t(1 + t)] != 42 && wrong++ < 3)
                std::printf("  images in a block: sizes of work-item %d = %d, expected 42\n", t, sizes[size_t(1 + t)]);
        }
        if (!imagesRan || sizes[0] != 0)
            std::printf("  images in a block: the launch answered %d (%s), enqueue_kernel %d\n", launched,
                        imagesRan ? "ran" : "failed", sizes[0]);
        check(imagesRan && sizes[0] == 0 && wrong == 0,
              "device-side enqueue: a block reads, samples and writes its launcher's images");
        // Border (0, 0, 0, 0) and edge: the last texel of row 1, t = 7.
        cl_kernel samplers = clCreateKernel(program, "samplers", &error);
        std::vector<cl_int> sampled(8, -7);
        clEnqueueWriteBuffer(queue, bo, CL_TRUE, 0, sampled.size() * 4, sampled.data(), 0, nullptr, nullptr);
        clSetKernelArg(samplers, 0, sizeof src, &src);
        clSetKernelArg(samplers, 1, sizeof bo, &bo);
        const bool samplersRan =
            clEnqueueNDRangeKernel(queue, samplers, 1, nullptr, &one, &one, 0, nullptr, nullptr) == CL_SUCCESS &&
            clEnqueueReadBuffer(queue, bo, CL_TRUE, 0, sampled.size() * 4, sampled.data(), 0, nullptr, nullptr) ==
                CL_SUCCESS;
        const std::vector<cl_int> sampledWant = {0, 0, 7, 0, 7, -7, -7, -7};
        if (sampled != sampledWant)
            std::printf("  samplers in a block: %d %d %d %d %d, expected 0 0 7 0 7\n", sampled[0], sampled[1],
                        sampled[2], sampled[3], sampled[4]);
        check(samplersRan && sampled == sampledWant,
              "device-side enqueue: a block samples through the samplers its launcher declares");
        clReleaseKernel(samplers);
        clReleaseKernel(images);
        clReleaseMemObject(src);
        clReleaseMemObject(dst);
        clReleaseKernel(levels);
        clReleaseKernel(parent);
        clReleaseMemObject(bo);
    }
    clReleaseProgram(program);
    if (deviceQueue) clReleaseCommandQueue(deviceQueue);
    clReleaseCommandQueue(queue);
    clReleaseContext(context);
}

// Depth images (cl_khr_depth_images, which the device lists): a depth value
// read through a sampler and without one, and written back halved, for both
// depth formats; pocl takes no depth images, so the values are worked out:
// a read is the stored value (a 16-bit one over 65535), the written image
// holds half of it.
const char* const kDepthSource = R"(
kernel void depth(read_only image2d_depth_t in, sampler_t s, global float* out, write_only image2d_depth_t w) {
    int i = get_global_id(0);
    int2 c = (int2)(i % 8, i / 8);
    out[2 * i] = read_imagef(in, s, (float2)(c.x + 0.3f, c.y + 0.6f));
    out[2 * i + 1] = read_imagef(in, c);
    write_imagef(w, c, read_imagef(in, c) * 0.5f);
}
)";

void checkDepthImages(cl_device_id device) {
    cl_int error = CL_SUCCESS;
    cl_context context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &error);
    cl_command_queue queue = clCreateCommandQueueWithProperties(context, device, nullptr, &error);
    const char* src = kDepthSource;
    cl_program program = clCreateProgramWithSource(context, 1, &src, nullptr, &error);
    if (clBuildProgram(program, 1, &device, "-cl-std=CL2.0", nullptr, nullptr) != CL_SUCCESS) {
        char log[8192] = {};
        clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, sizeof log - 1, log, nullptr);
        check(false, std::string("depth images: the kernel builds: ") + log);
    }
    constexpr size_t kWidth = 8, kHeight = 4, kTexelCount = kWidth * kHeight;
    for (const cl_channel_type type : {cl_channel_type(CL_FLOAT), cl_channel_type(CL_UNORM_INT16)}) {
        const bool isFloat = type == CL_FLOAT;
        const std::string what = std::string("depth images, ") + (isFloat ? "FLOAT" : "UNORM_INT16");
        const size_t texel = isFloat ? 4 : 2;
        std::vector<uint8_t> bytes(kTexelCount * texel), halved(bytes.size());
        std::vector<float> value(kTexelCount);
        for (size_t i = 0; i < kTexelCount; ++i) {
            if (isFloat) {
                const float v = float(i) * 0.03125f, h = v * 0.5f;
                std::memcpy(&bytes[4 * i], &v, 4);
                std::memcpy(&halved[4 * i], &h, 4);
                value[i] = v;
            } else {
                const uint16_t v = uint16_t(i * 2000), h = uint16_t(i * 1000);
                std::memcpy(&bytes[2 * i], &v, 2);
                std::memcpy(&halved[2 * i], &h, 2);
                value[i] = float(v) / 65535.0f;
            }
        }
        const cl_image_format format{CL_DEPTH, type};
        cl_image_desc desc{};
        desc.image_type = CL_MEM_OBJECT_IMAGE2D;
        desc.image_width = kWidth;
        desc.image_height = kHeight;
        cl_mem in =
            clCreateImage(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, &format, &desc, bytes.data(), &error);
        check(error == CL_SUCCESS, what + ": the image is made");
        if (error != CL_SUCCESS) continue;
        cl_mem written = clCreateImage(context, CL_MEM_WRITE_ONLY, &format, &desc, nullptr, &error);
        const cl_sampler_properties props[] = {CL_SAMPLER_NORMALIZED_COORDS, CL_FALSE, CL_SAMPLER_ADDRESSING_MODE,
                                               CL_ADDRESS_CLAMP_TO_EDGE, 0};
        cl_sampler sampler = clCreateSamplerWithProperties(context, props, &error);
        cl_mem bo = clCreateBuffer(context, CL_MEM_READ_WRITE, kTexelCount * 8, nullptr, &error);
        cl_kernel kernel = clCreateKernel(program, "depth", &error);
        clSetKernelArg(kernel, 0, sizeof in, &in);
        clSetKernelArg(kernel, 1, sizeof sampler, &sampler);
        clSetKernelArg(kernel, 2, sizeof bo, &bo);
        clSetKernelArg(kernel, 3, sizeof written, &written);
        std::vector<float> out(kTexelCount * 2, -1.0f);
        std::vector<uint8_t> back(bytes.size(), 0xCD);
        const size_t global = kTexelCount, origin[3] = {0, 0, 0}, region[3] = {kWidth, kHeight, 1};
        const bool ran =
            clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, nullptr, 0, nullptr, nullptr) == CL_SUCCESS &&
            clEnqueueReadBuffer(queue, bo, CL_TRUE, 0, out.size() * 4, out.data(), 0, nullptr, nullptr) == CL_SUCCESS &&
            clEnqueueReadImage(queue, written, CL_TRUE, origin, region, 0, 0, back.data(), 0, nullptr, nullptr) ==
                CL_SUCCESS;
        check(ran, what + ": runs");
        size_t wrong = 0;
        for (size_t i = 0; i < out.size(); ++i)
            if (std::fabs(out[i] - value[i / 2]) > 1e-6f && wrong++ < 3)
                std::printf("  %s: read %zu = %g, expected %g\n", what.c_str(), i, double(out[i]),
                            double(value[i / 2]));
        check(ran && wrong == 0, what + ": the reads are the stored values");
        check(back == halved, what + ": the written image holds half of each value");
        clReleaseKernel(kernel);
        clReleaseSampler(sampler);
        for (cl_mem m : {in, written, bo}) clReleaseMemObject(m);
    }
    clReleaseProgram(program);
    clReleaseCommandQueue(queue);
    clReleaseContext(context);
}

// Half arithmetic (cl_khr_fp16, which Debian's pocl does not list): each
// result against the host's own IEEE half (_Float16), the rounded forms of
// the conversions and of vstore_half against the halves found by search.
const char kHalfSource[] = R"(#pragma OPENCL EXTENSION cl_khr_fp16 : enable
__kernel void h(__global const half* a, __global const half* b, __global const float* f, half s,
                __global half* o, __global float* of, __global int* oi, __global const half* c) {
    size_t i = get_global_id(0);
    half x = a[i], y = b[i], z = c[i];
    __global half* r = o + i * 21;
    half p = x * y;
    r[0] = p;
    r[1] = x - y;
    r[2] = x / y;
    r[3] = (half)f[i];
    r[4] = convert_half_rtz(f[i]);
    r[5] = convert_half_rtp(f[i]);
    r[6] = convert_half_rtn(f[i]);
    vstore_half_rtz(f[i], i * 21 + 7, o);
    vstore_half_rtp(f[i], i * 21 + 8, o);
    vstore_half_rtn(f[i], i * 21 + 9, o);
    vstore_half(f[i], i * 21 + 10, o);
    r[11] = sqrt(fabs(x));
    r[12] = sin(x);
    r[13] = exp(y);
    r[14] = x < y ? x : s;
    r[15] = convert_half((int)i * 997 - 30000);
    r[16] = as_half((ushort)(as_ushort(x) ^ 0x8000));
    half2 v = (half2)(x, y) * (half2)(s, x);
    r[17] = v.x + v.y;
    r[18] = fma(x, y, z);
    r[19] = fmax(x, y);
    r[20] = x * y + z;
    of[i * 2] = vload_half(i, a);
    of[i * 2 + 1] = (float)y * 2.0f;
    oi[i * 3] = convert_int_sat(x);
    oi[i * 3 + 1] = isnan(x / y);
    oi[i * 3 + 2] = any(isless((half4)(x, y, s, x), (half4)(y)));
}
)";

constexpr size_t kHalfCount = 256, kHalfOutputs = 21;

float fromHalf(uint16_t bits) {
    _Float16 h;
    std::memcpy(&h, &bits, 2);
    return float(h);
}

uint16_t toHalf(float f) {
    const _Float16 h = _Float16(f);
    uint16_t bits;
    std::memcpy(&bits, &h, 2);
    return bits;
}

// The correctly rounded half of a double (the host converts it directly;
// through a float it could round twice).
uint16_t doubleToHalf(double d) {
    const _Float16 h = _Float16(d);
    uint16_t bits;
    std::memcpy(&bits, &h, 2);
    return bits;
}

// The half a rounding toward zero (-1), toward +infinity (1) or toward
// -infinity (2) gives: the halves of the magnitude's two sides, found by
// search among the ordered bits of the positive halves, then signed.
uint16_t directedHalf(float f, int mode) {
    if (std::isnan(f)) return toHalf(f);
    const float m = std::fabs(f);
    uint32_t lo = 0, hi = 0x7C00;  // fromHalf(lo) <= m, the answer in [lo, hi]
    while (lo < hi) {
        const uint32_t mid = (lo + hi + 1) / 2;
        if (fromHalf(uint16_t(mid)) <= m)
            lo = mid;
        else
            hi = mid - 1;
    }
    const uint16_t below = uint16_t(lo), above = fromHalf(below) == m ? below : uint16_t(lo + 1);
    const uint16_t sign = std::signbit(f) ? 0x8000 : 0;
    const bool outward = mode == 1 ? !sign : mode == 2 ? sign != 0 : false;
    return uint16_t(sign | (outward ? above : below));
}

// Units in the last place between two halves (0 for two NaNs and for the two zeros).
uint32_t halfUlps(uint16_t x, uint16_t y) {
    const float fx = fromHalf(x), fy = fromHalf(y);
    if (std::isnan(fx) || std::isnan(fy)) return std::isnan(fx) && std::isnan(fy) ? 0 : 1000;
    if (fx == fy) return 0;
    if ((x ^ y) & 0x8000) return 1000;
    return x > y ? x - y : y - x;
}

void checkHalf(cl_device_id device) {
    char extensions[4096] = {};
    clGetDeviceInfo(device, CL_DEVICE_EXTENSIONS, sizeof extensions - 1, extensions, nullptr);
    check(std::strstr(extensions, "cl_khr_fp16") != nullptr, "half: the device lists cl_khr_fp16");
    cl_int error = CL_SUCCESS;
    cl_context context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &error);
    cl_command_queue queue = clCreateCommandQueueWithProperties(context, device, nullptr, &error);
    const char* src = kHalfSource;
    cl_program program = clCreateProgramWithSource(context, 1, &src, nullptr, &error);
    if (clBuildProgram(program, 1, &device, "", nullptr, nullptr) != CL_SUCCESS) {
        char log[8192] = {};
        clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, sizeof log - 1, log, nullptr);
        check(false, std::string("half: the kernel builds: ") + log);
        clReleaseProgram(program);
        clReleaseCommandQueue(queue);
        clReleaseContext(context);
        return;
    }
    // Halves of every kind: zeros, denormals, the largest, infinities, NaN
    // and a spread of others; floats at and beside the halves' midpoints,
    // past the largest half and among the denormals.
    std::vector<uint16_t> a(kHalfCount), b(kHalfCount), c(kHalfCount);
    std::vector<float> f(kHalfCount);
    const uint16_t special[] = {0x0000, 0x8000, 0x0001, 0x03FF, 0x0400, 0x7BFF, 0xFBFF, 0x7C00,
                                0xFC00, 0x7E00, 0x3C00, 0xBC00, 0x3555, 0x4248, 0x5640, 0x1234};
    for (size_t i = 0; i < kHalfCount; ++i) {
        a[i] = i < 16 ? special[i] : uint16_t((i * 40503u) ^ (i << 9));
        b[i] = i >= 16 && i < 32 ? special[i - 16] : uint16_t((i * 2654435761u) >> 11);
        const uint16_t base = uint16_t((i * 7919u) & 0x7BFF);
        const float lo = fromHalf(base), hi = fromHalf(uint16_t(base + 1)), mid = (lo + hi) / 2;
        const float choices[] = {mid, std::nextafter(mid, 0.0f), std::nextafter(mid, 1e9f), lo, lo * 1.0001f + 1e-9f};
        f[i] = choices[i % 5] * ((i / 5) % 2 ? -1.0f : 1.0f);
        if (i % 37 == 3) f[i] = 65519.0f + float(i);       // past the largest half
        if (i % 41 == 4) f[i] = 3e-8f * float(i % 7 + 1);  // toward the smallest denormal
        c[i] = uint16_t((i * 48271u) >> 3);
    }
    // Multiply-adds whose float sum, rounded to nearest, lands on a half's
    // tie that the exact sum lies beside.
    const uint16_t ties[4][3] = {
        {0x065E, 0x3D57, 0x24AD}, {0x2FF8, 0x2105, 0xB913}, {0x09C7, 0x358A, 0x3198}, {0x6BBE, 0x4600, 0x0B6B}};
    for (size_t k = 0; k < 4; ++k) a[40 + k] = ties[k][0], b[40 + k] = ties[k][1], c[40 + k] = ties[k][2];
    cl_mem ba = clCreateBuffer(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, 2 * kHalfCount, a.data(), &error);
    cl_mem bb = clCreateBuffer(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, 2 * kHalfCount, b.data(), &error);
    cl_mem bf = clCreateBuffer(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, 4 * kHalfCount, f.data(), &error);
    cl_mem bo = clCreateBuffer(context, CL_MEM_READ_WRITE, 2 * kHalfCount * kHalfOutputs, nullptr, &error);
    cl_mem bof = clCreateBuffer(context, CL_MEM_READ_WRITE, 8 * kHalfCount, nullptr, &error);
    cl_mem boi = clCreateBuffer(context, CL_MEM_READ_WRITE, 12 * kHalfCount, nullptr, &error);
    cl_mem bc = clCreateBuffer(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, 2 * kHalfCount, c.data(), &error);
    const uint16_t s = 0x3E00;  // 1.5
    cl_kernel kernel = clCreateKernel(program, "h", &error);
    clSetKernelArg(kernel, 0, sizeof ba, &ba);
    clSetKernelArg(kernel, 1, sizeof bb, &bb);
    clSetKernelArg(kernel, 2, sizeof bf, &bf);
    clSetKernelArg(kernel, 3, sizeof s, &s);
    clSetKernelArg(kernel, 4, sizeof bo, &bo);
    clSetKernelArg(kernel, 5, sizeof bof, &bof);
    clSetKernelArg(kernel, 6, sizeof boi, &boi);
    clSetKernelArg(kernel, 7, sizeof bc, &bc);
    std::vector<uint16_t> o(kHalfCount * kHalfOutputs, 0xDEAD);
    std::vector<float> of(kHalfCount * 2);
    std::vector<int32_t> oi(kHalfCount * 3);
    const size_t global = kHalfCount;
    const bool ran =
        clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, nullptr, 0, nullptr, nullptr) == CL_SUCCESS &&
        clEnqueueReadBuffer(queue, bo, CL_TRUE, 0, o.size() * 2, o.data(), 0, nullptr, nullptr) == CL_SUCCESS &&
        clEnqueueReadBuffer(queue, bof, CL_TRUE, 0, of.size() * 4, of.data(), 0, nullptr, nullptr) == CL_SUCCESS &&
        clEnqueueReadBuffer(queue, boi, CL_TRUE, 0, oi.size() * 4, oi.data(), 0, nullptr, nullptr) == CL_SUCCESS;
    check(ran, "half: the kernel runs");
    static const char* const names[kHalfOutputs] = {"x * y",
                                                    "x - y",
                                                    "x / y",
                                                    "(half)f",
                                                    "convert_half_rtz",
                                                    "convert_half_rtp",
                                                    "convert_half_rtn",
                                                    "vstore_half_rtz",
                                                    "vstore_half_rtp",
                                                    "vstore_half_rtn",
                                                    "vstore_half",
                                                    "sqrt",
                                                    "sin",
                                                    "exp",
                                                    "a compare and select",
                                                    "convert_half(int)",
                                                    "as_half",
                                                    "half2 arithmetic",
                                                    "fma",
                                                    "fmax",
                                                    "x * y + z (contracted)"};
    // Units in the last place each may be off: the correctly rounded ones
    // none; division (a reciprocal, then a product) and the functions one.
    static const uint32_t tolerance[kHalfOutputs] = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    size_t wrong[kHalfOutputs] = {};
    size_t wrongOther = 0;
    for (size_t i = 0; ran && i < kHalfCount; ++i) {
        const float x = fromHalf(a[i]), y = fromHalf(b[i]), z = fromHalf(c[i]), h = fromHalf(s);
        const uint16_t want[kHalfOutputs] = {toHalf(x * y),
                                             toHalf(x - y),
                                             toHalf(x / y),
                                             toHalf(f[i]),
                                             directedHalf(f[i], -1),
                                             directedHalf(f[i], 1),
                                             directedHalf(f[i], 2),
                                             directedHalf(f[i], -1),
                                             directedHalf(f[i], 1),
                                             directedHalf(f[i], 2),
                                             toHalf(f[i]),
                                             toHalf(std::sqrt(std::fabs(x))),
                                             toHalf(std::sin(x)),
                                             toHalf(std::exp(y)),
                                             x < y ? a[i] : s,
                                             toHalf(float(int(i) * 997 - 30000)),
                                             uint16_t(a[i] ^ 0x8000),
                                             toHalf(fromHalf(toHalf(x * h)) + fromHalf(toHalf(y * x))),
                                             doubleToHalf(std::fma(double(x), double(y), double(z))),
                                             toHalf(std::fmax(x, y)),
                                             toHalf(fromHalf(toHalf(x * y)) + z)};
        for (size_t k = 0; k < kHalfOutputs; ++k) {
            const uint16_t got = o[i * kHalfOutputs + k];
            if (halfUlps(got, want[k]) <= tolerance[k]) continue;
            if (wrong[k]++ < 2)
                std::printf("  half %s, item %zu (x 0x%04X, y 0x%04X, f %a): 0x%04X, expected 0x%04X\n", names[k], i,
                            a[i], b[i], double(f[i]), got, want[k]);
        }
        const float wantF[2] = {x, y * 2.0f};
        for (size_t k = 0; k < 2; ++k)
            if (!(of[i * 2 + k] == wantF[k] || (std::isnan(of[i * 2 + k]) && std::isnan(wantF[k]))) && wrongOther++ < 3)
                std::printf("  half to float %zu, item %zu: %a, expected %a\n", k, i, double(of[i * 2 + k]),
                            double(wantF[k]));
        const int32_t wantI[3] = {std::isnan(x)         ? 0
                                  : x >= 2147483648.0f  ? INT32_MAX
                                  : x <= -2147483648.0f ? INT32_MIN
                                                        : int32_t(x),
                                  std::isnan(x / y) ? 1 : 0, (x < y || y < y || h < y || x < y) ? 1 : 0};
        for (size_t k = 0; k < 3; ++k)
            if (oi[i * 3 + k] != wantI[k] && wrongOther++ < 3)
                std::printf("  half integer answer %zu, item %zu: %d, expected %d\n", k, i, oi[i * 3 + k], wantI[k]);
    }
    for (size_t k = 0; k < kHalfOutputs; ++k) check(ran && wrong[k] == 0, std::string("half: ") + names[k]);
    check(ran && wrongOther == 0, "half: the floats and integers made of halves");
    clReleaseKernel(kernel);
    for (cl_mem m : {ba, bb, bf, bo, bof, boi, bc}) clReleaseMemObject(m);
    clReleaseProgram(program);
    clReleaseCommandQueue(queue);
    clReleaseContext(context);
}

// read_imageh and write_imageh on a float image: the read's lanes rounded
// to half, the written halves stored as floats.
const char kHalfImageSource[] = R"(#pragma OPENCL EXTENSION cl_khr_fp16 : enable
__kernel void h(read_only image2d_t src, write_only image2d_t dst, sampler_t s, __global half* o) {
    int2 c = (int2)(get_global_id(0), get_global_id(1));
    half4 v = read_imageh(src, s, c);
    vstore4(v, c.y * 4 + c.x, o);
    write_imageh(dst, c, v * (half)2.0f);
}
)";

void checkHalfImages(cl_device_id device) {
    cl_int error = CL_SUCCESS;
    cl_context context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &error);
    cl_command_queue queue = clCreateCommandQueueWithProperties(context, device, nullptr, &error);
    const char* src = kHalfImageSource;
    cl_program program = clCreateProgramWithSource(context, 1, &src, nullptr, &error);
    const bool built = clBuildProgram(program, 1, &device, "", nullptr, nullptr) == CL_SUCCESS;
    check(built, "half images: the kernel builds");
    constexpr size_t kSide = 4, kTexels = kSide * kSide;
    std::vector<float> texels(kTexels * 4);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = float(i) * 0.1f + 0.01f;
    const cl_image_format format{CL_RGBA, CL_FLOAT};
    cl_image_desc desc{};
    desc.image_type = CL_MEM_OBJECT_IMAGE2D;
    desc.image_width = desc.image_height = kSide;
    cl_mem in = clCreateImage(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, &format, &desc, texels.data(), &error);
    cl_mem out = clCreateImage(context, CL_MEM_WRITE_ONLY, &format, &desc, nullptr, &error);
    const cl_sampler_properties props[] = {CL_SAMPLER_NORMALIZED_COORDS, CL_FALSE, 0};
    cl_sampler sampler = clCreateSamplerWithProperties(context, props, &error);
    cl_mem bo = clCreateBuffer(context, CL_MEM_READ_WRITE, kTexels * 8, nullptr, &error);
    std::vector<uint16_t> read(kTexels * 4, 0xDEAD);
    std::vector<float> written(kTexels * 4, -1.0f);
    bool ran = false;
    if (built) {
        cl_kernel kernel = clCreateKernel(program, "h", &error);
        clSetKernelArg(kernel, 0, sizeof in, &in);
        clSetKernelArg(kernel, 1, sizeof out, &out);
        clSetKernelArg(kernel, 2, sizeof sampler, &sampler);
        clSetKernelArg(kernel, 3, sizeof bo, &bo);
        const size_t global[2] = {kSide, kSide}, origin[3] = {0, 0, 0}, region[3] = {kSide, kSide, 1};
        ran = clEnqueueNDRangeKernel(queue, kernel, 2, nullptr, global, nullptr, 0, nullptr, nullptr) == CL_SUCCESS &&
              clEnqueueReadBuffer(queue, bo, CL_TRUE, 0, read.size() * 2, read.data(), 0, nullptr, nullptr) ==
                  CL_SUCCESS &&
              clEnqueueReadImage(queue, out, CL_TRUE, origin, region, 0, 0, written.data(), 0, nullptr, nullptr) ==
                  CL_SUCCESS;
        clReleaseKernel(kernel);
    }
    check(!built || ran, "half images: the kernel runs");
    size_t wrong = 0;
    for (size_t i = 0; ran && i < texels.size(); ++i) {
        const uint16_t want = toHalf(texels[i]);
        const float twice = fromHalf(toHalf(fromHalf(want) * 2.0f));
        if ((read[i] != want || written[i] != twice) && wrong++ < 3)
            std::printf("  half images, lane %zu: read 0x%04X (expected 0x%04X), wrote %a (expected %a)\n", i, read[i],
                        want, double(written[i]), double(twice));
    }
    check(ran && wrong == 0, "half images: read_imageh rounds to half, write_imageh stores the halves");
    clReleaseSampler(sampler);
    for (cl_mem m : {in, out, bo}) clReleaseMemObject(m);
    clReleaseProgram(program);
    clReleaseCommandQueue(queue);
    clReleaseContext(context);
}

// A user event set to an error keeps back every launch waiting on it, on a
// launch waiting on it, or on a marker waiting on it; CL_COMPLETE lets them
// run; a launch waiting on nothing or on another user event runs either way
// (one of them writes a vector through its captured pointer to vectors).
const char kUserEventSource[] = R"(
__kernel void statuses(__global int* out, int status, __global int4* quad) {
    queue_t q = get_default_queue();
    clk_event_t user = create_user_event(), other = create_user_event();
    clk_event_t a, m;
    out[0] = enqueue_kernel(q, CLK_ENQUEUE_FLAGS_NO_WAIT, ndrange_1D(1), 1, &user, &a, ^{ out[4] = 1; });
    out[1] = enqueue_kernel(q, CLK_ENQUEUE_FLAGS_NO_WAIT, ndrange_1D(1), 1, &a, NULL, ^{ out[5] = 2; });
    out[2] = enqueue_marker(q, 1, &user, &m);
    out[3] = enqueue_kernel(q, CLK_ENQUEUE_FLAGS_NO_WAIT, ndrange_1D(1), 1, &m, NULL, ^{ out[6] = 3; });
    enqueue_kernel(q, CLK_ENQUEUE_FLAGS_NO_WAIT, ndrange_1D(1), ^{
        out[7] = 4;
        quad[0] = (int4)(6, 7, 8, 9);
    });
    enqueue_kernel(q, CLK_ENQUEUE_FLAGS_NO_WAIT, ndrange_1D(1), 1, &other, NULL, ^{ out[8] = 5; });
    set_user_event_status(other, CL_COMPLETE);
    set_user_event_status(user, status);
    out[9] = is_valid_event(user) && is_valid_event(m);
    release_event(user);
    release_event(other);
    release_event(a);
    release_event(m);
}
)";

void checkUserEventErrors(cl_device_id device) {
    cl_int error = CL_SUCCESS;
    cl_context context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &error);
    cl_command_queue queue = clCreateCommandQueueWithProperties(context, device, nullptr, &error);
    const cl_queue_properties onDevice[] = {
        CL_QUEUE_PROPERTIES, CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE | CL_QUEUE_ON_DEVICE | CL_QUEUE_ON_DEVICE_DEFAULT,
        0};
    cl_command_queue deviceQueue = clCreateCommandQueueWithProperties(context, device, onDevice, &error);
    const char* src = kUserEventSource;
    cl_program program = clCreateProgramWithSource(context, 1, &src, nullptr, &error);
    if (clBuildProgram(program, 1, &device, "-cl-std=CL2.0", nullptr, nullptr) != CL_SUCCESS) {
        char log[8192] = {};
        clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, sizeof log - 1, log, nullptr);
        check(false, std::string("user events: the kernel builds: ") + log);
    } else {
        cl_kernel kernel = clCreateKernel(program, "statuses", &error);
        for (const cl_int status : {cl_int(CL_COMPLETE), cl_int(-1)}) {
            const std::string what = std::string("user events, status ") + std::to_string(status);
            std::vector<cl_int> out(10, -7);
            cl_mem bo =
                clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, out.size() * 4, out.data(), &error);
            std::vector<cl_int> quad(4, -7);
            cl_mem bq =
                clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, quad.size() * 4, quad.data(), &error);
            clSetKernelArg(kernel, 0, sizeof bo, &bo);
            clSetKernelArg(kernel, 1, sizeof status, &status);
            clSetKernelArg(kernel, 2, sizeof bq, &bq);
            const size_t one = 1;
            const bool ran =
                clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &one, &one, 0, nullptr, nullptr) == CL_SUCCESS &&
                clEnqueueReadBuffer(queue, bo, CL_TRUE, 0, out.size() * 4, out.data(), 0, nullptr, nullptr) ==
                    CL_SUCCESS &&
                clEnqueueReadBuffer(queue, bq, CL_TRUE, 0, quad.size() * 4, quad.data(), 0, nullptr, nullptr) ==
                    CL_SUCCESS;
            check(ran, what + ": runs");
            check(quad == std::vector<cl_int>({6, 7, 8, 9}), what + ": a block writes a vector through its capture");
            const bool failed = status < 0;
            const cl_int want[10] = {0, 0, 0, 0, failed ? -7 : 1, failed ? -7 : 2, failed ? -7 : 3, 4, 5, 1};
            size_t wrong = 0;
            for (size_t i = 0; i < out.size(); ++i)
                if (out[i] != want[i] && wrong++ < 3)
                    std::printf("  %s: word %zu = %d, expected %d\n", what.c_str(), i, out[i], want[i]);
            check(ran && wrong == 0, what + ": the launches an error reaches are kept back, the others run");
            clReleaseMemObject(bo);
            clReleaseMemObject(bq);
        }
        clReleaseKernel(kernel);
    }
    clReleaseProgram(program);
    if (deviceQueue) clReleaseCommandQueue(deviceQueue);
    clReleaseCommandQueue(queue);
    clReleaseContext(context);
}

// Profiling of device-side launches: the parent captures the execution
// times of two launches (a loop over 64 work-items and one work-item) and
// tries a user event, which is no launch: its place stays as it was. Each
// capture gives the launch's time and its time with its children's (it has
// none), so the two agree; a GPU time of the loop is more than nothing and
// far less than a second.
const char* const kProfilingSource = R"(
kernel void timed(global ulong* times, global int* out) {
    if (get_global_id(0) != 0) return;
    queue_t q = get_default_queue();
    clk_event_t loop, single;
    out[0] = enqueue_kernel(q, CLK_ENQUEUE_FLAGS_NO_WAIT, ndrange_1D(64), 0, NULL, &loop, ^{
        int s = 0;
        for (int i = 0; i < 200; ++i) s += i * (int)get_global_id(0);
        out[8 + get_global_id(0)] = s;
    });
    out[1] = enqueue_kernel(q, CLK_ENQUEUE_FLAGS_NO_WAIT, ndrange_1D(1), 0, NULL, &single, ^{ out[2] = 5; });
    capture_event_profiling_info(loop, CLK_PROFILING_COMMAND_EXEC_TIME, &times[0]);
    capture_event_profiling_info(single, CLK_PROFILING_COMMAND_EXEC_TIME, (global void*)&times[2]);
    clk_event_t user = create_user_event();
    capture_event_profiling_info(user, CLK_PROFILING_COMMAND_EXEC_TIME, &times[4]);
    set_user_event_status(user, CL_COMPLETE);
    release_event(user);
    release_event(loop);
    release_event(single);
}
)";

void checkProfilingCapture(cl_device_id device) {
    cl_int error = CL_SUCCESS;
    cl_context context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &error);
    cl_command_queue queue = clCreateCommandQueueWithProperties(context, device, nullptr, &error);
    const cl_queue_properties onDevice[] = {CL_QUEUE_PROPERTIES,
                                            CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE | CL_QUEUE_ON_DEVICE |
                                                CL_QUEUE_ON_DEVICE_DEFAULT | CL_QUEUE_PROFILING_ENABLE,
                                            0};
    cl_command_queue deviceQueue = clCreateCommandQueueWithProperties(context, device, onDevice, &error);
    const char* src = kProfilingSource;
    cl_program program = clCreateProgramWithSource(context, 1, &src, nullptr, &error);
    if (clBuildProgram(program, 1, &device, "-cl-std=CL2.0", nullptr, nullptr) != CL_SUCCESS) {
        char log[8192] = {};
        clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, sizeof log - 1, log, nullptr);
        check(false, std::string("profiling captures: the kernel builds: ") + log);
    } else {
        constexpr cl_ulong kUnset = 0x5555555555555555ull;
        std::vector<cl_ulong> times(6, kUnset);
        std::vector<cl_int> out(72, -7);
        cl_mem bt =
            clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, times.size() * 8, times.data(), &error);
        cl_mem bo =
            clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, out.size() * 4, out.data(), &error);
        cl_kernel kernel = clCreateKernel(program, "timed", &error);
        clSetKernelArg(kernel, 0, sizeof bt, &bt);
        clSetKernelArg(kernel, 1, sizeof bo, &bo);
        const size_t one = 1;
        const bool ran =
            clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &one, &one, 0, nullptr, nullptr) == CL_SUCCESS &&
            clEnqueueReadBuffer(queue, bt, CL_TRUE, 0, times.size() * 8, times.data(), 0, nullptr, nullptr) ==
                CL_SUCCESS &&
            clEnqueueReadBuffer(queue, bo, CL_TRUE, 0, out.size() * 4, out.data(), 0, nullptr, nullptr) == CL_SUCCESS;
        check(ran, "profiling captures: the parent and its launches run");
        bool launches = out[0] == 0 && out[1] == 0 && out[2] == 5;
        for (int i = 0; i < 64; ++i) launches = launches && out[size_t(8 + i)] == 19900 * i;
        check(launches, "profiling captures: the launches whose times are captured ran");
        std::printf("  profiling captures: %llu and %llu ns\n", (unsigned long long)times[0],
                    (unsigned long long)times[2]);
        for (size_t i = 0; i < 4; i += 2)
            check(times[i] == times[i + 1] && times[i] != kUnset && times[i] < 1000000000ull,
                  "profiling captures: launch " + std::to_string(i / 2) + " has one time, below a second");
        check(times[0] > 0, "profiling captures: the loop took GPU time");
        check(times[4] == kUnset && times[5] == kUnset, "profiling captures: a user event is no launch to time");
        clReleaseKernel(kernel);
        clReleaseMemObject(bt);
        clReleaseMemObject(bo);
    }
    clReleaseProgram(program);
    if (deviceQueue) clReleaseCommandQueue(deviceQueue);
    clReleaseCommandQueue(queue);
    clReleaseContext(context);
}

}  // namespace

int main(int argc, char** argv) {
    cl_uint count = 0;
    clGetPlatformIDs(0, nullptr, &count);
    std::vector<cl_platform_id> platforms(count);
    if (count) clGetPlatformIDs(count, platforms.data(), nullptr);
    cl_device_id ours = nullptr, peer = nullptr;
    for (cl_platform_id p : platforms) {
        char name[256] = {};
        clGetPlatformInfo(p, CL_PLATFORM_NAME, sizeof name, name, nullptr);
        cl_device_id d = nullptr;
        if (clGetDeviceIDs(p, CL_DEVICE_TYPE_ALL, 1, &d, nullptr) != CL_SUCCESS) continue;
        if (std::strstr(name, "tovi"))
            ours = d;
        else if (std::strstr(name, "Portable Computing Language"))
            peer = d;
    }
    // "printf tovi" or "printf pocl": only the printf kernel on that device;
    // "printf-block tovi": the parent and block that print; "printf-full
    // tovi": one work-item's records past its share of the buffer.
    if (argc == 3 && (std::strcmp(argv[1], "printf") == 0 || std::strcmp(argv[1], "printf-block") == 0 ||
                      std::strcmp(argv[1], "printf-full") == 0)) {
        cl_device_id d = std::strcmp(argv[2], "pocl") == 0 ? peer : ours;
        if (!d) {
            std::fprintf(stderr, "no device for %s\n", argv[2]);
            return 1;
        }
        return printfRun(d, std::strcmp(argv[1], "printf-block") == 0, std::strcmp(argv[1], "printf-full") == 0);
    }
    check(ours != nullptr, "the loader lists this driver");
    if (!ours) return 1;
    if (!peer) std::printf("pocl is not listed: the outputs are not compared\n");
    for (const Case& c : kCases) {
        std::vector<uint32_t> got, want;
        std::string log, peerLog;
        const bool built = run(ours, c, got, log);
        check(built, std::string(c.name) + ": builds and runs");
        if (!built) std::printf("  log: %s\n", log.c_str());
        if (!built || !peer) continue;
        if (!run(peer, c, want, peerLog)) {
            std::printf("  %s: pocl did not run it: %s\n", c.name, peerLog.c_str());
            continue;
        }
        size_t wrong = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            const bool same = c.kind == Kind::Float ? close(got[i], want[i], c.ulps) : got[i] == want[i];
            if (!same && wrong++ < 3)
                std::printf("  %s: word %zu of out = 0x%08X, pocl 0x%08X\n", c.name, i, got[i], want[i]);
        }
        check(wrong == 0, std::string(c.name) + ": the outputs agree with pocl's");
    }
    const struct {
        const Case& c;
        std::vector<uint32_t> (*expected)();
    } worked[] = {{kGroupFunctions, groupFunctionsExpected},
                  {kWideGroupFunctions, wideGroupFunctionsExpected},
                  {kSubGroupFunctions, subGroupFunctionsExpected}};
    for (const auto& w : worked) {
        std::vector<uint32_t> got;
        std::string log;
        const bool built = run(ours, w.c, got, log);
        check(built, std::string(w.c.name) + ": builds and runs");
        if (!built) std::printf("  log: %s\n", log.c_str());
        const std::vector<uint32_t> want = w.expected();
        size_t wrong = 0;
        for (size_t i = 0; built && i < got.size(); ++i)
            if (got[i] != want[i] && wrong++ < 3)
                std::printf("  %s: word %zu of out = 0x%08X, expected 0x%08X\n", w.c.name, i, got[i], want[i]);
        check(built && wrong == 0, std::string(w.c.name) + ": the outputs are the expected ones");
    }
    checkPipes(ours);
    checkDeviceEnqueue(ours);
    checkUserEventErrors(ours);
    checkProfilingCapture(ours);
    checkDepthImages(ours);
    checkHalf(ours);
    checkHalfImages(ours);
    if (peer) {
        compareImages(ours, peer);
        compareImageKinds(ours, peer);
    }
    std::printf("%s\n", g_failed ? "some checks failed" : "every check passed");
    return g_failed ? 1 : 0;
}
