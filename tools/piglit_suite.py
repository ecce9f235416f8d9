#!/usr/bin/env python3
"""Runs Debian's piglit suite on the GL driver of the simulated platform and on
llvmpipe side by side, and writes what each passes per family and per folder.

The tests are those of piglit's own lists (opengl, shader and glslparser;
their GL ES tests make ES contexts themselves through waffle), each run as a
user would: "-auto -fbo" (glslparsertest without), with a time limit, on
llvmpipe (piglit's surfaceless platform, the machine's Mesa) and on our
driver (piglit's gbm platform, tools/run_gl_simulated.sh). Called by
tools/run_piglit_suite.sh, which builds what it needs; see there for the
options.
"""

import argparse
import ast
import collections
import concurrent.futures
import glob
import gzip
import json
import os
import random
import re
import shlex
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

LISTS = ("opengl", "shader", "glslparser")

# Families, first match wins. Each is a name and a test of piglit's test
# name (its '@'-separated path) or of the program it runs.
FAMILIES = [
    ("GLSL compiler", lambda n, p: p.startswith("glslparsertest") or "@compiler@" in n or "@preprocessor@" in n),
    ("GLSL linker", lambda n, p: "@linker@" in n),
    ("generated built-in execution", lambda n, p: "@built-in-functions@" in n or "@gen-" in n),
    # GL ES: the programs piglit builds for ES contexts, the ES folders and
    # the execution tests of the ES shading languages (their compiler and
    # linker tests count with the other GLSL ones above).
    ("GL ES", lambda n, p: re.search(r"(^|@)(gles|es[123]|oes_|ext_.*gles|khr_gles)|opengl es|@glsl-es-[0-9.]+@execution@",
                                     n) is not None or p.endswith(("_gles1", "_gles2", "_gles3"))),
    ("ARB assembly", lambda n, p: n.startswith("asmparsertest") or re.search(
        r"arb_(vertex|fragment)_program|nv_(vertex|fragment)_program|ati_fragment_shader", n) is not None),
    ("compute, tessellation, geometry", lambda n, p: re.search(r"compute|tessellation|geometry", n) is not None),
    ("framebuffer objects", lambda n, p: re.search(r"fbo|framebuffer|renderbuffer", n) is not None),
    ("textures and samplers", lambda n, p: re.search(r"tex|sampler|mipmap|s3tc|rgtc|bptc|etc|astc|srgb", n) is not None),
    ("buffers, draws, transform feedback, queries", lambda n, p: re.search(
        r"buffer|draw|transform_feedback|xfb|query|occlusion|timer|vertex|instanc|primitive|sync", n) is not None),
    ("GLSL execution", lambda n, p: "@execution@" in n or n.startswith(("spec@glsl-", "shaders@glsl"))
     or p.startswith("shader_runner")),
    ("fixed function", lambda n, p: n.startswith(("spec@!opengl 1", "spec@gl-1")) or re.search(
        r"fog|light|material|dlist|feedback|select|raster|bitmap|pixel|accum|clip|stipple|polygon|line", n) is not None),
    ("GL API", lambda n, p: re.search(r"api|get|object|error|debug|enum|label|extension|context|glx|egl", n) is not None),
    ("rendering", lambda n, p: True),
]


def family_of(name, program):
    for fam, test in FAMILIES:
        if test(name.lower(), program):
            return fam
    return "rendering"


def folder_of(name):
    parts = name.split("@")
    return "@".join(parts[:2]) if len(parts) > 2 else parts[0]


def piglit_root():
    roots = sorted(glob.glob("/usr/lib/*/piglit"))
    if not roots:
        sys.exit("piglit_suite: Debian's piglit is not installed (tools/setup.sh installs it)")
    return roots[0]


