#!/usr/bin/env python3
"""Writes the seed corpus of the cl_call_sequence fuzz target: short call
sequences, each record an entry byte (the index of the ICD table slot, or
149 and 150 for the buffer-size and the map-and-round-trip checks) and the
bytes its arguments are drawn from (a byte below 0x60 gives a small count, a
handle byte below 0xA0 a live handle of the kind)."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from call_sequence_seeds import write_seeds  # noqa: E402

ENTRIES = {
    "clGetDeviceInfo": 3, "clCreateBuffer": 14, "clReleaseMemObject": 18, "clGetMemObjectInfo": 20,
    "clCreateKernel": 34, "clSetKernelArg": 38, "clWaitForEvents": 41, "clGetEventInfo": 42,
    "clFinish": 47, "clEnqueueReadBuffer": 48, "clEnqueueWriteBuffer": 49, "clEnqueueCopyBuffer": 50,
    "clEnqueueCopyImageToBuffer": 54, "clEnqueueMapBuffer": 56, "clEnqueueUnmapMemObject": 58, "clEnqueueNDRangeKernel": 59,
    "clCreateSubBuffer": 82, "clCreateUserEvent": 84, "clSetUserEventStatus": 85,
    "clEnqueueFillBuffer": 102, "clEnqueueMarkerWithWaitList": 105, "clSVMAlloc": 126,
    "clEnqueueSVMMemcpy": 129, "bufferSize": 149, "mapAndRoundTrip": 150,
}
A = 0x20  # argument bytes: small values, the live handles



def extended_copy(image, buffer, skew, image_region, buffer_extent):
    """An image-to-buffer copy whose region names an extended copy record:
    the origin, the region's shape byte (0xE0: the extended form) and
    words, the record (its placement byte, 48 parameter bytes, the channel
    type, eleven target words, the image region and the buffer extent), the
    offset and wait count, then the queue, image, buffer and two nulls."""
    record = [skew] + [0] * 48 + [0] + [1] * 11 + image_region + buffer_extent
    return ("clEnqueueCopyImageToBuffer", [0, 0, 0, 0, 0xE0, 0, 0, 0] + record + [0, 0, 0, image, buffer, 0xF0, 0xF0])


SEEDS = {
    "buffer_checks": [("bufferSize", [0, 5, 3, 1]), ("mapAndRoundTrip", [0, 20, 3, 1]),
                      ("mapAndRoundTrip", [1, 200, 0, 0])],
    "write_read_release": [("clCreateBuffer", [0, 13, 1, 0, 0]), ("clEnqueueWriteBuffer", [0, 1, 1, 0, 8] + [A] * 8),
                           ("clEnqueueReadBuffer", [0, 1, 1, 0, 8] + [A] * 8), ("clReleaseMemObject", [0]),
                           ("clFinish", [0])],
    "user_event_waits": [("clCreateUserEvent", [0, 0]), ("clEnqueueMarkerWithWaitList", [1, 1, 0x40, 0]),
                         ("clEnqueueFillBuffer", [1, 0, 4, 0, 8] + [A] * 8), ("clSetUserEventStatus", [0, 0]),
                         ("clFinish", [1])],
    "kernel_launch": [("clSetKernelArg", [0, 0, 5, 0]), ("clEnqueueNDRangeKernel", [0, 0, 1, 0, 8, 0, 8, 0] + [A] * 8),
                      ("clFinish", [0])],
    "queries": [("clGetDeviceInfo", [0, 100, 1, 6, 0, 0]), ("clGetMemObjectInfo", [0, 120, 2, 6, 0, 0]),
                ("clGetEventInfo", [0, 150, 3, 6, 0, 0])],
    "released_handles": [("clEnqueueWriteBuffer", [0, 0xA0, 1, 0, 8] + [A] * 8),
                         ("clReleaseMemObject", [0xA0]), ("clGetMemObjectInfo", [0xC0, 120, 2, 6, 0, 0])],
    "sub_buffer_copy": [("clCreateSubBuffer", [0, 13, 1, 0, 0] + [A] * 8),
                        ("clEnqueueCopyBuffer", [0, 0, 1, 0, 0, 8] + [A] * 8), ("clFinish", [0])],
    # Each pair of the three live memory objects, so that the image and a
    # buffer meet; a fitting record at an odd address and one whose region
    # is past the image.
    "copy_image_to_buffer_extended": [extended_copy(i, b, 0, [4, 4, 1], [4, 4, 1])
                                      for i in range(3) for b in range(3) if i != b] +
                                     [extended_copy(i, b, 1, [0xFF, 4, 1], [4, 0xFF, 1])
                                      for i in range(3) for b in range(3) if i != b],
    "svm_copy": [("clSVMAlloc", [0, 1, 13, 0]), ("clEnqueueSVMMemcpy", [0, 1, 0xD0, 0xD0, 8] + [A] * 8),
                 ("clFinish", [0])],
}


def main():
    write_seeds("cl_call_sequence", SEEDS, ENTRIES)


if __name__ == "__main__":
    main()
