#!/bin/sh
# Makes the front end's built-in library from Debian's libclc: its SPIR-V
# library for 64-bit SPIR turned back into LLVM IR, with clang's spir64 data
# layout (the same target, written out in full by the translator) and without
# the noinline marks the SPIR-V form carries, so that every built-in can be
# inlined into the kernels that call it. The scalar float fma is the
# device's own instruction: the library's software form is taken out.
# Usage: make_builtins.sh <libclc .spv> <output .bc> <scratch folder>
set -eu
spv=$1 out=$2 tmp=$3
mkdir -p "$tmp"
/usr/bin/llvm-spirv-14 -r "$spv" -o "$tmp/clc.bc"
/usr/bin/llvm-dis-14 "$tmp/clc.bc" -o "$tmp/clc.ll"
sed -e 's/^target datalayout = .*/target datalayout = "e-i64:64-v16:16-v24:32-v32:32-v48:64-v96:128-v192:256-v256:256-v512:512-v1024:1024"/' \
    -e '/^attributes #/ s/ noinline//' "$tmp/clc.ll" > "$tmp/clc-inline.ll"
/usr/bin/llvm-as-14 "$tmp/clc-inline.ll" -o "$tmp/clc-inline.bc"
/usr/bin/llvm-extract-14 --delete --func=_Z3fmafff "$tmp/clc-inline.bc" -o "$out"