def asmparser_tests(root):
    """piglit's assembly parser tests: Debian's lists leave them out, so they
    are read from its folder of program texts, one test a file."""
    tests = []
    base = os.path.join(root, "tests", "asmparsertest", "shaders")
    for kind in sorted(os.listdir(base)) if os.path.isdir(base) else []:
        for f in sorted(os.listdir(os.path.join(base, kind))):
            cmd = ["asmparsertest", kind, "tests/asmparsertest/shaders/%s/%s" % (kind, f)]
            name = "asmparsertest@%s@%s" % (kind, f)
            tests.append({"name": name, "list": "asmparsertest", "command": cmd,
                          "family": family_of(name, cmd[0]), "folder": folder_of(name)})
    return tests


def load_tests(root, lists):
    tests = []
    for lst in lists:
        if lst == "asmparsertest":
            tests += asmparser_tests(root)
            continue
        path = os.path.join(root, "tests", lst + ".xml.gz")
        with gzip.open(path) as f:
            for _, el in ET.iterparse(f):
                if el.tag != "Test":
                    continue
                cmd = None
                for opt in el.findall("option"):
                    if opt.get("name") == "command":
                        cmd = ast.literal_eval(opt.get("value"))
                if cmd:
                    name = el.get("name")
                    tests.append({"name": name, "list": lst, "command": cmd,
                                  "family": family_of(name, cmd[0]), "folder": folder_of(name)})
                el.clear()
    return tests


def listed(src):
    """Names of the programs and shader tests of the CI list (tests/gl/piglit.list)."""
    out = set()
    path = os.path.join(src, "tests", "gl", "piglit.list")
    if os.path.exists(path):
        for line in open(path):
            line = line.split("#", 1)[0].strip()
            if line:
                # As CMake reads the line: quoted arguments may hold spaces.
                out.add(" ".join(shlex.split(line)))
    return out


def command_line(t):
    return " ".join(t["command"])


RESULT = re.compile(r'PIGLIT: \{"result": "([a-z]+)"')


def classify(rc, out):
    m = RESULT.findall(out)
    if rc == 124:
        return "timeout"
    if m:
        r = m[-1]
        return {"warn": "pass"}.get(r, r)
    if rc is not None and (rc < 0 or rc >= 128):
        return "crash"
    return "fail"


ERRORLINE = re.compile(r"error|fail|stopped|unsupported|not carried|not translated|refused|abort|"
                       r"sanitizer|probe|expected|unexpected|mismatch", re.I)


def first_error(out):
    for line in out.splitlines():
        line = line.strip()
        if not line or line.startswith("PIGLIT:"):
            continue
        if ERRORLINE.search(line):
            line = re.sub(r"/\S+", "PATH", line)
            line = re.sub(r"0x[0-9a-fA-F]+", "0xN", line)
            line = re.sub(r"\d+(\.\d+)?", "N", line)
            return line[:160]
    return "(no error line)"


# The simulated GPU's lines for work it did not carry out, whatever the
# test's result: a passing test may still have had a draw or blit dropped.
STOPLINE = re.compile(r"^simgpu: .*(stopped|not carried out)")


# The extension a skipped test names as the one it needs ("Test requires
# GL_X", "Test requires unsupported extension GL_X").
NEEDS = re.compile(r"requires.*?\b((?:GL|GLX|EGL)_[A-Za-z0-9]+_\w+)", re.I)


def skip_needs(out):
    for line in out.splitlines():
        m = NEEDS.search(line)
        if m:
            return m.group(1)
    return None


def stops_of(out):
    seen = []
    for line in out.splitlines():
        line = line.strip()
        if STOPLINE.search(line):
            line = re.sub(r"\d+", "N", line)[:200]
            if line not in seen:
                seen.append(line)
    return seen


