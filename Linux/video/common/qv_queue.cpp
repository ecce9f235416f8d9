// The bounded queue: a ring of element pointers between two threads.
#include "Linux/video/common/qv_queue.h"

#include <stdlib.h>

#include "Server/vpm/common/qv_log.h"

namespace {

int32_t qv_queue_init(qv_queue_t* q, uint32_t count) {
    q->items = static_cast<qv_queue_item*>(calloc(count, sizeof(qv_queue_item)));
    if (!q->items) {
        qv_log_error("malloc queue items failed!" QV_AT, "qv_queue_init", __LINE__);
        return -1;
    }
    for (uint32_t i = 0; i < count; ++i) q->items[i].next = &q->items[(i + 1) % count];
    q->head = q->tail = &q->items[0];
    q->capacity = int32_t(count);
    q->size = 0;
    q->status = QV_QUEUE_STOP;
    pthread_mutex_init(&q->mutex, nullptr);
    pthread_cond_init(&q->cond, nullptr);
    return 0;
}

}  // namespace

int32_t qv_queue_create(qv_queue_t** out, uint32_t count) {
    // A ring of no items would block its first producer for ever; one too
    // large for an i32 capacity cannot be counted.
    if (!out || count == 0 || count > uint32_t(INT32_MAX)) {
        qv_log_error("invalid input!" QV_AT, QV_WHERE);
        return QV_QUEUE_INVALID;
    }
    auto* q = static_cast<qv_queue_t*>(calloc(1, sizeof(qv_queue_t)));
    if (!q) {
        qv_log_error("malloc failed!" QV_AT, QV_WHERE);
        return QV_QUEUE_INVALID;
    }
    if (qv_queue_init(q, count) != 0) {
        qv_log_error("queue_init failed!" QV_AT, QV_WHERE);
        free(q);
        return QV_QUEUE_INVALID;
    }
    *out = q;
    return QV_QUEUE_OK;
}

int32_t qv_queue(qv_queue_t* queue, void* element) {
    if (!queue || !element) {
        qv_log_error("invalid input!" QV_AT, QV_WHERE);
        return QV_QUEUE_INVALID;
    }
    int32_t result = QV_QUEUE_OK;
    pthread_mutex_lock(&queue->mutex);
    if (queue->status == QV_QUEUE_STOP) {
        qv_log_debug("status is stop! quit to queue!" QV_AT, QV_WHERE);
        result = QV_QUEUE_STOPPED;
    } else {
        while (queue->size >= queue->capacity) {
            pthread_cond_wait(&queue->cond, &queue->mutex);
            if (queue->status == QV_QUEUE_STOP) {
                result = QV_QUEUE_STOPPED;
                break;
            }
            if (queue->size >= queue->capacity) qv_log_debug("continue to queue!" QV_AT, QV_WHERE);
        }
        if (result == QV_QUEUE_OK) {
            if (queue->size != 0) queue->tail = queue->tail->next;
            queue->tail->element = element;
            ++queue->size;
        }
    }
    pthread_mutex_unlock(&queue->mutex);
    pthread_cond_signal(&queue->cond);
    return result;
}

int32_t qv_dequeue(qv_queue_t* queue, void** out) {
    if (!queue) {
        qv_log_error("invalid input!" QV_AT, QV_WHERE);
        return QV_QUEUE_INVALID;
    }
    // Nowhere to put the element is as invalid as no queue.
    if (!out) {
        qv_log_error("invalid input!" QV_AT, QV_WHERE);
        return QV_QUEUE_INVALID;
    }
    *out = nullptr;
    int32_t result = QV_QUEUE_OK;
    pthread_mutex_lock(&queue->mutex);
    if (queue->status == QV_QUEUE_STOP) {
        result = QV_QUEUE_STOPPED;
    } else {
        while (queue->size == 0) {
            pthread_cond_wait(&queue->cond, &queue->mutex);
            if (queue->status == QV_QUEUE_STOP) {
                result = QV_QUEUE_STOPPED;
                break;
            }
            if (queue->size == 0) qv_log_debug("continue to dequeue!" QV_AT, QV_WHERE);
        }
        if (result == QV_QUEUE_OK) {
            qv_queue_item* item = queue->head;
            if (!item->element) {
                qv_log_error("dequeue failed!" QV_AT, QV_WHERE);
                result = QV_QUEUE_STOPPED;
            } else {
                *out = item->element;
                item->element = nullptr;
                queue->head = item->next;
                if (--queue->size == 0) queue->tail = queue->head;
            }
        }
    }
    pthread_mutex_unlock(&queue->mutex);
    pthread_cond_signal(&queue->cond);
    return result;
}

uint32_t qv_get_element_size(qv_queue_t* queue) {
    if (!queue) {
        qv_log_error("invalid input!" QV_AT, QV_WHERE);
        return 0;
    }
    pthread_mutex_lock(&queue->mutex);
    const uint32_t size = uint32_t(queue->size);
    pthread_mutex_unlock(&queue->mutex);
    return size;
}

void qv_queue_set_status(qv_queue_t* queue, int32_t status) {
    if (!queue) return;
    pthread_mutex_lock(&queue->mutex);
    queue->status = status;
    pthread_mutex_unlock(&queue->mutex);
}

void qv_queue_signal(qv_queue_t* queue) {
    if (queue) pthread_cond_signal(&queue->cond);
}

void qv_queue_destroy(qv_queue_t* queue) {
    if (!queue) return;
    free(queue->items);
    pthread_mutex_destroy(&queue->mutex);
    pthread_cond_destroy(&queue->cond);
    free(queue);
}
