#!/usr/bin/python3
# The built-in functions of OpenCL C 1.2 (math, integer, common, geometric,
# relational, conversions, vector loads and stores of halves), each called
# by a small kernel on the same inputs (ordinary values and the special ones:
# zeros of both signs, infinities, NaN, denormals, the extremes of each
# type) on our driver and on pocl in the same run, through pyopencl and the
# ICD loader on the simulated platform (tools/run_cl_simulated.sh with
# VANTA_CL_PEER_ICD naming pocl's .icd). Integer results must be equal;
# float results within the case's units in the last place of pocl's (NaN
# matching NaN). Every kernel must build: a build the front end refuses is
# that case's failure, with the construct the log names.
#   oclc_builtins_check.py [NAME,...]   only the cases whose names hold one of them
import math
import os
import sys

import numpy as np
import pyopencl as cl

N = 256
SPECIAL = np.array([
    0.0, -0.0, 1.0, -1.0, 0.5, -0.5, np.inf, -np.inf, np.nan, 1e-40, -1e-40, 3.4e38, -3.4e38, 1e-30, 2.5, -2.5, 100.0,
    1e10, 0.1, 7.0
], np.float32)
TYPES = {
    "float": np.float32,
    "int": np.int32,
    "uint": np.uint32,
    "char": np.int8,
    "uchar": np.uint8,
    "short": np.int16,
    "ushort": np.uint16,
    "long": np.int64,
    "ulong": np.uint64
}
INTEGERS = ["char", "uchar", "short", "ushort", "int", "uint", "long", "ulong"]


def unsigned(t):
    return t if t[0] == "u" else "u" + t


class Case:
    """One kernel: its statement (a, b, c the inputs, out and out2 the
    outputs, i the work-item), the input types and makers, the result type,
    the tolerance in float units (None: equal bits or values), work-items."""

    def __init__(self, name, body, args, result, inputs, ulps=None, items=N, second=None, near=0.0, halves=False):
        self.name, self.body, self.args, self.result = name, body, args, result
        self.inputs, self.ulps, self.items = inputs, ulps, items
        self.second = second or result
        # near: an absolute difference also taken (sums of products, whose
        # cancellation leaves few bits); halves: the results are halves.
        self.near, self.halves = near, halves

    def source(self, kernel):
        params = ", ".join("global const %s* %s" % (t, "abc"[k]) for k, t in enumerate(self.args))
        return ("kernel void %s(%s, global %s* out, global %s* out2) {\n    size_t i = get_global_id(0);\n"
                "    float p = 0.0f;\n    int q = 0;\n    %s;\n}\n" % (kernel, params, self.result, self.second, self.body))


def floats(rng, lo, hi, special=True, count=N):
    v = rng.uniform(lo, hi, count).astype(np.float32)
    if special:
        v[:len(SPECIAL)] = SPECIAL
    return v


def ints(rng, t, lo=None, hi=None, count=N):
    info = np.iinfo(TYPES[t])
    lo = info.min if lo is None else lo
    hi = info.max if hi is None else hi
    v = rng.integers(lo, hi, count, dtype=TYPES[t], endpoint=True)
    edges = [x for x in (0, 1, -1, info.min, info.max, 2, 7) if lo <= x <= hi]
    v[:len(edges)] = edges
    return v


