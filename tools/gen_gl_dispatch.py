#!/usr/bin/env python3
"""Generates the GL dispatch code from gl/dispatch/gl_commands.table.

  gen_gl_dispatch.py <table> <entry functions> <output folder>

Writes, into the output folder:
  dispatch_slots.h         the slot constants (glslot::glNewList ...)
  dispatch_signatures.h    each slot's command signature (glsig::glNewList ...)
  gl_entry_points.cpp      the entry points and the GLEntryPointTable
  unsupported_entries.h    the desktop sets' unsupported-command entries
  unsupported_entries.cpp
  dispatch_templates.cpp   the per-API dispatch templates, their stand-ins and
                           the kind of every slot of each (with
                           gl/dispatch/entry_functions.table, the own entry
                           functions that exist)
  perf_entry_points.cpp    the performance-event entry points and the
                           PerfGLEntryPointTable
  dispatch_header_check_gl.cpp     compile-time comparison with the GL headers,
  dispatch_header_check_gles2.cpp  the GL ES 2.0-3.2 headers
  dispatch_header_check_gles1.cpp  and the GL ES 1.x headers
"""
import os
import re
import sys

SLOT_COUNT = 1530
GL_HEADERS = ['/usr/include/GL/gl.h', '/usr/include/GL/glext.h']
GLES2_HEADERS = ['/usr/include/GLES3/gl32.h', '/usr/include/GLES2/gl2ext.h']
GLES1_HEADERS = ['/usr/include/GLES/gl.h', '/usr/include/GLES/glext.h']


class Command:
    def __init__(self, slot, names, result, params, event, attrs):
        self.slot = slot
        self.names = names
        self.result = result
        self.params = params  # list of (type, name)
        self.event = event  # begin code of the performance-event entry point, or None
        self.attrs = attrs

    @property
    def name(self):
        """The slot's own name: its first name unless the table says otherwise."""
        if 'named' in self.attrs:
            return self.attrs['named']
        return self.names[0] if self.names else 'reserved%d' % self.slot

    def kind(self, api):
        return self.attrs.get(api)

    def param_list(self):
        return ', '.join('%s %s' % tn for tn in self.params)

    def type_list(self):
        return ', '.join(t for t, _ in self.params)

    def arg_list(self):
        return ', '.join(n for _, n in self.params)


def fail(where, message):
    sys.exit('%s: %s' % (where, message))


def split_param(text, where):
    """'const GLfloat *v' -> ('const GLfloat *', 'v'); arrays become pointers."""
    text = text.strip()
    m = re.match(r'^(.*?)(\w+)\s*(\[\s*\d*\s*\])?$', text)
    if not m or not m.group(1).strip():
        fail(where, 'cannot read parameter "%s"' % text)
    ptype = ' '.join(m.group(1).split())
    if m.group(3):
        ptype += ' *'
    ptype = re.sub(r'\s*\*', ' *', ptype).replace('* *', '**').strip()
    return ptype, m.group(2)


def parse_attrs(text, where):
    attrs = {}
    for word in text.split():
        m = re.match(r'^(es1|es2|core|compat|save)=(.*)$', word)
        if m:
            attrs[m.group(1)] = m.group(2)
        elif word in ('es1', 'es2'):
            attrs[word] = 'own'
        elif re.match(r'^records\([\d,]+\)$', word):
            attrs['records'] = [int(n) for n in word[8:-1].split(',')]
        elif re.match(r'^noperf\(\w+\)$', word):
            attrs.setdefault('noperf', []).append(word[7:-1])
        elif re.match(r'^perfalso\(\w+\)$', word):
            attrs.setdefault('perfalso', []).append(word[9:-1])
        elif word == 'private':
            attrs['private'] = True
        elif re.match(r'^named\(\w+\)$', word):
            attrs['named'] = word[6:-1]
        elif re.match(r'^like\(\w+\)$', word):
            attrs['like'] = word[5:-1]
        elif re.match(r'^differs\([\w,]+\)$', word):
            attrs['differs'] = word[8:-1].split(',')
        else:
            fail(where, 'unknown attribute "%s"' % word)
    return attrs