def run_one(args, root, t):
    bindir = os.path.join(root, "bin")
    cmd = list(t["command"])
    prog = os.path.join(bindir, cmd[0])
    rest = []
    for a in cmd[1:]:
        if a.startswith(("tests/", "generated_tests/")) and os.path.exists(os.path.join(root, a)):
            a = os.path.join(root, a)
        rest.append(a)
    if not cmd[0].startswith("glslparsertest"):
        rest += ["-auto", "-fbo"]
    res = {"name": t["name"]}
    with tempfile.TemporaryDirectory() as work:
        sides = {}
        # Tests that read piglit's data files find them where piglit's own
        # runner says.
        base = dict(os.environ, PIGLIT_SOURCE_DIR=os.environ.get("PIGLIT_SOURCE_DIR") or root)
        if not args.no_peer:
            env = dict(base, PIGLIT_PLATFORM="surfaceless_egl", LIBGL_ALWAYS_SOFTWARE="1")
            for k in ("LD_PRELOAD", "VANTA_SIM_ROOT"):
                env.pop(k, None)
            sides["llvmpipe"] = (["timeout", str(args.timeout), prog] + rest, env)
        env = dict(base, PIGLIT_PLATFORM="gbm", WAFFLE_GBM_DEVICE="/dev/dri/renderD128", BUILD_DIR=args.build)
        sides["ours"] = (["timeout", str(args.timeout), "bash", os.path.join(args.src, "tools", "run_gl_simulated.sh"),
                          prog] + rest, env)
        for side, (argv, env) in sides.items():
            start = time.time()
            p = subprocess.run(argv, cwd=work, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, errors="replace")
            res[side] = classify(p.returncode, p.stdout)
            res[side + "_s"] = round(time.time() - start, 2)
            if side == "ours" and res[side] != "pass":
                res["cause"] = first_error(p.stdout)
            if side == "ours" and res[side] == "skip" and skip_needs(p.stdout):
                res["needs"] = skip_needs(p.stdout)
            if side == "ours" and stops_of(p.stdout):
                res["stops"] = stops_of(p.stdout)
    return res


def ruled_extensions(src):
    """The names of the driver's extension table: a test skipped for one of
    them met an extension the device's rules leave off in its context (every
    other record is on there), not a missing feature."""
    path = os.path.join(src, "gl", "context", "gl_extensions.cpp")
    try:
        text = open(path).read()
    except OSError:
        return set()
    return set(re.findall(r'"((?:GL|GLX|WGL|EGL)_[A-Za-z0-9]+_\w+)"', text))