def cases():
    out = []

    def add(*a, **k):
        out.append(Case(*a, **k))

    def f1(name, lo=-10.0, hi=10.0, ulps=4, special=True):
        add(name, "out[i] = %s(a[i])" % name, ["float"], "float", lambda r: [floats(r, lo, hi, special)], ulps)

    def f2(name, lo=-10.0, hi=10.0, ulps=4, special=True):
        add(name, "out[i] = %s(a[i], b[i])" % name, ["float", "float"], "float",
            lambda r: [floats(r, lo, hi, special), np.roll(floats(r, lo, hi, special), 3)], ulps)

    for n in ["acos", "asin", "acospi", "asinpi", "atanh"]:
        f1(n, -1.0, 1.0)
    for n in [
            "atan", "atanpi", "asinh", "cbrt", "ceil", "cos", "cosh", "cospi", "exp", "exp2", "exp10", "expm1", "fabs",
            "floor", "log", "log2", "log10", "log1p", "logb", "rint", "round", "rsqrt", "sin", "sinh", "sinpi", "sqrt",
            "tan", "tanh", "tanpi", "trunc", "degrees", "radians", "sign"
    ]:
        f1(n)
    # Within 16 units each: 32 apart at most.
    for n in ["erf", "erfc", "tgamma"]:
        f1(n, ulps=32)
    # lgamma's precision is left open (near its zeros at 1 and 2 few bits
    # are left): within 16 units or 1e-5.
    add("lgamma", "out[i] = lgamma(a[i])", ["float"], "float", lambda r: [floats(r, -10, 10)], 16, near=1e-5)
    f1("acosh", 1.0, 20.0)
    # erfc's tail, down through the denormals to zero.
    add("erfc tail", "out[i] = erfc(a[i])", ["float"], "float", lambda r: [floats(r, 8.0, 10.5, False)], 16)
    for n in [
            "atan2", "atan2pi", "copysign", "fdim", "fmax", "fmin", "fmod", "hypot", "maxmag", "minmag", "nextafter",
            "remainder", "step"
    ]:
        f2(n)
    # Division and square roots, over every special value (the divisor a
    # denormal, or past 2^126, among them).
    add("divide", "out[i] = a[i] / b[i]", ["float", "float"], "float",
        lambda r: [floats(r, -10, 10), np.roll(floats(r, -1e38, 1e38), 7)], 1)
    add("divide by specials", "out[i] = a[i] / b[i]", ["float", "float"], "float",
        lambda r: [floats(r, -10, 10), np.roll(floats(r, -10, 10), 5)], 1)
    # max and min leave infinities and NaN undefined.
    for n in ["max", "min"]:
        f2(n, special=False)
    for n in ["pow", "powr"]:
        f2(n, 0.0, 10.0, ulps=16)
    # The half_ and native_ forms: within what those forms allow, on their
    # ordinary domain.
    for n in ["cos", "sin", "tan", "exp", "exp2", "exp10", "log", "log2", "log10", "recip", "rsqrt", "sqrt"]:
        f1("half_" + n, 0.1, 10.0, ulps=8192, special=False)
        f1("native_" + n, 0.1, 10.0, ulps=1 << 20, special=False)
    for n in ["divide", "powr"]:
        f2("half_" + n, 0.1, 10.0, ulps=8192, special=False)
        f2("native_" + n, 0.1, 10.0, ulps=1 << 20, special=False)
    add("fma", "out[i] = fma(a[i], b[i], c[i])", ["float"] * 3, "float",
        lambda r: [floats(r, -10, 10), np.roll(floats(r, -10, 10), 5), np.roll(floats(r, -10, 10), 9)], 0)
    add("mad", "out[i] = mad(a[i], b[i], c[i])", ["float"] * 3, "float",
        lambda r: [floats(r, -10, 10, False) for _ in range(3)], 1 << 10)
    add("clamp", "out[i] = clamp(a[i], b[i], b[i] + 3.0f)", ["float"] * 2, "float",
        lambda r: [floats(r, -10, 10), floats(r, -5, 5, False)], 0)
    add("mix", "out[i] = mix(a[i], b[i], c[i])", ["float"] * 3, "float",
        lambda r: [floats(r, -10, 10, False), floats(r, -10, 10, False), floats(r, 0, 1, False)], 1 << 10)
    add("smoothstep", "out[i] = smoothstep(a[i], a[i] + 2.0f, b[i])", ["float"] * 2, "float",
        lambda r: [floats(r, -5, 5, False), floats(r, -6, 8, False)], 1 << 10)
    add("pown", "out[i] = pown(a[i], b[i])", ["float", "int"], "float", lambda r: [floats(r, -4, 4), ints(r, "int", -10, 10)],
        16)
    add("rootn", "out[i] = rootn(a[i], b[i])", ["float", "int"], "float",
        lambda r: [floats(r, -40, 40), ints(r, "int", -5, 5)], 16)
    # Denormal arguments and results (the library is told the EU keeps them).
    add("rootn of denormals", "out[i] = rootn(a[i], b[i])", ["float", "int"], "float",
        lambda r: [floats(r, -1e-38, 1e-38, False), ints(r, "int", 1, 3)], 16)
    add("remquo of denormals", "out[i] = remquo(a[i], b[i], &q); out2[i] = q & 7", ["float", "float"], "float",
        lambda r: [floats(r, -1e-37, 1e-37, False), floats(r, 1e-40, 1e-38, False)], 0, second="int")
    add("remquo float3", "int3 n; vstore3(remquo(vload3(i, a), vload3(i, b), &n), i, out); vstore3(n & 7, i, out2)",
        ["float", "float"], "float",
        lambda r: [floats(r, -40, 40, False, 4 * N), floats(r, 0.5, 5, False, 4 * N)], 0, N // 4, second="int")
    add("ldexp", "out[i] = ldexp(a[i], b[i])", ["float", "int"], "float",
        lambda r: [floats(r, -40, 40), ints(r, "int", -140, 140)], 0)
    add("ilogb", "out[i] = ilogb(a[i])", ["float"], "int", lambda r: [floats(r, -40, 40)])
    add("nan", "out[i] = nan(a[i])", ["uint"], "float", lambda r: [ints(r, "uint", 0, 1 << 22)], 0)
    for n in ["fract", "modf", "sincos"]:
        add(n, "out[i] = %s(a[i], &p); out2[i] = p" % n, ["float"], "float", lambda r: [floats(r, -40, 40)], 4)
    add("frexp", "out[i] = frexp(a[i], &q); out2[i] = q", ["float"], "float", lambda r: [floats(r, -10, 10)], 0,
        second="int")
    # The sign of gamma at the infinities and its poles is not defined.
    add("lgamma_r", "out[i] = lgamma_r(a[i], &q); out2[i] = isinf(a[i]) || (a[i] <= 0.0f && a[i] == floor(a[i])) ? 0 : q",
        ["float"], "float",
        lambda r: [floats(r, -10, 10)], 16, second="int", near=1e-5)
    add("remquo", "out[i] = remquo(a[i], b[i], &q); out2[i] = q & 7", ["float", "float"], "float",
        lambda r: [floats(r, -40, 40, False), floats(r, 0.5, 5, False)], 0, second="int")
    # Integers, every type.
    for t in INTEGERS:
        u = unsigned(t)
        one = lambda r, t=t: [ints(r, t)]
        two = lambda r, t=t: [ints(r, t), np.roll(ints(r, t), 3)]
        three = lambda r, t=t: [ints(r, t), np.roll(ints(r, t), 3), np.roll(ints(r, t), 11)]
        add("abs " + t, "out[i] = abs(a[i])", [t], u, one)
        for n in ["clz", "popcount", "ctz"]:
            add(n + " " + t, "out[i] = %s(a[i])" % n, [t], t, one)
        add("abs_diff " + t, "out[i] = abs_diff(a[i], b[i])", [t, t], u, two)
        for n in ["add_sat", "sub_sat", "hadd", "rhadd", "max", "min", "mul_hi", "rotate"]:
            add(n + " " + t, "out[i] = %s(a[i], b[i])" % n, [t, t], t, two)
        for n in ["mad_hi", "mad_sat", "bitselect", "select"]:
            add(n + " " + t, "out[i] = %s(a[i], b[i], c[i])" % n, [t] * 3, t, three)
        add("clamp " + t, "out[i] = clamp(a[i], min(b[i], c[i]), max(b[i], c[i]))", [t] * 3, t, three)
    for t, w in [("char", "short"), ("uchar", "ushort"), ("short", "int"), ("ushort", "uint"), ("int", "long"),
                 ("uint", "ulong")]:
        add("upsample " + t, "out[i] = upsample(a[i], b[i])", [t, unsigned(t)], w,
            lambda r, t=t: [ints(r, t), ints(r, unsigned(t))])
    for t in ["int", "uint"]:
        lo = -(1 << 23) if t == "int" else 0
        add("mad24 " + t, "out[i] = mad24(a[i], b[i], c[i])", [t] * 3, t,
            lambda r, t=t, lo=lo: [ints(r, t, lo, (1 << 23) - 1) for _ in range(3)])
        add("mul24 " + t, "out[i] = mul24(a[i], b[i])", [t] * 2, t,
            lambda r, t=t, lo=lo: [ints(r, t, lo, (1 << 23) - 1) for _ in range(2)])
    # Relational.
    for n in ["isfinite", "isinf", "isnan", "isnormal", "signbit"]:
        add(n, "out[i] = %s(a[i])" % n, ["float"], "int", lambda r: [floats(r, -10, 10)])
    for n in [
            "isequal", "isnotequal", "isgreater", "isgreaterequal", "isless", "islessequal", "islessgreater",
            "isordered", "isunordered"
    ]:
        add(n, "out[i] = %s(a[i], b[i])" % n, ["float", "float"], "int",
            lambda r: [floats(r, -2, 2), np.roll(floats(r, -2, 2), 3)])
        add(n + " float4", "vstore4(as_float4(%s(vload4(i, a), vload4(i, b))), i, (global float*)out)" % n,
            ["float", "float"], "int", lambda r: [floats(r, -2, 2, count=4 * N), floats(r, -2, 2, count=4 * N)],
            items=N // 4)
    add("bitselect float", "out[i] = bitselect(a[i], b[i], c[i])", ["float"] * 3, "float",
        lambda r: [floats(r, -4, 4), np.roll(floats(r, -4, 4), 3), np.roll(floats(r, -4, 4), 7)], 0)
    add("select float", "out[i] = select(a[i], b[i], c[i])", ["float", "float", "int"], "float",
        lambda r: [floats(r, -4, 4), floats(r, -4, 4), ints(r, "int")], 0)
    # Geometric, over vloads of 2, 3 and 4 lanes.
    for n, e, t in [("dot", "dot(x, y)", "float"), ("distance", "distance(x, y)", "float"),
                    ("length", "length(x)", "float"), ("normalize", "normalize(x).y", "float"),
                    ("fast_length", "fast_length(x)", "float"), ("fast_distance", "fast_distance(x, y)", "float"),
                    ("fast_normalize", "fast_normalize(x).x", "float"), ("cross", "cross(x, y).z", "float"),
                    ("any", "any(isless(x, y))", "int"), ("all", "all(isless(x, y))", "int")]:
        for w in (["3", "4"] if n == "cross" else ["2", "3", "4"]):
            add("%s float%s" % (n, w), "float%s x = vload%s(i, a), y = vload%s(i, b); out[i] = %s" % (w, w, w, e),
                ["float", "float"], t, lambda r: [floats(r, -4, 4, False, 4 * N),
                                                  floats(r, -4, 4, False, 4 * N)], 256 if n.startswith("fast") else 16,
                near=1e-4 if n.startswith("fast") else 2e-5)
    # Vectors of every width through math and integer built-ins, halves
    # stored and loaded.
    for w in ["2", "3", "4", "8", "16"]:
        add("math float" + w,
            "float%s v = vload%s(i, a); vstore%s(sqrt(fabs(v)) + exp(v * 0.1f) + round(v) + fdim(v, 1.0f), i, out)" %
            (w, w, w), ["float"], "float", lambda r: [floats(r, -4, 4, False, 16 * N)], 4, N // 16)
        add("integers int" + w,
            "int%s v = vload%s(i, (global const int*)a); vstore%s(clamp(v * 3 / 7, -5, 100000) ^ rotate(v, 3) ^ "
            "add_sat(v, v) ^ ctz(v), i, out)" % (w, w, w), ["uint"], "int", lambda r: [ints(r, "uint", count=16 * N)],
            None, N // 16)
        add("vstore_half_rtz float" + w, "vstore_half%s_rtz(vload%s(i, a), i, (global half*)out)" % (w, w), ["float"],
            "ushort", lambda r: [floats(r, -4, 4, True, 16 * N)], 0, N // 16, halves=True)
        add("vload_half float" + w, "vstore%s(vload_half%s(i, (global const half*)a), i, out)" % (w, w), ["uint"],
            "float", lambda r: [ints(r, "uint", count=16 * N)], 0, N // 16)
    # The vector forms of the library's own built-ins, 3 and 4 lanes.
    for w in ["3", "4"]:
        for t in INTEGERS:
            u = unsigned(t)
            add("integer functions %s%s" % (t, w),
                "%s%s v = vload%s(i, a), x = vload%s(i, b); vstore%s(add_sat(v, x) ^ sub_sat(v, x) ^ hadd(v, x) ^ "
                "rhadd(v, x) ^ mul_hi(v, x) ^ mad_hi(v, x, v) ^ max(v, x) ^ min(v, x) ^ clamp(v, min(v, x), max(v, x)) ^ "
                "ctz(v) ^ popcount(x) ^ bitselect(v, x, v) ^ mad_sat(v, x, x) ^ as_%s%s(abs(v)) ^ "
                "as_%s%s(abs_diff(v, x)), i, out)" % (t, w, w, w, w, t, w, t, w), [t, t], t,
                lambda r, t=t: [ints(r, t, count=4 * N), np.roll(ints(r, t, count=4 * N), 5)], None, N // 4)
        add("float functions float" + w,
            "float%s v = vload%s(i, a), x = vload%s(i, b); vstore%s(fdim(v, x) + maxmag(v, x) + minmag(v, x) + "
            "nextafter(v, x) + fmod(v, x) + remainder(v, x) + ldexp(v, 3) + tgamma(v) + erfc(v) + lgamma(v) + "
            "half_cos(v) + native_exp(v) + convert_float%s(isnormal(v)) + convert_float%s(signbit(x)) + "
            "convert_float%s(islessgreater(v, x)), i, out)" % (w, w, w, w, w, w, w), ["float", "float"], "float",
            lambda r: [floats(r, 0.5, 4, False, 4 * N), floats(r, 0.5, 4, False, 4 * N)], 64, N // 4)
        add("conversions long%s" % w,
            "long%s v = vload%s(i, a); vstore%s(convert_float%s_rtz(v) + convert_float%s_rtp(v) + "
            "convert_float%s_rtn(v) + convert_float%s(convert_long%s_sat_rte(convert_float%s(v) * 1e6f)), i, out)" %
            (w, w, w, w, w, w, w, w, w), ["long"], "float", lambda r: [ints(r, "long", count=4 * N)], 4, N // 4)
    # Conversions: every pair, the rounding modes of each, saturated or not
    # (a value out of range converts only when saturated).
    for src in INTEGERS + ["float"]:
        for dst in INTEGERS + ["float"]:
            modes = [""]
            if dst != "float":
                modes.append("_sat")
                if src == "float":
                    modes += ["_rte", "_rtz", "_rtp", "_rtn", "_sat_rte", "_sat_rtz", "_sat_rtp", "_sat_rtn"]
            elif src in ("int", "uint", "long", "ulong"):
                modes += ["_rte", "_rtz", "_rtp", "_rtn"]
            for m in modes:
                if src != "float":
                    make = lambda r, src=src: [ints(r, src)]
                elif "sat" in m or dst == "float":
                    make = lambda r: [floats(r, -300, 300)]
                else:
                    info = np.iinfo(TYPES[dst])
                    lo, hi = max(float(info.min), -1e18), min(float(info.max), 1e18)
                    make = lambda r, lo=lo, hi=hi: [floats(r, lo * 0.999, hi * 0.999, False)]
                add("convert_%s%s(%s)" % (dst, m, src), "out[i] = convert_%s%s(a[i])" % (dst, m), [src], dst, make,
                    0 if dst == "float" else None)
    return out


def ulps(x, y):
    """Units in the last place between float arrays, NaN matching NaN."""
    xi = x.astype(np.float32).view(np.int32).astype(np.int64)
    yi = y.astype(np.float32).view(np.int32).astype(np.int64)
    xi = np.where(xi < 0, -(xi & 0x7FFFFFFF), xi)
    yi = np.where(yi < 0, -(yi & 0x7FFFFFFF), yi)
    return np.where(np.isnan(x) & np.isnan(y), 0, np.abs(xi - yi))


def run(platform, chosen):
    """{case name: (outputs, second outputs) or the reason it did not run}."""
    ctx = cl.Context(platform.get_devices())
    queue = cl.CommandQueue(ctx)
    mf = cl.mem_flags
    results = {}
    # One program for a few dozen cases; a program that does not build is
    # built case by case, so that each refused kernel is named.
    groups = [chosen[k:k + 40] for k in range(0, len(chosen), 40)]
    for group in groups:
        programs = {}
        source = "".join(c.source("k%d" % n) for n, c in enumerate(group))
        try:
            prg = cl.Program(ctx, source).build()
            programs = {c.name: getattr(prg, "k%d" % n) for n, c in enumerate(group)}
        except cl.RuntimeError:
            for c in group:
                try:
                    programs[c.name] = cl.Program(ctx, c.source("k")).build().k
                except cl.RuntimeError as e:
                    why = [l for l in str(e).splitlines() if "cannot" in l or "error" in l]
                    results[c.name] = "build: " + (why[0].strip() if why else str(e).strip()[:200])
        for c in group:
            if c.name not in programs:
                continue
            rng = np.random.default_rng(sum(map(ord, c.name)))
            data = c.inputs(rng)
            bufs = [cl.Buffer(ctx, mf.READ_ONLY | mf.COPY_HOST_PTR, hostbuf=x) for x in data]
            out = np.zeros(16 * N, TYPES[c.result])
            out2 = np.zeros(16 * N, TYPES[c.second])
            ob = cl.Buffer(ctx, mf.READ_WRITE | mf.COPY_HOST_PTR, hostbuf=out)
            ob2 = cl.Buffer(ctx, mf.READ_WRITE | mf.COPY_HOST_PTR, hostbuf=out2)
            try:
                programs[c.name](queue, (c.items, ), None, *bufs, ob, ob2)
                cl.enqueue_copy(queue, out, ob)
                cl.enqueue_copy(queue, out2, ob2)
                queue.finish()
                results[c.name] = (out, out2)
            except cl.RuntimeError as e:
                results[c.name] = "run: " + str(e).strip()[:200]
                queue = cl.CommandQueue(ctx)
    return results


def main():
    # A program pyopencl built earlier must not stand in for today's build.
    os.environ["PYOPENCL_NO_CACHE"] = "1"
    chosen = cases()
    if len(sys.argv) > 1:
        keys = sys.argv[1].split(",")
        chosen = [c for c in chosen if any(k in c.name for k in keys)]
    platforms = cl.get_platforms()
    ours = [p for p in platforms if "tovi" in p.name]
    peers = [p for p in platforms if "Portable Computing Language" in p.name]
    if len(ours) != 1 or not peers:
        print("oclc_builtins_check: needs our platform and pocl's, found %s" % [p.name for p in platforms],
              file=sys.stderr)
        return 1
    got, want = run(ours[0], chosen), run(peers[0], chosen)
    wrong = 0
    for c in chosen:
        g, w = got[c.name], want[c.name]
        if isinstance(w, str):
            print("pocl  %s: %s" % (c.name, w))
            continue
        if isinstance(g, str):
            print("FAIL  %s: %s" % (c.name, g))
            wrong += 1
            continue
        for k, (x, y) in enumerate(zip(g, w)):
            if c.halves and k == 0:
                hx, hy = x.view(np.float16), y.view(np.float16)
                bad = np.flatnonzero((x != y) & ~(np.isnan(hx) & np.isnan(hy)))
            elif x.dtype == np.float32:
                d = ulps(x, y)
                far = np.abs(x.astype(np.float64) - y.astype(np.float64)) > c.near
                bad = np.flatnonzero((d > (c.ulps or 0)) & (far | (c.near == 0)))
            else:
                bad = np.flatnonzero(x != y)
            if bad.size:
                j = bad[0]
                print("FAIL  %s: %d of %d %s differ, first at %d: %r, pocl %r" %
                      (c.name, bad.size, x.size, "results" if k == 0 else "second results", j, x[j], y[j]))
                wrong += 1
                break
    print("oclc_builtins_check: %d of %d built-in cases as pocl computes them" % (len(chosen) - wrong, len(chosen)))
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
