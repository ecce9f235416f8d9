// Entry points of libtovioclasm.
