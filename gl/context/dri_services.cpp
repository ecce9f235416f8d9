// The process-wide services lock and the counted mutexes it guards; the
// rest of the screen services record is the loader face's
// (gl/dri/dri_services.cpp).
#include "gl/context/dri_services.h"

#include <pthread.h>

namespace {

pthread_mutex_t g_servicesLock = PTHREAD_MUTEX_INITIALIZER;

struct ServicesGuard {
    ServicesGuard() { pthread_mutex_lock(&g_servicesLock); }
    ~ServicesGuard() { pthread_mutex_unlock(&g_servicesLock); }
};

}  // namespace

pthread_mutex_t* servicesLock() { return &g_servicesLock; }

void countedMutexInit(CountedMutex* m) {
    ServicesGuard guard;
    if (m->users++ == 0) pthread_mutex_init(&m->mutex, nullptr);
}

void countedMutexRelease(CountedMutex* m) {
    ServicesGuard guard;
    if (m->users <= 0) return;
    if (m->users-- == 1) pthread_mutex_destroy(&m->mutex);
}
