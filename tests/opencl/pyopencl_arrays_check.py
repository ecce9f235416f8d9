#!/usr/bin/python3
# Python's pyopencl (Debian's python3-pyopencl) on the OpenCL driver, as a
# user of it runs array code: element-wise arithmetic, math functions,
# comparisons, reductions, scans and kernels of the user's own, each result
# compared with numpy's on the host. Run through the ICD loader on the
# simulated platform (tools/run_cl_simulated.sh); with pocl listed beside it
# (VANTA_CL_PEER_ICD) every case runs on pocl too and both answers are
# printed. Passes when every case is right on our driver.
#   pyopencl_arrays_check.py [--quick]   --quick: the few cases CI runs (each
#   case builds its kernels: the whole set is the nightly run's)
import sys

import numpy as np
import pyopencl as cl
import pyopencl.array as cla
import pyopencl.clmath as clmath
import pyopencl.clrandom as clrandom
import pyopencl.cltypes  # noqa: F401  (pyopencl's vector types load with it)
from pyopencl.elementwise import ElementwiseKernel
from pyopencl.reduction import ReductionKernel
from pyopencl.scan import GenericScanKernel

# A multiply-add, a select of buffers, a reduction, vstore4 through a generic
# pointer.
QUICK = {"a * 2 + b (a fused multiply-add)", "where(a > 0, a, b)", "sum(a)", "random numbers in [0, 1)"
         } if "--quick" in sys.argv[1:] else None
rng = np.random.default_rng(173)
n = 1000
a_host = rng.uniform(-4.0, 4.0, n).astype(np.float32)
b_host = rng.uniform(0.5, 3.0, n).astype(np.float32)
i_host = rng.integers(-1000, 1000, n).astype(np.int32)
j_host = rng.integers(1, 50, n).astype(np.int32)


def judge(device, expected, tolerance):
    """(right, why) of one case."""
    try:
        got = np.asarray(device())
        expected = np.asarray(expected)
        if got.shape != expected.shape:
            return False, "shape %s, numpy %s" % (got.shape, expected.shape)
        if tolerance == 0:
            bad = np.flatnonzero(got.ravel() != expected.ravel())
            if bad.size == 0:
                return True, ""
            return False, "%d of %d differ, first at %d: %r, numpy %r" % (bad.size, got.size, bad[0], got.ravel()[
                bad[0]], expected.ravel()[bad[0]])
        if np.allclose(got, expected, rtol=tolerance, atol=tolerance):
            return True, ""
        return False, "largest difference %g" % np.max(np.abs(got.astype(np.float64) - expected))
    except Exception as e:  # a failed build or launch is this case's failure
        text = str(e).strip()
        return False, "%s: %s" % (type(e).__name__, text.splitlines()[0] if text else "")