def table(rows, key, out, ruled=frozenset()):
    by = collections.OrderedDict()
    for r in sorted(rows, key=lambda r: r[key]):
        by.setdefault(r[key], []).append(r)
    out.write("| %s | tests | llvmpipe pass | driver pass | both pass | share of llvmpipe's | rules' skips | "
              "share, rules' skips aside | fail | skip | crash | time-out |\n"
              "|---|---|---|---|---|---|---|---|---|---|---|---|\n" % key)

    def shares(c):
        share = "%d%%" % (100 * c["both"] // c["peer"]) if c["peer"] else "-"
        rest = c["peer"] - c["ruled"]
        aside = "%d%%" % (100 * c["both"] // rest) if rest else "-"
        return share, aside

    totals = collections.Counter()
    for k, rs in by.items():
        c = collections.Counter()
        for r in rs:
            c["tests"] += 1
            c["peer"] += r.get("llvmpipe") == "pass"
            c["ours"] += r["ours"] == "pass"
            c["both"] += r.get("llvmpipe") == "pass" and r["ours"] == "pass"
            c["ruled"] += r.get("llvmpipe") == "pass" and r["ours"] == "skip" and r.get("needs") in ruled
            c[r["ours"]] += 1
        totals.update(c)
        share, aside = shares(c)
        out.write("| %s | %d | %d | %d | %d | %s | %d | %s | %d | %d | %d | %d |\n" % (
            k, c["tests"], c["peer"], c["ours"], c["both"], share, c["ruled"], aside, c["fail"], c["skip"],
            c["crash"], c["timeout"]))
    c = totals
    share, aside = shares(c)
    out.write("| all | %d | %d | %d | %d | %s | %d | %s | %d | %d | %d | %d |\n\n" % (
        c["tests"], c["peer"], c["ours"], c["both"], share, c["ruled"], aside, c["fail"], c["skip"], c["crash"],
        c["timeout"]))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--src", required=True)
    ap.add_argument("--build", default="build")
    ap.add_argument("--out", required=True)
    ap.add_argument("--sample", type=int, default=0, help="run a seeded random sample of this many tests")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--per-family", type=int, default=0,
                    help="run a seeded random sample of this many tests from each family (with --sample: the sample "
                         "is drawn from these)")
    ap.add_argument("--filter", default="", help="a regular expression the test's name must match")
    ap.add_argument("--family", default="", help="only the tests of this family (a name of the table's first column)")
    ap.add_argument("--outside-list", action="store_true", help="leave out the tests of tests/gl/piglit.list")
    ap.add_argument("--list-only", action="store_true", help="only the tests of tests/gl/piglit.list")
    ap.add_argument("--jobs", type=int, default=os.cpu_count())
    ap.add_argument("--timeout", type=int, default=120)
    ap.add_argument("--no-peer", action="store_true", help="leave llvmpipe out")
    ap.add_argument("--lists", default=",".join(LISTS),
                    help="piglit lists to read, comma-separated; 'asmparsertest' adds the assembly parser tests")
    ap.add_argument("--resume", action="store_true",
                    help="keep the results already in --out and run only the tests they do not name")
    ap.add_argument("--shuffle", action="store_true",
                    help="run in a seeded random order, so a run stopped part-way is a fair sample of the set")
    ap.add_argument("--from", dest="from_results", default="",
                    help="write the tables of an earlier run's results.jsonl instead of running the tests")
    ap.add_argument("--recheck-skips", action="store_true",
                    help="with --from: run the driver's side again of the tests llvmpipe passed and the driver "
                         "skipped without a recorded reason, to learn the extension each needs; the results with "
                         "it go to --out")
    args = ap.parse_args()
    # The tests run in their own scratch folders, so the paths they are
    # handed must not depend on where the script was started.
    args.src = os.path.abspath(args.src)
    if args.build:
        args.build = os.path.abspath(args.build)
    root = piglit_root()
    tests = load_tests(root, args.lists.split(","))
    if args.filter:
        rx = re.compile(args.filter)
        tests = [t for t in tests if rx.search(t["name"])]
    if args.family:
        tests = [t for t in tests if t["family"] == args.family]
    if args.outside_list and args.list_only:
        sys.exit("piglit_suite: --outside-list and --list-only leave nothing to run")
    if args.outside_list or args.list_only:
        ci = listed(args.src)
        tests = [t for t in tests if (command_line(t).strip() in ci) == args.list_only]
    tests.sort(key=lambda t: t["name"])
    if args.per_family:
        # The lists hold far more shader tests than anything else, so a plain
        # sample says little of the small families: draw each one alike.
        by_family = collections.OrderedDict()
        for t in tests:
            by_family.setdefault(t["family"], []).append(t)
        rng = random.Random(args.seed)
        tests = []
        for fam in sorted(by_family):
            members = by_family[fam]
            tests += members if len(members) <= args.per_family else rng.sample(members, args.per_family)
    if args.sample and args.sample < len(tests):
        tests = random.Random(args.seed).sample(tests, args.sample)
    os.makedirs(args.out, exist_ok=True)
    if args.from_results:
        rows = [json.loads(line) for line in open(args.from_results)]
        for r in rows:
            r["family"] = family_of(r["name"], r["command"].split()[0])
        if args.recheck_skips:
            recheck_skips(args, root, tests, rows)
        write_tables(args, rows, 0)
        return
    log_path = os.path.join(args.out, "results.jsonl")
    rows = []
    if args.resume and os.path.exists(log_path):
        # A line cut short by a killed run is dropped; its test runs again.
        with open(log_path) as old:
            for line in old:
                try:
                    rows.append(json.loads(line))
                except ValueError:
                    pass
        done = {r["name"] for r in rows}
        tests = [t for t in tests if t["name"] not in done]
        with open(log_path, "w") as log:
            log.writelines(json.dumps(r) + "\n" for r in rows)
    if args.shuffle:
        random.Random(args.seed).shuffle(tests)
    print("piglit_suite: %d tests, %d at a time, %d s each at most" % (len(tests), args.jobs, args.timeout),
          file=sys.stderr)
    start = time.time()
    with open(log_path, "a" if args.resume else "w") as log, \
            concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futs = {pool.submit(run_one, args, root, t): t for t in tests}
        for i, f in enumerate(concurrent.futures.as_completed(futs), 1):
            t = futs[f]
            r = f.result()
            r.update(family=t["family"], folder=t["folder"], command=command_line(t))
            rows.append(r)
            log.write(json.dumps(r) + "\n")
            log.flush()
            if i % max(1, len(tests) // 20) == 0:
                print("piglit_suite: %d of %d done" % (i, len(tests)), file=sys.stderr)
    write_tables(args, rows, time.time() - start)


def recheck_skips(args, root, tests, rows):
    by_name = {t["name"]: t for t in tests}
    todo = [r for r in rows if r.get("llvmpipe") == "pass" and r["ours"] == "skip" and "needs" not in r
            and r["name"] in by_name]
    ours_only = argparse.Namespace(**dict(vars(args), no_peer=True))
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for r, res in zip(todo, pool.map(lambda r: run_one(ours_only, root, by_name[r["name"]]), todo)):
            # A test that no longer skips keeps the run's result: only the
            # reason of a skip is filled in.
            if res["ours"] == "skip" and res.get("needs"):
                r["needs"] = res["needs"]
    with open(os.path.join(args.out, "results.jsonl"), "w") as log:
        for r in rows:
            log.write(json.dumps(r) + "\n")


def write_tables(args, rows, took):
    with open(os.path.join(args.out, "table.md"), "w") as out:
        if args.from_results:
            # The sample, seed and filter of the run that wrote the results
            # are not in them: name the file instead of this call's options.
            out.write("piglit suite: %d tests, the results of %s\n\n" % (len(rows), args.from_results))
        else:
            out.write("piglit suite: %d tests (sample %s, seed %d, filter '%s'), %d min %02d s\n\n" % (
                len(rows), args.sample or "all", args.seed, args.filter, int(took) // 60, int(took) % 60))
        ruled = ruled_extensions(args.src)
        table(rows, "family", out, ruled)
        table(rows, "folder", out, ruled)
        skips = collections.Counter(r["needs"] for r in rows if r["ours"] == "skip" and r.get("llvmpipe") == "pass"
                                    and r.get("needs") in ruled)
        if skips:
            out.write("Rules' skips (tests llvmpipe passes that the driver skips for an extension of its table the "
                      "device's rules leave off in the test's context):\n\n")
            for name, n in skips.most_common():
                out.write("- %d: %s\n" % (n, name))
            out.write("\n")
        causes = collections.Counter(r["cause"] for r in rows if r["ours"] != "pass" and r.get("llvmpipe") == "pass")
        out.write("Failures of tests llvmpipe passes, by the driver's first error line:\n\n")
        for cause, n in causes.most_common(60):
            out.write("- %d: %s\n" % (n, cause))
        stops = collections.OrderedDict()
        for r in sorted(rows, key=lambda r: r["name"]):
            for line in r.get("stops", []):
                stops.setdefault(line, []).append(r["name"])
        out.write("\nThe simulated GPU's stops, by message (tests that printed it; the first few named):\n\n")
        for line, names in sorted(stops.items(), key=lambda kv: -len(kv[1])):
            out.write("- %d: %s (%s)\n" % (len(names), line, ", ".join(names[:4])))
        # Lines for tests/gl/piglit.list: what passes on both sides.
        out.write("\nPassing on both (piglit.list lines):\n\n")
        for r in sorted(rows, key=lambda r: r["command"]):
            if r["ours"] == "pass" and r.get("llvmpipe", "pass") == "pass":
                out.write("    %s\n" % r["command"])
    sys.stdout.write(open(os.path.join(args.out, "table.md")).read().split("\nPassing on both")[0])


if __name__ == "__main__":
    main()
