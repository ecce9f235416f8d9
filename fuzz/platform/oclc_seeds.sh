#!/usr/bin/env bash
# Remakes the seeds of oclc_kernel_text from the front end's test programs:
# a kind byte, an option text, a NUL, then clang 14's textual IR.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=fuzz/corpus/oclc_kernel_text
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seed() {  # name kind options source
  printf '%s' "$4" >"$work/k.cl"
  clang-14 -x cl -cl-std=CL2.0 -target spir64 -cl-kernel-arg-info -emit-llvm -S -w -o "$work/k.ll" "$work/k.cl"
  { printf "\\x$(printf %02x "$2")%s\\0" "$3"; cat "$work/k.ll"; } >"$out/$1"
}
seed vector_add 0 "-D WIDTH=4 -cl-mad-enable -funsafe-enable-buffer-sample-opt -max-crf-number=16" \
  '__kernel void vadd(__global const float* a, __global const float* b, __global float* c, int n) {
    int i = get_global_id(0); if (i < n) c[i] = a[i] + b[i]; }'
seed kinds 1 "-cl-std=CL2.0 -I inc" \
  '__kernel __attribute__((reqd_work_group_size(16, 1, 1)))
void first(__local float4* scratch, read_only image2d_t img, sampler_t smp, __constant int* table,
           write_only image2d_t dst, float3 v, pipe int p) {
    __local int shared[33]; shared[get_local_id(0)] = table[0]; barrier(CLK_LOCAL_MEM_FENCE);
    write_imagef(dst, (int2)(0, 0), read_imagef(img, smp, (int2)(shared[1], 0)) + scratch[0].x + v.x); }
typedef struct { int a; float b[3]; struct { char c; double d; } in; } S;
__kernel __attribute__((work_group_size_hint(8, 2, 1))) void second(__global uint* out, S s) { out[0] = s.a; }'
seed link 2 "-create-library -cl-fast-relaxed-math" '__kernel void plain(__global int* q, int v) { q[0] = v; }'
seed samplers 0 "" \
  '__constant sampler_t s1 = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP | CLK_FILTER_NEAREST;
__kernel void ks(read_only image2d_t img, __global float4* out) {
  const sampler_t s2 = CLK_NORMALIZED_COORDS_TRUE | CLK_ADDRESS_REPEAT | CLK_FILTER_LINEAR;
  out[0] = read_imagef(img, s1, (int2)(0, 0)) + read_imagef(img, s2, (float2)(0, 0)); }'
seed globals 0 "" \
  '__global char c = -3;
__global int target[4] = {1, 2, 3, 4};
__global float f[2] = {1.5f, -0.25f};
__global int* __global p = &target[2];
__global uint zeros[2];
__kernel void kg(__global int* out) { out[0] = *p + c + (int)f[1] + zeros[1]; }'
seed wide_private 0 "" \
  '#pragma OPENCL EXTENSION cl_khr_int64_base_atomics : enable
__kernel void kw(__global long* out, __global const ulong* in, __local long* l, long v) {
  size_t i = get_global_id(0); long t[4]; for (int k = 0; k < 4; ++k) t[k] = (long)in[(i + k) % 8] * v;
  out[i] = t[in[i] & 3] / (v | 1) + (long)(in[i] >> 33) + (long)(float)in[i]; atom_add(&out[0], v); atom_xor(l, v); }'
seed vector_lanes 0 "" \
  '__kernel void kv(__global int4* out, __global const float4* in, float2 f, int n) {
  size_t i = get_global_id(0); int4 v = convert_int4_rte(in[i]); v[n & 3] = 5; int4 w = v.wzyx;
  char4 c = as_char4(w.x); out[i] = select(v, w, v > w) + (int4)(c.y, any(v < 0), (int)f.y, as_int(c.wzyx)); }'
seed pipes 0 "-cl-std=CL2.0" \
  '__kernel void kp(__global const int* in, write_only pipe int p, read_only pipe int4 q, __global int4* out) {
  size_t i = get_global_id(0); write_pipe(p, &in[i]);
  reserve_id_t r = work_group_reserve_read_pipe(q, 2);
  if (is_valid_reserve_id(r)) read_pipe(q, r, get_local_id(0) & 1, &out[i]);
  work_group_commit_read_pipe(q, r); out[0].x = get_pipe_num_packets(q) + get_pipe_max_packets(p); }'
seed enqueue 0 "-cl-std=CL2.0" \
  '__kernel void ke(__global int* out, int k) {
  size_t g[2] = {4, 4}; clk_event_t e;
  enqueue_kernel(get_default_queue(), CLK_ENQUEUE_FLAGS_NO_WAIT, ndrange_1D(64, 16), 0, NULL, &e,
                 ^{ out[get_global_id(0)] = k; });
  enqueue_kernel(get_default_queue(), CLK_ENQUEUE_FLAGS_WAIT_KERNEL, ndrange_2D(g), 1, &e, NULL,
                 ^(local void* l) { ((local int*)l)[0] = k; out[70] = ((local int*)l)[0]; }, 16u);
  release_event(e); out[80] = get_kernel_work_group_size(^{ out[1] = 1; }); }'
seed enqueue_images 0 "-cl-std=CL2.0" \
  'kernel void ki(read_only image2d_t src, write_only image2d_t dst, global int* out) {
  if (get_global_id(0) == 0) printf("%d\n", 1);
  enqueue_kernel(get_default_queue(), CLK_ENQUEUE_FLAGS_WAIT_KERNEL, ndrange_1D(8), ^{
    int2 c = (int2)(get_global_id(0) % 4, get_global_id(0) / 4);
    float4 w = read_imagef(src, CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP | CLK_FILTER_NEAREST, (float2)(0.5f, 0.5f));
    write_imagef(dst, c, read_imagef(src, c) + w);
    printf("%d %d\n", c.x, get_image_width(src));
    out[c.x] = get_image_height(dst); }); }'
seed printf_vectors 0 "" \
  '__kernel void kv(__global const float4* a, __global const uchar4* u) {
    int i = get_global_id(0);
    printf("%d|%v4hlf|%5.1v2hlf|%v4hhu|%v3hx|%v2ld\\n", i, a[i], a[i].lo, u[i], (short3)(i, 2, 3), (long2)(i, 5));
    printf("%v4hd", (short4)(1)); }'