def read_table(path):
    commands = []
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line.strip() or line.lstrip().startswith('#'):
                continue
            where = '%s:%d' % (path, number)
            cols = [c.strip() for c in line.split('|')]
            if len(cols) != 6:
                fail(where, 'expected 6 columns')
            slot = int(cols[0])
            if slot != len(commands):
                fail(where, 'slot %d out of order' % slot)
            names = [] if cols[1] == '-' else cols[1].split()
            params = [split_param(p, where) for p in cols[3].split(',')] if cols[3] else []
            event = None if cols[4] == '-' else int(cols[4], 16)
            commands.append(Command(slot, names, cols[2], params, event, parse_attrs(cols[5], where)))
    if len(commands) != SLOT_COUNT:
        fail(path, '%d slots, expected %d' % (len(commands), SLOT_COUNT))
    return commands


def header_functions(paths):
    """Names of the functions that the headers declare."""
    found = set()
    for path in paths:
        with open(path) as f:
            text = re.sub(r'/\*.*?\*/', '', f.read(), flags=re.S)
        for m in re.finditer(r'(?:GLAPI|GL_API|GL_APICALL)\s+[^;]*?(?:GLAPIENTRY|APIENTRY|GL_APIENTRY)\s+(gl\w+)\s*\(', text):
            found.add(m.group(1))
    return found


def write_file(path, text):
    with open(path, 'w') as f:
        f.write(text)


BANNER = '// Generated by tools/gen_gl_dispatch.py from gl/dispatch/gl_commands.table; do not edit.\n'


def gen_slots(commands):
    out = [BANNER, '#pragma once\n', '// The dispatch slot of every GL command, by the command\'s first name.',
           'namespace glslot {']
    for c in commands:
        out.append('constexpr int %s = %d;' % (c.name, c.slot))
    out.append('}  // namespace glslot\n')
    out.append('// X(slot, first name) for every slot in slot order, for code that is written')
    out.append('// once for all slots (the first name also names the slot\'s glsig type).')
    out.append('#define GL_DISPATCH_SLOT_LIST(X) \\')
    out += ['  X(%d, %s) \\' % (c.slot, c.name) for c in commands]
    out[-1] = out[-1][:-2]
    out.append('')
    return '\n'.join(out)


def gen_signatures(commands):
    out = [BANNER, '#pragma once\n', '#include "gl/dispatch/gl_types.h"\n',
           '// The exact signature of every slot\'s command: entry points and entry',
           '// functions of slot k have the type glsig::<first name of slot k>.',
           'namespace glsig {']
    for c in commands:
        out.append('using %s = %s(%s);' % (c.name, c.result, c.param_list()))
    out.append('}  // namespace glsig\n')
    return '\n'.join(out)


def c_string(s):
    return '"%s"' % s


def gen_entry_points(commands):
    out = [BANNER, '#include "gl/context/entry_point.h"',
           '#include "gl/dispatch/gl_entry_point_table.h"',
           '#include "gl/dispatch/dispatch_signatures.h"\n',
           'namespace {\n',
           '#define ENTRY(slot, sig) reinterpret_cast<void (*)(void)>(&GLEntryPoint_<slot, glsig::sig>::call)\n',
           'const GLEntryPointTable kTable = {%d, {' % sum(len(c.names) for c in commands)]
    for c in commands:
        for n in c.names:
            out.append('    {ENTRY(%d, %s), {%s}},' % (c.slot, c.name, c_string(n)))
    out += ['}};\n', '#undef ENTRY\n', '}  // namespace\n',
            'const GLEntryPointTable& glEntryPointTable() { return kTable; }\n']
    return '\n'.join(out)


def unsupported_body(c, api, kind, where):
    m = re.match(r'^(\w+)(?:\((.*)\))?$', kind)
    op, arg = m.group(1), m.group(2)
    if op == 'noop':
        if c.result != 'void':
            fail(where, 'noop entry of a command with a result')
        return ''
    if op == 'const':
        value = arg.split(':')[-1]
        if arg.startswith('64:'):
            return '    return %s(%s);' % (c.result, value)
        return '    return static_cast<%s>(int32_t(%s));' % (c.result, value)
    if op == 'forward':
        return '    return %s_%s(%s);' % (arg, api, c.arg_list())
    if op == 'impl':
        return '    return %s(%s);' % (arg, c.arg_list())
    if op == 'context':
        args = ', '.join(['glapiCurrentContext()'] + [n for _, n in c.params])
        return '    return %s(%s);' % (arg, args)
    fail(where, 'unknown entry kind "%s"' % kind)


