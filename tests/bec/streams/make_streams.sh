#!/usr/bin/env bash
# Remakes the token streams of this folder with the d3dcompiler of Debian's
# wine (packages wine64 and wine64-tools): model 1-3 assembly through
# D3DAssemble, model 4 HLSL through D3DCompile (the SHDR chunk is kept).
# The tests use the checked-in .bin files; nothing here runs in CI.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap '/usr/lib/wine/wineserver64 -k 2>/dev/null || true; sleep 1; rm -rf "$work"' EXIT
# winegcc and the loader live in wine's own folder; the program is run as the
# built library, since the wrapper script it also writes calls a "wine" the
# packages do not install.
export PATH="/usr/lib/wine:$PATH"
winegcc -m64 -DCOBJMACROS -o "$work/d3dtool" d3dtool.c -ld3dcompiler
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
# A fresh prefix is set up once before the first program runs in it.
/usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
/usr/lib/wine/wineserver64 -w
run() {
  /usr/lib/wine/wine64 "$work/d3dtool.exe.so" "$@"
  /usr/lib/wine/wineserver64 -w
  [ -s "$3" ] || { echo "make_streams: $3 was not written" >&2; exit 1; }
}
for f in *.asm; do run asm "$f" "${f%.asm}.bin"; done
run hlsl ps40_arithmetic.hlsl ps40_arithmetic.bin ps_4_0 main
run hlsl vs40_arithmetic.hlsl vs40_arithmetic.bin vs_4_0 main
run hlsl vs40_transform.hlsl vs40_transform.bin vs_4_0 main
run hlsl ps40_sample.hlsl ps40_sample.bin ps_4_0 main
run hlsl ps40_functions.hlsl ps40_functions.bin ps_4_0 main
run hlsl vs50_transform.hlsl vs50_transform.bin vs_5_0 main
run hlsl ps50_arithmetic.hlsl ps50_arithmetic.bin ps_5_0 main
# The compiler leaves the loop's exit out of ps40_sample (an empty if_nz where
# its break belongs: the loop never ends). ps40_sample_break.bin is that
# stream with the break put back into the first empty if and the length word
# grown by one.
python3 - <<'PY'
import struct
data = open("ps40_sample.bin", "rb").read()
w = list(struct.unpack("<%dI" % (len(data) // 4), data))
i = 2
while i < len(w):
    op, n = w[i] & 0x7FF, (w[i] >> 24) & 0x7F
    if op == 0x1F and (w[i + n] & 0x7FF) == 0x15:
        w.insert(i + n, 0x01000002)
        break
    i += n
w[1] += 1
open("ps40_sample_break.bin", "wb").write(struct.pack("<%dI" % len(w), *w))
PY
