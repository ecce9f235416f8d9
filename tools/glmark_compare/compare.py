#!/usr/bin/env python3
"""Runs the first frame of each of glmark2's default scenes on the GL driver
(simulated platform, X11 through Xvfb and the DRI2 stand-in) and on llvmpipe
(Xvfb), and prints per scene how many pixels differ by more than the
tolerance in any channel.

  python3 tools/glmark_compare/compare.py [--build build] [--flavour gl|es2|both]
      [--size 320x240] [--tolerance 3] [--scene REGEX] [--out DIR] [--jobs N]
      [--data-path DIR] [--highp]

The frames (PPM) stay in --out (default: a new folder under /tmp), with a
difference image per scene that differs. Needs Debian's glmark2-x11 and
glmark2-es2-x11, Xvfb and a C compiler."""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
TREE = os.path.dirname(os.path.dirname(HERE))

# glmark2's default benchmark list.
SCENES = [
    "build:use-vbo=false", "build:use-vbo=true",
    "texture:texture-filter=nearest", "texture:texture-filter=linear", "texture:texture-filter=mipmap",
    "shading:shading=gouraud", "shading:shading=blinn-phong-inf", "shading:shading=phong",
    "shading:shading=cel",
    "bump:bump-render=high-poly", "bump:bump-render=normals", "bump:bump-render=height",
    "effect2d:kernel=0,1,0;1,-4,1;0,1,0;", "effect2d:kernel=1,1,1,1,1;1,1,1,1,1;1,1,1,1,1;",
    "pulsar:light=false:quads=5:texture=false",
    "desktop:blur-radius=5:effect=blur:passes=1:separable=true:windows=4",
    "desktop:effect=shadow:windows=4",
    "buffer:columns=200:interleave=false:update-dispersion=0.9:update-fraction=0.5:update-method=map",
    "buffer:columns=200:interleave=false:update-dispersion=0.9:update-fraction=0.5:update-method=subdata",
    "buffer:columns=200:interleave=true:update-dispersion=0.9:update-fraction=0.5:update-method=map",
    "ideas:speed=duration", "jellyfish", "terrain", "shadow", "refract",
    "conditionals:fragment-steps=0:vertex-steps=0", "conditionals:fragment-steps=5:vertex-steps=0",
    "conditionals:fragment-steps=0:vertex-steps=5",
    "function:fragment-complexity=low:fragment-steps=5",
    "function:fragment-complexity=medium:fragment-steps=5",
    "loop:fragment-loop=false:fragment-steps=5:vertex-steps=5",
    "loop:fragment-steps=5:fragment-uniform=false:vertex-steps=5",
    "loop:fragment-steps=5:fragment-uniform=true:vertex-steps=5",
]
BINARIES = {"gl": "glmark2", "es2": "glmark2-es2"}


DEFAULT_DATA = "/usr/share/glmark2"


# Samplers default to lowp in GL ES fragment shaders: what a texture look-up
# returns is then of that precision too.
HIGHP = "precision highp float;\nprecision highp sampler2D;\nprecision highp samplerCube;\n"


def highp_copy(src, dst):
    """glmark2's data with highp floats and samplers asked for at the head of
    each shader (the step snippets, *.all, are pasted into them and stay as
    they are)."""
    if os.path.exists(dst):
        shutil.rmtree(dst)
    shutil.copytree(src, dst)
    shaders = os.path.join(dst, "shaders")
    for name in os.listdir(shaders):
        if name.endswith((".frag", ".vert")):
            path = os.path.join(shaders, name)
            with open(path) as f:
                text = f.read()
            with open(path, "w") as f:
                f.write(HIGHP + text)
    return dst


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    if not m:
        raise ValueError(f"{path}: not a PPM")
    w, h = int(m.group(1)), int(m.group(2))
    return w, h, data[m.end():m.end() + w * h * 3]


def compare(a, b, tol, diff_path):
    wa, ha, pa = read_ppm(a)
    wb, hb, pb = read_ppm(b)
    if (wa, ha) != (wb, hb):
        return f"size {wa}x{ha} vs {wb}x{hb}", None
    bad = 0
    worst = 0
    diff = bytearray(len(pa))
    for i in range(0, len(pa), 3):
        d = max(abs(pa[i] - pb[i]), abs(pa[i + 1] - pb[i + 1]), abs(pa[i + 2] - pb[i + 2]))
        if d > tol:
            bad += 1
            diff[i] = 255
        worst = max(worst, d)
    if bad:
        with open(diff_path, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (wa, ha) + bytes(diff))
    return bad, worst