def is_unsupported_kind(kind):
    """The kinds of the desktop sets' unsupported-command entries."""
    return bool(kind) and re.match(r'^(noop|const|forward|impl|context)\b', kind) is not None


def gen_unsupported(commands):
    decl = [BANNER, '#pragma once\n', '#include "gl/dispatch/dispatch_table.h"', '#include "gl/dispatch/gl_types.h"\n',
            '// The unsupported-command entries of the core-profile and compatibility',
            '// sets: commands the desktop sets name but do not implement, answered',
            '// with no effect, a constant, or the work of another function.']
    lists = {'core': [], 'compat': []}
    body = [BANNER, '#include "gl/dispatch/unsupported_entries.h"\n',
            '#include <cstdint>\n', '#include "gl/dispatch/current_context.h"',
            '#include "gl/dispatch/unsupported_targets.h"',
            '#include "gl/objects/unsupported_targets.h"\n']
    for c in commands:
        for api in ('core', 'compat'):
            kind = c.kind(api)
            if not is_unsupported_kind(kind):
                continue
            where = 'slot %d (%s)' % (c.slot, api)
            decl.append('%s %s_%s(%s);' % (c.result, c.name, api, c.type_list()))
            lists[api].append(c)
            text = unsupported_body(c, api, kind, where)
            # Entries that answer without looking at their arguments leave them unnamed.
            params = c.param_list() if re.match(r'^(forward|impl|context)', kind) else c.type_list()
            body.append('%s %s_%s(%s) {' % (c.result, c.name, api, params))
            if text:
                body.append(text)
            body.append('}\n')
    decl += ['', '// The entries of each set with their slots, in slot order.',
             'struct UnsupportedEntry {', '  int slot;', '  DispatchEntry entry;', '};']
    for api, title in (('core', 'Core'), ('compat', 'Compat')):
        decl.append('constexpr int kUnsupportedEntryCount%s = %d;' % (title, len(lists[api])))
        decl.append('extern const UnsupportedEntry unsupportedEntries%s[kUnsupportedEntryCount%s];' % (title, title))
        body.append('const UnsupportedEntry unsupportedEntries%s[kUnsupportedEntryCount%s] = {' % (title, title))
        body += ['    {%d, reinterpret_cast<DispatchEntry>(&%s_%s)},' % (c.slot, c.name, api) for c in lists[api]]
        body.append('};\n')
    decl.append('')
    return '\n'.join(decl), '\n'.join(body)


def gen_header_check(commands, declared, preamble, label):
    out = [BANNER, '// Compile-time check: every command name that the %s headers declare' % label,
           '// has there the signature the dispatch code gives its slot.'] + preamble + [
           '#include <type_traits>\n', 'namespace {']
    checked = 0
    for c in commands:
        names = list(c.names)
        if 'like' in c.attrs:
            names.append(c.attrs['like'])
        for n in names:
            if n in declared:
                # An alias that the headers declare with other arguments still
                # reaches the slot; the table lists each one so that it is known.
                same = 'differs' not in c.attrs or n not in c.attrs['differs']
                out.append('static_assert(%sstd::is_same<decltype(&::%s), %s (*)(%s)>::value, "%s");'
                           % ('' if same else '!', n, c.result, c.type_list() or 'void', n))
                checked += 1
    out += ['}  // namespace', '']
    return '\n'.join(out), checked

# The dispatch templates: (set, template variable, header constant, kind
# index of TemplateId).
TEMPLATES = [('es1', 'dispatchTemplateEs1', 'kEsTemplateHeader'),
             ('es2', 'dispatchTemplateEs2', 'kEsTemplateHeader'),
             ('core', 'dispatchTemplateCore', 'kDesktopTemplateHeader'),
             ('compat', 'dispatchTemplateCompat', 'kDesktopTemplateHeader'),
             ('save', 'dispatchTemplateCompile', 'kDesktopTemplateHeader')]

