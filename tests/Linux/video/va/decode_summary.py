"""What the decode summary checks share: the NAL units of an Annex B stream
and the video jobs of the simulated GPU's record."""


def nal_units(data, strip_trailing_zeros):
    """The NAL units of an Annex B stream without their start codes. With
    strip_trailing_zeros the zero bytes at the end of a unit (the first byte
    of a four-byte start code included) are dropped."""
    starts = []
    i = 0
    while True:
        i = data.find(b"\x00\x00\x01", i)
        if i < 0:
            break
        starts.append(i + 3)
        i += 3
    units = []
    for k, s in enumerate(starts):
        end = starts[k + 1] - 3 if k + 1 < len(starts) else len(data)
        unit = data[s:end]
        if strip_trailing_zeros:
            unit = unit.rstrip(b"\x00")
        if unit:
            units.append(unit)
    return units


def read_summary(path):
    """(engine, kind, [(offset, size), ...]) for each job of the record."""
    jobs = []
    with open(path) as f:
        for line in f:
            fields = dict(item.split("=", 1) for item in line.split())
            if fields["engine"] == "9":  # the VPP's jobs are checked elsewhere
                continue
            fetches = []
            if fields.get("fetches"):
                for pair in fields["fetches"].split(","):
                    off, size = pair.split(":")
                    fetches.append((int(off), int(size)))
            jobs.append((int(fields["engine"]), int(fields["kind"]), fetches))
    return jobs
