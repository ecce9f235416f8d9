#!/usr/bin/env python3
"""Remakes the seed corpus of the program_binary fuzz target: program texts
through the kernel assembler of a build (argument: the build folder), each
binary bare and in a container, and one compiled object in a container.

A sanitizer build's library needs its runtime preloaded:
  LD_PRELOAD=$(gcc -print-file-name=libasan.so) python3 program_binary_seeds.py build-san
"""
import ctypes
import os
import struct
import sys

TEXTS = {
    "one_kernel": ".globl _k\n_k:\nNOP\n.section .opencl_driver_data\n",
    "two_kernels": (
        ".globl _vadd\n_vadd:\nNOP\n.section .opencl_driver_data\n"
        "argument_binding_info: total_argument_size: 2\n"
        "arg_index: 0, address_qualifier: global, arg_name: a, arg_type_qualifier: 1, is_pointer: y, "
        "type: float_type, typename: float*, size: 8 bytes, in_memory: n, offset: 0\n"
        "arg_index: 1, address_qualifier: private, arg_name: n, arg_type_qualifier: 0, is_pointer: n, "
        "type: int_type, typename: int, size: 4 bytes, in_memory: n, offset: 2\n"
        ".globl _bc\n_bc:\nNOP\n.section .opencl_driver_data\nreqd_work_group_size: 16 1 1\n"
    ),
    "globals": (
        ".globl _k\n_k:\nNOP\n.section .opencl_driver_data\n"
        ".section .data\n.gv_index: 0\n.size 4\ndata4 9\n"
    ),
}


def container(inner, trailer=b""):
    return (b"TNVS" + struct.pack("<QQ", len(inner) + 20, len(inner)) + inner +
            struct.pack("<Q", len(trailer)) + trailer)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    lib = ctypes.CDLL(os.path.join(build, "lib", "libtovioclasm.so"))
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "corpus", "program_binary")
    os.makedirs(out, exist_ok=True)
    flags = struct.pack("<II", 4, 0)  # an executable
    for name, text in TEXTS.items():
        binary = ctypes.c_void_p()
        log = ctypes.c_char_p()
        if lib.build_object_with_VYOCLASM(0xA000, flags, text.encode(), ctypes.byref(binary), ctypes.byref(log)):
            sys.exit("the assembler refused " + name)
        size = struct.unpack("<I", ctypes.string_at(binary, 4))[0]
        data = ctypes.string_at(binary, size)
        lib.free_object_with_VYOCLASM(ctypes.byref(binary), ctypes.byref(log))
        open(os.path.join(out, name + ".bin"), "wb").write(data)
        open(os.path.join(out, name + ".container"), "wb").write(container(data))
    obj = struct.pack("<II", 0xDEC04342, 3105) + b"object"
    open(os.path.join(out, "object.container"), "wb").write(container(obj, obj))


if __name__ == "__main__":
    main()