# TemplateSlotKind values (gl/dispatch/dispatch_templates.h).
KIND_OWN, KIND_ES_UNSUPPORTED, KIND_INVALID, KIND_NOOP, KIND_CONST, KIND_FORWARD, KIND_COMPILE_NOOP = range(1, 8)
STAND_IN = 0x80


def read_entry_functions(path, commands):
    """(set, slot) -> function name of the own entries that exist, and the
    headers that declare them."""
    by_name = {c.name: c for c in commands}
    entries, headers = {}, []
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith('#'):
                continue
            where = '%s:%d' % (path, number)
            cols = [c.strip() for c in line.split('|')]
            if len(cols) == 2 and cols[0] == 'include':
                headers.append(cols[1])
                continue
            if len(cols) != 3:
                fail(where, 'expected 3 columns')
            api, name, function = cols
            if api not in [t[0] for t in TEMPLATES]:
                fail(where, 'unknown template "%s"' % api)
            c = by_name.get(name)
            if not c:
                fail(where, 'unknown slot name "%s"' % name)
            if slot_kind(c, api)[0] != KIND_OWN:
                fail(where, 'the %s template has no own entry for %s' % (api, name))
            if (api, c.slot) in entries:
                fail(where, '%s listed twice for %s' % (name, api))
            entries[(api, c.slot)] = function
    return entries, headers


def slot_kind(c, api):
    """(kind, table word) of the slot in one template, from its attributes."""
    kind = c.kind(api)
    if api in ('es1', 'es2'):
        if kind is None:
            return KIND_ES_UNSUPPORTED, None
        if kind in ('own', 'fetch'):
            return KIND_OWN, kind
        if kind == 'noop':
            return KIND_NOOP, kind
        if kind.startswith('forward('):
            return KIND_FORWARD, kind
    elif api in ('core', 'compat', 'save'):
        if kind is None or kind == 'fetch':
            return KIND_OWN, kind or 'own'
        if kind == 'invalid':
            return KIND_INVALID, kind
        if kind in ('exec', 'open') and api == 'save':
            return KIND_COMPILE_NOOP, kind
        if kind == 'noop':
            return KIND_NOOP, kind
        if kind.startswith('const('):
            return KIND_CONST, kind
        if re.match(r'^(forward|impl|context)\(', kind):
            return KIND_FORWARD, kind
    fail('slot %d' % c.slot, 'unknown %s kind "%s"' % (api, kind))


def const_value(kind):
    arg = kind[6:-1]
    return int(arg.split(':')[-1], 0)


