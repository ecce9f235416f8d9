/* Preloaded into glmark2: writes the frame before the Nth buffer swap of the
 * process to a binary PPM and ends the process.
 *   FRAME_GRAB_OUT    the PPM to write (required; nothing is grabbed without it)
 *   FRAME_GRAB_FRAME  which swap to grab (default 1)
 * glmark2 looks its window-system entry points up with dlsym on the handle of
 * the library it opened, so dlsym is wrapped and the swap entry points are
 * handed out as the wrappers below.
 * The clock glmark2 itself reads stands still at its first reading, so every
 * scene draws its frame at time zero whatever the driver's speed; the
 * libraries keep the real clock. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <time.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef void* (*dlsym_fn)(void*, const char*);
typedef void* (*gpa_fn)(const char*);
typedef unsigned (*egl_swap_fn)(void*, void*);
typedef void (*glx_swap_fn)(void*, unsigned long);
typedef void (*get_iv_fn)(unsigned, int*);
typedef void (*read_px_fn)(int, int, int, int, unsigned, unsigned, void*);
typedef void (*bind_fb_fn)(unsigned, unsigned);
typedef void (*pixel_store_fn)(unsigned, int);

static dlsym_fn real_dlsym_fn;
static egl_swap_fn real_egl_swap;
static glx_swap_fn real_glx_swap;
static gpa_fn proc_address;
static int swaps;

static dlsym_fn real_dlsym(void) {
    if (!real_dlsym_fn) {
        real_dlsym_fn = (dlsym_fn)dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.34");
        if (!real_dlsym_fn) real_dlsym_fn = (dlsym_fn)dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.2.5");
    }
    return real_dlsym_fn;
}

static void* gl_entry(const char* name) { return proc_address ? proc_address(name) : NULL; }

/* Reads the default framebuffer's back buffer at the viewport the context was
 * made with and writes it bottom row last (PPM order). */
static void grab(void) {
    const char* out = getenv("FRAME_GRAB_OUT");
    const char* nth = getenv("FRAME_GRAB_FRAME");
    if (!out || !*out) return;
    if (++swaps < (nth ? atoi(nth) : 1)) return;
    get_iv_fn get_iv = (get_iv_fn)gl_entry("glGetIntegerv");
    read_px_fn read_px = (read_px_fn)gl_entry("glReadPixels");
    bind_fb_fn bind_fb = (bind_fb_fn)gl_entry("glBindFramebuffer");
    pixel_store_fn store = (pixel_store_fn)gl_entry("glPixelStorei");
    if (!get_iv || !read_px) {
        fprintf(stderr, "frame_grab: no glGetIntegerv/glReadPixels\n");
        _exit(3);
    }
    if (bind_fb) bind_fb(0x8D40 /* GL_FRAMEBUFFER */, 0);
    if (store) store(0x0D05 /* GL_PACK_ALIGNMENT */, 1);
    int vp[4] = {0, 0, 0, 0};
    const char* size = getenv("FRAME_GRAB_SIZE");
    if (!size || sscanf(size, "%dx%d", &vp[2], &vp[3]) != 2) get_iv(0x0BA2 /* GL_VIEWPORT */, vp);
    int w = vp[2], h = vp[3];
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) {
        fprintf(stderr, "frame_grab: bad frame size %dx%d\n", w, h);
        _exit(3);
    }
    unsigned char* px = malloc((size_t)w * h * 4);
    if (!px) _exit(3);
    read_px(0, 0, w, h, 0x1908 /* GL_RGBA */, 0x1401 /* GL_UNSIGNED_BYTE */, px);
    FILE* f = fopen(out, "wb");
    if (!f) {
        perror("frame_grab: open");
        _exit(3);
    }
    fprintf(f, "P6\n%d %d\n255\n", w, h);
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) fwrite(px + ((size_t)y * w + x) * 4, 1, 3, f);
    int bad = fclose(f) != 0;
    free(px);
    _exit(bad ? 3 : 0);
}

static unsigned egl_swap(void* dpy, void* surf) {
    grab();
    return real_egl_swap(dpy, surf);
}

static void glx_swap(void* dpy, unsigned long drawable) {
    grab();
    real_glx_swap(dpy, drawable);
}

void* dlsym(void* handle, const char* name) {
    dlsym_fn next = real_dlsym();
    if (!next) return NULL;
    void* sym = next(handle, name);
    if (!sym || !name) return sym;
    if (!strcmp(name, "eglSwapBuffers")) {
        real_egl_swap = (egl_swap_fn)sym;
        if (!proc_address) proc_address = (gpa_fn)next(handle, "eglGetProcAddress");
        return (void*)egl_swap;
    }
    if (!strcmp(name, "glXSwapBuffers")) {
        real_glx_swap = (glx_swap_fn)sym;
        if (!proc_address) proc_address = (gpa_fn)next(handle, "glXGetProcAddress");
        return (void*)glx_swap;
    }
    return sym;
}

/* The address range of the executable's loaded segments. */
static uintptr_t exe_lo, exe_hi;
static int exe_range(struct dl_phdr_info* info, size_t size, void* data) {
    (void)size;
    (void)data;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)* ph = &info->dlpi_phdr[i];
        if (ph->p_type != PT_LOAD) continue;
        uintptr_t lo = info->dlpi_addr + ph->p_vaddr, hi = lo + ph->p_memsz;
        if (!exe_lo || lo < exe_lo) exe_lo = lo;
        if (hi > exe_hi) exe_hi = hi;
    }
    return 1; /* the executable comes first */
}

typedef int (*clock_fn)(clockid_t, struct timespec*);
static struct timespec frozen[16];
static int frozen_set[16];

int clock_gettime(clockid_t id, struct timespec* ts) {
    static clock_fn next;
    if (!next) next = (clock_fn)real_dlsym()(RTLD_NEXT, "clock_gettime");
    int rc = next(id, ts);
    if (rc != 0 || id < 0 || id >= 16) return rc;
    uintptr_t caller = (uintptr_t)__builtin_return_address(0);
    if (!exe_hi) dl_iterate_phdr(exe_range, NULL);
    if (caller < exe_lo || caller >= exe_hi) return rc;
    if (!frozen_set[id]) {
        frozen[id] = *ts;
        frozen_set[id] = 1;
    }
    *ts = frozen[id];
    return rc;
}
