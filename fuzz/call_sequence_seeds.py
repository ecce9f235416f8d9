"""Writes a call-sequence fuzz target's seed corpus: each seed a run of
records, an entry byte (the entry's place in the fuzzer's list) and the
bytes its arguments are drawn from."""
import os


def write_seeds(target, seeds, index):
    """Writes each seed of `seeds` (name: [(entry, argument bytes)]) into
    fuzz/corpus/<target>/, with `index` giving each entry's byte."""
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", target)
    os.makedirs(out, exist_ok=True)
    for name, records in seeds.items():
        data = bytearray()
        for entry, args in records:
            data.append(index[entry])
            data.extend(args)
        with open(os.path.join(out, name), "wb") as f:
            f.write(bytes(data))