def run(platform):
    """[(case, right, why)] on the platform's devices."""
    ctx = cl.Context(platform.get_devices())
    queue = cl.CommandQueue(ctx)
    a = cla.to_device(queue, a_host)
    b = cla.to_device(queue, b_host)
    i = cla.to_device(queue, i_host)
    j = cla.to_device(queue, j_host)
    # The user's kernels are built when their case runs: a failed build is
    # that case's failure.
    def axpy():
        z = cla.empty_like(a)
        ElementwiseKernel(ctx, "const float *x, const float *y, float *z", "z[i] = x[i] * 2.0f + y[i]",
                          "double_axpy")(a, b, z)
        return z.get()

    def divided(op):
        z = cla.empty_like(i)
        ElementwiseKernel(ctx, "const int *x, const int *y, int *z", "z[i] = x[i] %s y[i]" % op, "divided")(i, j, z)
        return z.get()

    def uniform():
        # pyopencl's generator stores its numbers with vstore4 through a
        # generic pointer: in [0, 1), spread over it.
        r = clrandom.rand(queue, 4096, np.float32).get()
        return np.array([r.min() >= 0.0, r.max() < 1.0, abs(r.mean() - 0.5) < 0.05, abs(r.std() - 0.2887) < 0.05])

    def squares():
        return ReductionKernel(ctx, np.float32, neutral="0", reduce_expr="a+b", map_expr="x[i]*x[i]",
                               arguments="const float *x")(a).get()

    def scanned():
        y = cla.empty_like(i)
        GenericScanKernel(ctx, np.int32, arguments="const int *x, int *y", input_expr="x[i]", scan_expr="a+b",
                          neutral="0", output_statement="y[i] = item;")(i, y)
        return y.get()

    # name, what the device computes, what numpy computes, tolerance (0: exact)
    cases = [
        ("a + b", lambda: (a + b).get(), a_host + b_host, 0),
        ("a * 2 + b (a fused multiply-add)", lambda: (a * 2 + b).get(), a_host * 2 + b_host, 1e-6),
        ("a * b - a", lambda: (a * b - a).get(), a_host * b_host - a_host, 1e-6),
        ("a / b", lambda: (a / b).get(), a_host / b_host, 1e-6),
        ("-a and abs", lambda: abs(-a).get(), np.abs(a_host), 0),
        ("sqrt", lambda: clmath.sqrt(b).get(), np.sqrt(b_host), 1e-6),
        ("exp", lambda: clmath.exp(a).get(), np.exp(a_host), 1e-5),
        ("log", lambda: clmath.log(b).get(), np.log(b_host), 1e-5),
        ("sin", lambda: clmath.sin(a).get(), np.sin(a_host), 1e-5),
        ("b ** 1.5", lambda: (b**np.float32(1.5)).get(), b_host**np.float32(1.5), 1e-5),
        ("a < b", lambda: (a < b).get(), (a_host < b_host).astype(np.int8), 0),
        ("where(a > 0, a, b)", lambda: cla.if_positive(a, a, b).get(), np.where(a_host > 0, a_host, b_host), 0),
        ("maximum(a, b)", lambda: cla.maximum(a, b).get(), np.maximum(a_host, b_host), 0),
        ("integer i / j", lambda: divided("/"), (np.abs(i_host) // j_host) * np.sign(i_host), 0),
        ("integer i % j", lambda: divided("%"), np.fmod(i_host, j_host), 0),
        ("i * 3 + j", lambda: (i * 3 + j).get(), i_host * 3 + j_host, 0),
        ("i.astype(float32)", lambda: i.astype(np.float32).get(), i_host.astype(np.float32), 0),
        ("sum(a)", lambda: cla.sum(a).get(), np.sum(a_host, dtype=np.float64), 1e-4),
        ("sum(i)", lambda: cla.sum(i).get(), np.sum(i_host), 0),
        ("dot(a, b)", lambda: cla.dot(a, b).get(), np.dot(a_host.astype(np.float64), b_host), 1e-4),
        ("max(a)", lambda: cla.max(a).get(), np.max(a_host), 0),
        ("min(i)", lambda: cla.min(i).get(), np.min(i_host), 0),
        ("an element-wise kernel of the user's", axpy, a_host * 2.0 + b_host, 1e-6),
        ("a reduction kernel of the user's", squares, np.sum(a_host.astype(np.float64)**2), 1e-4),
        ("an inclusive scan", scanned, np.cumsum(i_host), 0),
        ("arange", lambda: cla.arange(queue, 0, n, 1, dtype=np.int32).get(), np.arange(n, dtype=np.int32), 0),
        ("take(a, j)", lambda: cla.take(a, j).get(), a_host[j_host], 0),
        ("random numbers in [0, 1)", uniform, np.array([True] * 4), 0),
    ]
    if QUICK:
        cases = [c for c in cases if c[0] in QUICK]
    return [(name, ) + judge(device, expected, tolerance) for name, device, expected, tolerance in cases]


platforms = cl.get_platforms()
ours = [p for p in platforms if "tovi" in p.name]
if len(ours) != 1:
    print("pyopencl_arrays_check: no platform of ours among %s" % [p.name for p in platforms], file=sys.stderr)
    sys.exit(1)
peers = [p for p in platforms if "Portable Computing Language" in p.name]
results = run(ours[0])
peer = dict((name, right) for name, right, _ in run(peers[0])) if peers else {}
right = 0
for name, ok, why in results:
    side = "" if not peers else " (pocl: %s)" % ("pass" if peer.get(name) else "FAIL")
    print("%s %s%s%s" % ("pass" if ok else "FAIL", name, side, "" if ok else ": " + why))
    right += ok
print("pyopencl: %d of %d cases right" % (right, len(results)))
sys.exit(0 if right == len(results) else 1)
