/* Records the buffers an application renders through libva, for the seed
 * corpus of va_h264_convert (va_h264_seeds.py builds it and preloads it into
 * ffmpeg). The bytes handed to vaCreateBuffer are kept by buffer id; every
 * vaBeginPicture, rendered buffer and vaEndPicture appends a record to the
 * file VA_CAPTURE names: four 32-bit words (tag, a, b, byte count) and the
 * bytes. Tags: 1 begin (a: render target), 2 buffer (a: type, b: elements),
 * 3 end. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <va/va.h>

struct kept {
    VABufferID id;
    uint32_t type, count, length;
    unsigned char* bytes;
    struct kept* next;
};

static struct kept* keptList;
static FILE* out;

static void put(uint32_t tag, uint32_t a, uint32_t b, const void* bytes, uint32_t length) {
    if (out == NULL) {
        const char* path = getenv("VA_CAPTURE");
        if (path == NULL || (out = fopen(path, "ab")) == NULL) return;
    }
    const uint32_t head[4] = {tag, a, b, length};
    fwrite(head, sizeof head, 1, out);
    if (length != 0) fwrite(bytes, length, 1, out);
    fflush(out);
}

static struct kept* find(VABufferID id) {
    for (struct kept* k = keptList; k != NULL; k = k->next)
        if (k->id == id) return k;
    return NULL;
}

static void* next(const char* name) { return dlsym(RTLD_NEXT, name); }

VAStatus vaCreateBuffer(VADisplay dpy, VAContextID context, VABufferType type, unsigned int size, unsigned int count,
                        void* data, VABufferID* id) {
    VAStatus (*call)(VADisplay, VAContextID, VABufferType, unsigned int, unsigned int, void*, VABufferID*) =
        next("vaCreateBuffer");
    const VAStatus status = call(dpy, context, type, size, count, data, id);
    if (status != VA_STATUS_SUCCESS || data == NULL) return status;
    struct kept* k = find(*id);
    if (k == NULL) {
        k = calloc(1, sizeof *k);
        if (k == NULL) return status;
        k->next = keptList;
        keptList = k;
    }
    free(k->bytes);
    k->id = *id;
    k->type = (uint32_t)type;
    k->count = count;
    k->length = size * count;
    k->bytes = malloc(k->length ? k->length : 1);
    if (k->bytes != NULL) memcpy(k->bytes, data, k->length);
    return status;
}

VAStatus vaBeginPicture(VADisplay dpy, VAContextID context, VASurfaceID target) {
    VAStatus (*call)(VADisplay, VAContextID, VASurfaceID) = next("vaBeginPicture");
    put(1, target, 0, NULL, 0);
    return call(dpy, context, target);
}

VAStatus vaRenderPicture(VADisplay dpy, VAContextID context, VABufferID* buffers, int count) {
    VAStatus (*call)(VADisplay, VAContextID, VABufferID*, int) = next("vaRenderPicture");
    for (int i = 0; i < count; ++i) {
        const struct kept* k = find(buffers[i]);
        if (k != NULL && k->bytes != NULL) put(2, k->type, k->count, k->bytes, k->length);
    }
    return call(dpy, context, buffers, count);
}

VAStatus vaEndPicture(VADisplay dpy, VAContextID context) {
    VAStatus (*call)(VADisplay, VAContextID) = next("vaEndPicture");
    put(3, 0, 0, NULL, 0);
    return call(dpy, context);
}
