// Two small containers of element pointers; neither owns its elements.
//
// qv_queue_t: a fixed-capacity ring with one mutex and one condition
// variable, handing work from one producer thread to one consumer thread.
// The producer waits while the ring is full, the consumer while it is
// empty; a stopper sets status QV_QUEUE_STOP and signals, which releases
// both. A new queue is stopped: its owner sets QV_QUEUE_CONTINUE first.
//
// qv_unlimited_queue_t: an unsynchronised singly linked list, newest first,
// used for lookups and recycling under the caller's own lock.
#pragma once

#include <pthread.h>

#include <cstdint>

enum : int32_t {
    QV_QUEUE_STOP = 1,
    QV_QUEUE_CONTINUE = 2,
};

// Results of the bounded queue.
enum : int32_t {
    QV_QUEUE_OK = 0,
    QV_QUEUE_INVALID = -1,
    QV_QUEUE_STOPPED = -2,  // stopped, or nothing to take
};

struct qv_queue_item {
    qv_queue_item* next;
    void* element;  // null when empty
};

struct qv_queue_t {
    qv_queue_item* head;   // next item to take
    qv_queue_item* tail;   // last item filled (== head while empty)
    qv_queue_item* items;  // capacity items in a ring
    int32_t capacity;
    int32_t size;
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    int32_t status;  // QV_QUEUE_STOP or QV_QUEUE_CONTINUE
};

struct qv_unlimited_node {
    qv_unlimited_node* next;
    void* element;
};
struct qv_unlimited_cell {
    qv_unlimited_node* first;  // most recently added
};
struct qv_unlimited_queue_t {
    qv_unlimited_cell* cell;
};

int32_t qv_queue_create(qv_queue_t** out, uint32_t count);
int32_t qv_queue(qv_queue_t* queue, void* element);  // append, waiting while full
int32_t qv_dequeue(qv_queue_t* queue, void** out);   // oldest, waiting while empty
uint32_t qv_get_element_size(qv_queue_t* queue);     // filled items
void qv_queue_set_status(qv_queue_t* queue, int32_t status);
void qv_queue_signal(qv_queue_t* queue);
void qv_queue_destroy(qv_queue_t* queue);

int32_t qv_unlimited_queue_create(qv_unlimited_queue_t** out);
int32_t qv_unlimited_queue(qv_unlimited_queue_t* handle, void* element);  // add at the front
// element null: the newest element; else that element when it is listed
// (null otherwise). With remove set, its node is unlinked.
void* qv_unlimited_queue_get_element(qv_unlimited_queue_t* handle, void* element, int32_t remove);
void qv_unlimited_queue_destroy(qv_unlimited_queue_t* handle);
