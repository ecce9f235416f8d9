#!/usr/bin/env python3
# Remakes the seeds of glsl_compile_link and glsl_stages_link from the GLSL
# sources of the tests in tests/bec/glsl/. glsl_compile_link: a flags byte
# (bit 0 core-only, bit 1 ES, bit 2 separate capture), the vertex shader, a
# zero byte and the fragment shader of each vertex and fragment pair; one
# more (v330_outputs_capture) names outputs to capture after a zero byte. glsl_stages_link: the
# byte that chooses the stages (0 compute; 1 vertex, geometry, fragment; 2
# vertex, tessellation control and evaluation, fragment), then their sources
# separated by zero bytes.
import os

root = os.path.join(os.path.dirname(__file__), '..', '..')
sources = os.path.join(root, 'tests', 'bec', 'glsl')
files = set(os.listdir(sources))


def read(name):
    with open(os.path.join(sources, name), 'rb') as f:
        return f.read()


def write(target, name, data):
    with open(os.path.join(root, 'fuzz', 'corpus', target, name), 'wb') as out:
        out.write(data)


core = {'v330_outputs', 'v410_fetch', 'v430_local_arrays', 'v450_core', 'v430_blocks'}
for name in sorted({f.rsplit('.', 1)[0] for f in files}):
    if name + '.comp' in files:
        write('glsl_stages_link', name, b'\0' + read(name + '.comp'))
    elif name + '.geom' in files:
        write('glsl_stages_link', name,
              b'\1' + read(name + '.vert') + b'\0' + read(name + '.geom') + b'\0' + read(name + '.frag'))
    elif name + '.tesc' in files:
        write('glsl_stages_link', name,
              b'\2' + read(name + '.vert') + b'\0' + read(name + '.tesc') + b'\0' + read(name + '.tese') + b'\0' +
              read(name + '.frag'))
    elif name.startswith('v4') and name + '.vert' in files:
        write('glsl_stages_link', name, b'\3' + read(name + '.vert') + b'\0' + read(name + '.frag'))
    if name + '.geom' in files or name + '.tesc' in files or name + '.vert' not in files:
        continue
    flags = 2 if name.startswith('es') else 1 if name in core else 0
    write('glsl_compile_link', name, bytes([flags]) + read(name + '.vert') + b'\0' + read(name + '.frag'))
write('glsl_compile_link', 'v330_outputs_capture',
      b'\1' + read('v330_outputs.vert') + b'\0' + read('v330_outputs.frag') + b'\0' +
      b'world\ngl_SkipComponents1\nvUv\ngl_NextBuffer\ngl_Position')