def run(cmd, env, log):
    with open(log, "w") as f:
        try:
            return subprocess.run(cmd, env=env, stdout=f, stderr=subprocess.STDOUT, timeout=600).returncode
        except subprocess.TimeoutExpired:
            return "time-out"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(TREE, "build"))
    # GLX (the gl flavour) does not reach our driver through the DRI2 stand-in:
    # its scenes are reported as "not our driver".
    ap.add_argument("--flavour", choices=["gl", "es2", "both"], default="es2")
    ap.add_argument("--size", default="320x240")
    ap.add_argument("--tolerance", type=int, default=3)
    ap.add_argument("--scene", default="", help="keep the scenes matching this regex")
    ap.add_argument("--out", default="")
    ap.add_argument("--jobs", type=int, default=2)
    # A copy of glmark2's data with a shader or texture changed shows what a
    # scene's pixels are made of (the interpolated coordinates, a texel's index).
    ap.add_argument("--data-path", default="", help="glmark2's models, shaders and textures (default: its own)")
    # glmark2-es2 gives its fragment shaders mediump floats, which llvmpipe
    # evaluates with half floats: a copy of the data whose shaders ask for
    # highp takes that out of the comparison.
    ap.add_argument("--highp", action="store_true", help="run on a copy of the data with highp shaders")
    args = ap.parse_args()
    out = args.out or tempfile.mkdtemp(prefix="glmark_cmp_")
    os.makedirs(out, exist_ok=True)
    shim = os.path.join(out, "frame_grab.so")
    subprocess.run(["cc", "-O1", "-shared", "-fPIC", "-o", shim, os.path.join(HERE, "frame_grab.c"), "-ldl"],
                   check=True)
    data_path = os.path.abspath(args.data_path) if args.data_path else ""
    if args.highp:
        data_path = highp_copy(data_path or DEFAULT_DATA, os.path.join(out, "data-highp"))
    flavours = ["gl", "es2"] if args.flavour == "both" else [args.flavour]
    scenes = [s for s in SCENES if re.search(args.scene, s)]
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    display = ":" + xvfb.stdout.readline().decode().strip()

    def one(job):
        flavour, idx, scene = job
        base = os.path.join(out, f"{flavour}_{idx:02d}")
        cmd = [BINARIES[flavour], "-s", args.size, "-b", scene]
        if data_path:
            cmd += ["--data-path", data_path]
        env = dict(os.environ, FRAME_GRAB_SIZE=args.size)
        env.pop("LIBGL_ALWAYS_SOFTWARE", None)
        ref_env = dict(env, DISPLAY=display, LIBGL_ALWAYS_SOFTWARE="1", LD_PRELOAD=shim,
                       FRAME_GRAB_OUT=base + "_llvmpipe.ppm")
        rc_ref = run(cmd, ref_env, base + "_llvmpipe.log")
        our_env = dict(env, BUILD_DIR=args.build, VANTA_GL_X11="1", FRAME_GRAB_OUT=base + "_ours.ppm",
                       FRAME_GRAB_SHIM=shim)
        # The simulated platform sets LD_PRELOAD itself; the grabber goes last.
        rc_ours = run(["bash", os.path.join(TREE, "tools", "run_gl_simulated.sh"), "bash", "-c",
                       'LD_PRELOAD="$LD_PRELOAD:$FRAME_GRAB_SHIM" exec "$@"', "grab"] + cmd,
                      our_env, base + "_ours.log")
        if rc_ref != 0 or not os.path.exists(base + "_llvmpipe.ppm"):
            return job, f"llvmpipe failed ({rc_ref})", None
        if rc_ours != 0 or not os.path.exists(base + "_ours.ppm"):
            return job, f"ours failed ({rc_ours}, see {base}_ours.log)", None
        # A loader that cannot reach our driver falls back to the system's
        # software one; such a frame says nothing about the driver.
        with open(base + "_ours.log", errors="replace") as f:
            renderer = re.search(r"GL_RENDERER:\s*(.*)", f.read())
        if not renderer or "llvmpipe" in renderer.group(1) or "softpipe" in renderer.group(1):
            return job, "not our driver", None
        return (job,) + compare(base + "_ours.ppm", base + "_llvmpipe.ppm", args.tolerance, base + "_diff.ppm")

    jobs = [(f, i, s) for f in flavours for i, s in enumerate(scenes)]
    try:
        with ThreadPoolExecutor(args.jobs) as pool:
            results = list(pool.map(one, jobs))
    finally:
        xvfb.terminate()
    w, h = (int(v) for v in args.size.split("x"))
    print(f"glmark2 first frames, {args.size}, tolerance {args.tolerance}; frames in {out}")
    print(f"{'flavour':7} {'differing':>9} {'max':>4}  scene")
    matching = 0
    for (flavour, idx, scene), bad, worst in results:
        if bad == 0 and worst is not None:
            matching += 1
        shown = f"{bad:9d}" if isinstance(bad, int) else bad
        print(f"{flavour:7} {shown:>9} {worst if worst is not None else '':>4}  {scene}")
    print(f"{matching} of {len(results)} first frames match llvmpipe within {args.tolerance} ({w * h} pixels each)")
    return 0 if matching == len(results) else 1


if __name__ == "__main__":
    sys.exit(main())
