#!/bin/sh
# Makes the front end's built-in library from Debian's libclc: its SPIR-V
# library for 64-bit SPIR turned back into LLVM IR, with clang's spir64 data
# layout (the same target, written out in full by the translator) and without
# the noinline marks the SPIR-V form carries, so that every built-in can be
# inlined into the kernels that call it. The EU keeps float denormals, so the
# library's functions are told so (its SPIR-V form says they are flushed, and
# ldexp and the like then answer zeros for them). The scalar float fma is the
# device's own instruction: the library's software form is taken out, and so
# are its float ldexp, fmod, remainder and remquo and its 64-bit mad_sat; its
# float tgamma, lgamma, lgamma_r and erfc are renamed __oclc_clc_*, for the
# forms of device_builtins.cl to call (which says what is wrong with libclc's).
# The half built-ins of cl_khr_fp16, of which libclc has only a few, come from
# half_builtins.cl (its own forms replace those few, so that every half
# function rounds the same way). The float and integer built-ins the SPIR-V
# library leaves to its consumer come from device_builtins.cl.
# Usage: make_builtins.sh <libclc .spv> <output .bc> <scratch folder> <half_builtins.cl> <device_builtins.cl>
set -eu
spv=$1 out=$2 tmp=$3 halfsrc=$4 devicesrc=$5
mkdir -p "$tmp"
/usr/bin/llvm-spirv-14 -r "$spv" -o "$tmp/clc.bc"
/usr/bin/llvm-dis-14 "$tmp/clc.bc" -o "$tmp/clc.ll"
sed -e 's/^target datalayout = .*/target datalayout = "e-i64:64-v16:16-v24:32-v32:32-v48:64-v96:128-v192:256-v256:256-v512:512-v1024:1024"/' \
    -e '/^attributes #/ s/ noinline//' \
    -e '/^define .*@__clc_fp32_subnormals_supported()/,/^}/ s/ret i1 false/ret i1 true/' \
    -e 's/@_Z6tgammaf(/@__oclc_clc_tgamma(/g' -e 's/@_Z6lgammaf(/@__oclc_clc_lgamma(/g' \
    -e 's/@_Z4erfcf(/@__oclc_clc_erfc(/g' \
    -e 's/@_Z8lgamma_rfPi(/@__oclc_clc_lgamma_r_private(/g' \
    -e 's/@_Z8lgamma_rfPU3AS1i(/@__oclc_clc_lgamma_r_global(/g' \
    -e 's/@_Z8lgamma_rfPU3AS3i(/@__oclc_clc_lgamma_r_local(/g' \
    "$tmp/clc.ll" > "$tmp/clc-inline.ll"
/usr/bin/llvm-as-14 "$tmp/clc-inline.ll" -o "$tmp/clc-inline.bc"
/usr/bin/llvm-extract-14 --delete --func=_Z3fmafff \
    --rfunc='^_Z[0-9]+(mix|length|dot|distance|fract|modf|ldexp)(Dh|Dv[0-9]+_Dh).*' --rfunc='^_Z5ldexp(f|Dv[0-9]+_f).*' \
    --rfunc='^_Z7mad_sat(l|m|Dv[0-9]+_[lm]).*' --rfunc='^_Z(4fmod|9remainder|6remquo)(f|Dv[0-9]+_f).*' \
    --rfunc='^_Z6[tl]gammaDv[0-9]+_f.*' --rfunc='^_Z4erfcDv[0-9]+_f.*' \
    "$tmp/clc-inline.bc" -o "$tmp/clc-nohalf.bc"
# The whole default header (not clang's table of built-ins, whose names a
# definition of the same name would hide), so that the half forms can call
# the float ones; no optimisation, and none of -O0's noinline marks.
resource=$(/usr/bin/clang-14 -print-resource-dir)
for part in half:"$halfsrc" device:"$devicesrc"; do
  /usr/bin/clang-14 -x cl -cl-std=CL2.0 -target spir64 -Xclang -cl-ext=-cl_khr_fp64,+cl_khr_fp16 -cl-no-stdinc \
      -include "$resource/include/opencl-c.h" -O1 -Xclang -disable-llvm-passes -emit-llvm -c "${part#*:}" \
      -o "$tmp/${part%%:*}.bc"
done
/usr/bin/llvm-link-14 "$tmp/clc-nohalf.bc" "$tmp/half.bc" "$tmp/device.bc" -o "$out"
