#!/usr/bin/env python3
# Remakes the seeds of glsl_compile_link from the GLSL sources of the tests:
# a flags byte (bit 0 core-only, bit 1 ES), the vertex shader, a zero byte
# and the fragment shader of each pair in tests/bec/glsl/.
import os

root = os.path.join(os.path.dirname(__file__), '..', '..')
sources = os.path.join(root, 'tests', 'bec', 'glsl')
corpus = os.path.join(root, 'fuzz', 'corpus', 'glsl_compile_link')
core = {'v330_outputs', 'v410_fetch', 'v430_local_arrays', 'v450_core'}
for name in sorted({f.rsplit('.', 1)[0] for f in os.listdir(sources)}):
    flags = 2 if name.startswith('es') else 1 if name in core else 0
    with open(os.path.join(sources, name + '.vert'), 'rb') as v, open(os.path.join(sources, name + '.frag'), 'rb') as f:
        data = bytes([flags]) + v.read() + b'\0' + f.read()
    with open(os.path.join(corpus, name), 'wb') as out:
        out.write(data)