def gen_templates(commands, entries, headers):
    by_name = {c.name: c for c in commands}
    out = [BANNER, '#include "gl/dispatch/dispatch_templates.h"\n',
           '#include <cstdint>\n',
           '#include "gl/dispatch/dispatch_signatures.h"',
           '#include "gl/dispatch/dispatch_slots.h"',
           '#include "gl/context/template_entries.h"',
           '#include "gl/dispatch/unsupported_entries.h"',
           '#include "gl/draw/draw_lazy_install.h"']
    out += ['#include "%s"' % h for h in headers]
    out += ['\n#include <type_traits>\n',
            '// The own entry functions that exist (entry_functions.table) have their',
            '// slots\' signatures.']
    checked = set()
    for (api, slot), function in sorted(entries.items(), key=lambda e: (e[0][1], e[0][0])):
        if function not in checked:
            checked.add(function)
            out.append('static_assert(std::is_same<decltype(+%s), glsig::%s*>::value, "%s");'
                       % (function, commands[slot].name, function))
    out += ['', 'namespace {', '',
            '// The entries that pass their arguments on to one other function.']
    rows = {}
    kinds = {}
    for api, _, _ in TEMPLATES:
        rows[api] = []
        kinds[api] = []
        for c in commands:
            kind, word = slot_kind(c, api)
            sig = 'glsig::%s' % c.name
            flag = 0
            if kind == KIND_OWN:
                if (api, c.slot) in entries:
                    expr = entries[(api, c.slot)]
                elif word == 'fetch':
                    expr = '&FetchContextEntry<%s>::call' % sig
                else:
                    expr = '&StandInEntry<%s>::call' % sig
                    flag = STAND_IN
            elif kind == KIND_ES_UNSUPPORTED:
                expr = '&unsupportedEntry_%s' % api
            elif kind == KIND_INVALID:
                expr = '&InvalidOperationEntry<%s>::call' % sig
            elif kind == KIND_COMPILE_NOOP:
                expr = '&noopSaveEntry'
            elif kind in (KIND_NOOP, KIND_CONST) and api in ('core', 'compat'):
                expr = '&%s_%s' % (c.name, api)
            elif kind == KIND_NOOP:
                expr = '&NoEffectEntry<%s>::call' % sig
            elif kind == KIND_CONST:
                value = const_value(word)
                expr = '&ConstantEntry<%s, %dll>::call' % (sig, value)
            elif kind == KIND_FORWARD and api in ('core', 'compat'):
                expr = '&%s_%s' % (c.name, api)
            else:
                m = re.match(r'^forward\((\w+)(?:,(\w+))?\)$', word)
                if not m:
                    fail('slot %d' % c.slot, 'cannot forward "%s"' % word)
                target, extra = m.group(1), m.group(2)
                if target in by_name:
                    t = by_name[target]
                    if (api, t.slot) in entries:
                        target = entries[(api, t.slot)]
                    else:
                        target = 'StandInEntry<glsig::%s>::call' % t.name
                args = c.arg_list() + (', ' + extra if extra else '')
                fn = '%s_%s' % (c.name, api)
                out.append('%s %s(%s) { return %s(%s); }' % (c.result, fn, c.param_list(), target, args))
                expr = '&' + fn
            rows[api].append(expr)
            kinds[api].append(kind | flag)
    out += ['', '}  // namespace', '', '#define E(...) reinterpret_cast<DispatchEntry>(__VA_ARGS__)', '']
    for api, var, header in TEMPLATES:
        const = '' if api == 'save' else 'const '
        out.append('%sDispatchTable %s = {%s, {' % (const, var, header))
        out += ['    E(%s),  // %d %s' % (e, c.slot, c.name) for e, c in zip(rows[api], commands)]
        out.append('}};\n')
    out.append('#undef E\n')
    out.append('const uint8_t dispatchTemplateSlotKinds[kTemplateCount][kDispatchSlotCount] = {')
    for api, _, _ in TEMPLATES:
        words = ['0x%02X' % k for k in kinds[api]]
        out.append('    {  // %s' % api)
        for i in range(0, len(words), 16):
            out.append('        ' + ', '.join(words[i:i + 16]) + ',')
        out.append('    },')
    out.append('};\n')
    execs = [c for c in commands if c.kind('save') == 'exec']
    out.append('const int kCompileExecuteSlots[kCompileExecuteSlotCount] = {')
    out += ['    glslot::%s,' % c.name for c in execs]
    out.append('};')
    out.append('static_assert(sizeof(kCompileExecuteSlots) / sizeof(int) == %d, "the execute-at-once slots");\n'
               % len(execs))
    return '\n'.join(out)


def perf_records(c):
    """The name lists of a slot's records in the performance-event table."""
    names = [n for n in c.names if n not in c.attrs.get('noperf', [])] + c.attrs.get('perfalso', [])
    sizes = c.attrs.get('records', [len(names)])
    if sum(sizes) != len(names) or max(sizes) > 7:
        fail('slot %d' % c.slot, 'records(%s) does not cover %d names' % (sizes, len(names)))
    records, at = [], 0
    for n in sizes:
        records.append(names[at:at + n])
        at += n
    return records


