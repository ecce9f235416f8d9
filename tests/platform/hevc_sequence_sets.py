#!/usr/bin/env python3
"""Rewrites an HEVC stream of libx265's (which writes every picture's
reference picture set into its slice headers) into one that uses the
sequence parameter set's lists, which no encoder here writes:

  sets:      the short-term sets go into the sequence parameter set and
             the slices name them by index, but for the last picture's,
             which stays in its slices (coded without prediction).
  long-term: the first picture (order count 0) becomes a long-term
             picture: the sequence's long-term list holds it, the slices
             whose set held it name it from there, and every later slice
             names it by its own order count bits as used, so the library
             keeps it to the end.

Slice data is kept byte for byte; the headers are read and written anew.
The sequence's picture buffering grows by two for the kept picture.

    hevc_sequence_sets.py sets|long-term IN OUT
"""
import sys


def unescape(data):
    out, zeros, where = bytearray(), 0, []
    for i, b in enumerate(data):
        if zeros >= 2 and b == 3:
            zeros = 0
            continue
        out.append(b)
        where.append(i)
        zeros = zeros + 1 if b == 0 else 0
    return bytes(out), where


def escape(data):
    out, zeros = bytearray(), 0
    for b in data:
        if zeros >= 2 and b <= 3:
            out.append(3)
            zeros = 0
        out.append(b)
        zeros = zeros + 1 if b == 0 else 0
    return bytes(out)


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def u(self, n):
        v = 0
        for _ in range(n):
            if self.at >= len(self.data) * 8:
                raise ValueError("read past the end")
            v = v << 1 | (self.data[self.at // 8] >> (7 - self.at % 8)) & 1
            self.at += 1
        return v

    def ue(self):
        zeros = 0
        while self.u(1) == 0:
            zeros += 1
        return (1 << zeros) - 1 + self.u(zeros)

    def se(self):
        v = self.ue()
        return (v + 1) // 2 if v & 1 else -(v // 2)


class Writer:
    def __init__(self):
        self.bits = []

    def u(self, v, n):
        self.bits += [(v >> (n - 1 - k)) & 1 for k in range(n)]

    def ue(self, v):
        x = v + 1
        n = x.bit_length()
        self.u(0, n - 1)
        self.u(x, n)

    def se(self, v):
        self.ue(2 * v - 1 if v > 0 else -2 * v)

    def align(self):
        self.bits.append(1)
        while len(self.bits) % 8:
            self.bits.append(0)

    def data(self):
        return bytes(int("".join(map(str, self.bits[k:k + 8])), 2) for k in range(0, len(self.bits), 8))


class Copier:
    """Reads fields and writes them unchanged."""

    def __init__(self, r, w):
        self.r, self.w = r, w

    def u(self, n):
        v = self.r.u(n)
        self.w.u(v, n)
        return v

    def ue(self):
        v = self.r.ue()
        self.w.ue(v)
        return v

    def se(self):
        v = self.r.se()
        self.w.se(v)
        return v


def ceil_log2(n):
    return (n - 1).bit_length() if n > 1 else 0


def nal_units(stream):
    starts = []
    i = 0
    while i + 3 <= len(stream):
        if stream[i] == 0 and stream[i + 1] == 0 and stream[i + 2] == 1:
            starts.append(i + 3)
            i += 3
        else:
            i += 1
    for k, s in enumerate(starts):
        end = starts[k + 1] - 3 if k + 1 < len(starts) else len(stream)
        while end > s and stream[end - 1] == 0:
            end -= 1
        yield stream[s:end]


def read_set(r, allow_prediction):
    if allow_prediction and r.u(1):
        raise ValueError("a predicted set")
    neg, pos = r.ue(), r.ue()
    s0 = tuple((r.ue(), r.u(1)) for _ in range(neg))
    s1 = tuple((r.ue(), r.u(1)) for _ in range(pos))
    return s0, s1


def write_set(w, s, allow_prediction):
    if allow_prediction:
        w.u(0, 1)
    w.ue(len(s[0]))
    w.ue(len(s[1]))
    for d, used in s[0] + s[1]:
        w.ue(d)
        w.u(used, 1)


def sps_fields(rbsp):
    """Copies a sequence parameter set up to its short-term sets: the writer,
    the reader there and what the slices need."""
    r, w = Reader(rbsp), Writer()
    c = Copier(r, w)
    c.u(4)
    layers = c.u(3)
    if layers:
        raise ValueError("sub-layers")
    c.u(1)
    c.u(96)  # profile_tier_level of one layer
    c.ue()
    chroma = c.ue()
    separate = c.u(1) if chroma == 3 else 0
    width, height = c.ue(), c.ue()
    if c.u(1):
        for _ in range(4):
            c.ue()
    c.ue()
    c.ue()
    poc_bits = c.ue() + 4
    c.u(1)
    w.ue(r.ue() + 2)  # sps_max_dec_pic_buffering_minus1, two more
    c.ue()
    c.ue()
    min_cb = c.ue() + 3
    ctb = min_cb + c.ue()
    for _ in range(4):
        c.ue()
    if c.u(1) and c.u(1):
        raise ValueError("scaling lists")
    c.u(1)
    sao = c.u(1)
    if c.u(1):
        c.u(8)
        c.ue()
        c.ue()
        c.u(1)
    size = 1 << ctb
    ctbs = ((width + size - 1) // size) * ((height + size - 1) // size)
    return r, w, dict(separate=separate, poc_bits=poc_bits, sao=sao, address_bits=ceil_log2(ctbs))


def pps_fields(rbsp):
    r = Reader(rbsp)
    f = {}
    f["id"] = r.ue()
    r.ue()
    f["dependent"], f["output"], f["extra"] = r.u(1), r.u(1), r.u(3)
    r.u(1)
    f["cabac_init"] = r.u(1)
    f["l0"], f["l1"] = r.ue() + 1, r.ue() + 1
    r.se()
    r.u(1)
    r.u(1)
    if r.u(1):
        r.ue()
    r.se()
    r.se()
    f["chroma_offsets"], f["weighted"], f["bipred"] = r.u(1), r.u(1), r.u(1)
    r.u(1)
    f["tiles"], f["sync"] = r.u(1), r.u(1)
    if f["tiles"]:
        raise ValueError("tiles")
    f["across_slices"] = r.u(1)
    f["override"] = f["deblock_off"] = 0
    if r.u(1):
        f["override"], f["deblock_off"] = r.u(1), r.u(1)
        if not f["deblock_off"]:
            r.se()
            r.se()
    if r.u(1):
        raise ValueError("scaling lists")
    f["lists_modification"] = r.u(1)
    r.ue()
    f["extension"] = r.u(1)
    return f


def slice_parts(nal, sps, pps, sets_in_sps, lt_in_sps, lt_present, tmvp, sao_chroma):
    """The header of a slice: the copied fields before its sets, its
    short-term set (s0, s1), its long-term entries, the copied fields after
    them and the slice data bytes (escaped)."""
    kind = (nal[0] >> 1) & 0x3F
    rbsp, where = unescape(nal[2:])
    r = Reader(rbsp)
    head = Writer()
    c = Copier(r, head)
    first = c.u(1)
    if kind >= 16:
        c.u(1)
    p = pps[c.ue()]
    if not first:
        dependent = c.u(1) if p["dependent"] else 0
        c.u(sps["address_bits"])
        if dependent:
            raise ValueError("dependent slice segments")
    c.u(p["extra"])
    stype = c.ue()
    if p["output"]:
        c.u(1)
    if sps["separate"]:
        c.u(2)
    idr = kind in (19, 20)
    st, lt, temporal = None, [], 0
    tail = Writer()
    c = Copier(r, tail)
    if not idr:
        poc_lsb = r.u(sps["poc_bits"])
        head.u(poc_lsb, sps["poc_bits"])
        if r.u(1):
            raise ValueError("a set of the sequence already")
        st = read_set(r, sets_in_sps)
        if lt_present:
            n_sps = r.ue() if lt_in_sps else 0
            for k in range(n_sps + r.ue()):
                if k < n_sps:
                    raise ValueError("long-term pictures already")
                lt.append((r.u(sps["poc_bits"]), r.u(1), r.ue() if r.u(1) else None))
        if tmvp:
            temporal = c.u(1)
    else:
        poc_lsb = 0
    sao_l = sao_c = 0
    if sps["sao"]:
        sao_l = c.u(1)
        sao_c = c.u(1) if sao_chroma else 0
    if stype != 2:
        b = stype == 0
        counts = [p["l0"], p["l1"] if b else 0]
        if c.u(1):
            counts[0] = c.ue() + 1
            if b:
                counts[1] = c.ue() + 1
        if p["lists_modification"]:
            raise ValueError("list modification")
        if b:
            c.u(1)
        if p["cabac_init"]:
            c.u(1)
        if temporal:
            from_l0 = c.u(1) if b else 1
            if (from_l0 and counts[0] > 1) or (not from_l0 and counts[1] > 1):
                c.ue()
        if (p["weighted"] and stype == 1) or (p["bipred"] and b):
            c.ue()
            c.se()
            for lst in range(2 if b else 1):
                luma = [c.u(1) for _ in range(counts[lst])]
                chroma = [c.u(1) for _ in range(counts[lst])]
                for k in range(counts[lst]):
                    if luma[k]:
                        c.se()
                        c.se()
                    if chroma[k]:
                        for _ in range(4):
                            c.se()
        c.ue()
    c.se()
    if p["chroma_offsets"]:
        c.se()
        c.se()
    off = p["deblock_off"]
    if p["override"] and c.u(1):
        off = c.u(1)
        if not off:
            c.se()
            c.se()
    if p["across_slices"] and (sao_l or sao_c or not off):
        c.u(1)
    if p["tiles"] or p["sync"]:
        n = c.ue()
        if n:
            length = c.ue() + 1
            for _ in range(n):
                c.u(length)
    if p["extension"]:
        for _ in range(c.ue()):
            c.u(8)
    if r.u(1) != 1:
        raise ValueError("no alignment bit")
    while r.at % 8:
        r.u(1)
    data = nal[2 + where[r.at // 8]:] if r.at // 8 < len(where) else b""
    return dict(nal=nal, head=head, st=st, lt=lt, tail=tail, data=data, poc_lsb=poc_lsb, idr=idr)


def main():
    mode, src, dst = sys.argv[1:4]
    units = list(nal_units(open(src, "rb").read()))
    sps = pps = None
    pps_all = {}
    slices = []
    sps_rbsp = None
    rest = None
    for u in units:
        kind = (u[0] >> 1) & 0x3F
        if kind == 33:
            sps_rbsp = unescape(u[2:])[0]
            r, _, sps = sps_fields(sps_rbsp)
            if r.ue() != 0:
                raise ValueError("sets in the sequence already")
            lt_present = r.u(1)
            if lt_present:
                raise ValueError("long-term pictures already")
            tmvp, rest_at = r.u(1), r.at - 1
            rest = (r, rest_at)
        elif kind == 34:
            f = pps_fields(unescape(u[2:])[0])
            pps_all[f["id"]] = f
        elif kind <= 9 or 16 <= kind <= 21:
            slices.append(slice_parts(u, sps, pps_all, False, False, 0, tmvp, True))
    # The sets of the sequence.
    seq_sets = []
    if mode == "sets":
        named = [s["st"] for s in slices if s["st"] is not None]
        for st in named[:-1]:
            if st not in seq_sets:
                seq_sets.append(st)
        if named[-1] in seq_sets or len(seq_sets) < 2:
            raise ValueError("the stream's last set is not its own")
    out = bytearray()
    for u in units:
        kind = (u[0] >> 1) & 0x3F
        if kind == 33:
            _, w, _ = sps_fields(sps_rbsp)
            w.ue(len(seq_sets))
            for k, s in enumerate(seq_sets):
                write_set(w, s, k > 0)
            if mode == "long-term":
                w.u(1, 1)  # long_term_ref_pics_present_flag
                w.ue(1)
                w.u(0, sps["poc_bits"])  # order count 0
                w.u(1, 1)
            else:
                w.u(0, 1)
            r, at = rest
            bits = [(sps_rbsp[k // 8] >> (7 - k % 8)) & 1 for k in range(at, len(sps_rbsp) * 8)]
            while bits and bits[-1] == 0:
                bits.pop()
            w.bits += bits[:-1]
            w.align()
            out += b"\0\0\0\1" + u[:2] + escape(w.data())
        elif kind <= 9 or 16 <= kind <= 21:
            s = next(x for x in slices if x["nal"] is u)
            w = Writer()
            w.bits = list(s["head"].bits)
            if not s["idr"]:
                if mode == "sets":
                    if s["st"] in seq_sets:
                        w.u(1, 1)
                        w.u(seq_sets.index(s["st"]), ceil_log2(len(seq_sets)))
                    else:
                        w.u(0, 1)
                        write_set(w, s["st"], True)
                else:
                    # Order count 0 out of the short-term set.
                    s0, s1 = s["st"]
                    poc = s["poc_lsb"]
                    kept, at, from_seq, used = [], poc, False, 1
                    for d, u_ in s0:
                        at -= d + 1
                        if at == 0:
                            from_seq, used = True, u_
                        else:
                            kept.append((at, u_))
                    new0, last = [], poc
                    for at, u_ in kept:
                        new0.append((last - at - 1, u_))
                        last = at
                    w.u(0, 1)
                    write_set(w, (tuple(new0), s1), False)
                    if from_seq and used:
                        w.ue(1)  # num_long_term_sps
                        w.ue(0)  # num_long_term_pics
                        w.u(0, 1)  # delta_poc_msb_present_flag
                    else:
                        w.ue(0)
                        w.ue(1)
                        w.u(0, sps["poc_bits"])
                        w.u(1, 1)
                        w.u(0, 1)
            w.bits += s["tail"].bits
            w.align()
            out += b"\0\0\0\1" + u[:2] + escape(w.data()) + s["data"]
        else:
            out += b"\0\0\0\1" + u
    open(dst, "wb").write(out)


if __name__ == "__main__":
    main()