def gen_perf_entry_points(commands):
    out = [BANNER, '#include "gl/context/perf_entry_point.h"',
           '#include "gl/dispatch/dispatch_signatures.h"\n',
           'namespace {\n',
           '#define PERF(slot, code, sig) \\',
           '    reinterpret_cast<void (*)(void)>(&PerfGLEntryPoint_<slot, code, glsig::sig>::call)\n']
    rows, slots, codes, names = [], [], set(), set()
    for c in commands:
        if c.event is None:
            if c.names and not set(c.names) <= set(c.attrs.get('noperf', [])) and c.slot < 1288:
                fail('slot %d' % c.slot, 'a named command without an event code')
            continue
        if c.event in codes or c.event % 2 or not 0x2000 <= c.event <= 0x2A44:
            fail('slot %d' % c.slot, 'event code 0x%X is not a free even code of 0x2000-0x2A44' % c.event)
        codes.add(c.event)
        for record in perf_records(c):
            names.update(record)
            slots.append(c.slot)
            rows.append('    {PERF(%d, 0x%04X, %s), {%s}},' % (c.slot, c.event, c.name,
                                                                 ', '.join(c_string(n) for n in record)))
    out.append('const PerfGLEntryPointTable kTable = {%d, {' % len(rows))
    out += rows
    out += ['}};\n', '#undef PERF\n', '// The dispatch slot of each record.', 'const int16_t kSlots[] = {']
    out += ['    ' + ', '.join(str(s) for s in slots[i:i + 16]) + ',' for i in range(0, len(slots), 16)]
    out += ['};\n', '}  // namespace\n',
            'const PerfGLEntryPointTable& perfGLEntryPointTable() { return kTable; }\n',
            'int perfGLEntryPointSlot(int record) {',
            '    return record >= 0 && record < kPerfGLEntryPointRecordCount ? kSlots[record] : -1;', '}\n']
    return '\n'.join(out), len(rows), len(names), len(codes)


def main():
    table, entry_table, outdir = sys.argv[1], sys.argv[2], sys.argv[3]
    commands = read_table(table)
    entries, entry_headers = read_entry_functions(entry_table, commands)
    names = [n for c in commands for n in c.names]
    os.makedirs(outdir, exist_ok=True)
    gl = header_functions(GL_HEADERS)
    gles2 = header_functions(GLES2_HEADERS) - gl
    gles1 = header_functions(GLES1_HEADERS) - gl - gles2
    for c in commands:
        if c.names and not c.attrs.get('private') and 'like' not in c.attrs \
                and not any(n in gl or n in gles2 or n in gles1 for n in c.names):
            fail(table, 'no header declares %s: mark it private or like(...)' % c.name)
    write_file(os.path.join(outdir, 'dispatch_slots.h'), gen_slots(commands))
    write_file(os.path.join(outdir, 'dispatch_signatures.h'), gen_signatures(commands))
    write_file(os.path.join(outdir, 'gl_entry_points.cpp'), gen_entry_points(commands))
    h, cpp = gen_unsupported(commands)
    write_file(os.path.join(outdir, 'unsupported_entries.h'), h)
    write_file(os.path.join(outdir, 'unsupported_entries.cpp'), cpp)
    write_file(os.path.join(outdir, 'dispatch_templates.cpp'), gen_templates(commands, entries, entry_headers))
    text, records, perf_names, perf_codes = gen_perf_entry_points(commands)
    if (records, perf_names, perf_codes) != (1341, 1908, 1287):
        fail(table, '%d performance-event records under %d names with %d codes' % (records, perf_names, perf_codes))
    write_file(os.path.join(outdir, 'perf_entry_points.cpp'), text)
    text, _ = gen_header_check(commands, gl, ['#define GL_GLEXT_PROTOTYPES 1', '#include <GL/gl.h>',
                                              '#include <GL/glext.h>'], 'GL')
    write_file(os.path.join(outdir, 'dispatch_header_check_gl.cpp'), text)
    text, _ = gen_header_check(commands, gles2, ['#define GL_GLEXT_PROTOTYPES 1', '#include <GLES3/gl32.h>',
                                                 '#include <GLES2/gl2ext.h>'], 'GL ES 2.0-3.2')
    write_file(os.path.join(outdir, 'dispatch_header_check_gles2.cpp'), text)
    text, _ = gen_header_check(commands, gles1, ['#define GL_GLEXT_PROTOTYPES 1', '#include <GLES/gl.h>',
                                                 '#include <GLES/glext.h>'], 'GL ES 1.x')
    write_file(os.path.join(outdir, 'dispatch_header_check_gles1.cpp'), text)
    if len(set(names)) != 2192 or len(names) != 2194:
        fail(table, '%d records under %d names' % (len(names), len(set(names))))


if __name__ == '__main__':
    main()
