// The unlimited queue: a newest-first list of element pointers.
#include <stdlib.h>

#include "Server/vpm/common/qv_log.h"
#include "Linux/video/common/qv_queue.h"

int32_t qv_unlimited_queue_create(qv_unlimited_queue_t** out) {
    if (!out) {
        qv_log_error("invalid input!" QV_AT, QV_WHERE);
        return -1;
    }
    auto* handle = static_cast<qv_unlimited_queue_t*>(calloc(1, sizeof(qv_unlimited_queue_t)));
    if (!handle) {
        qv_log_error("malloc failed!" QV_AT, QV_WHERE);
        return -1;
    }
    handle->cell = static_cast<qv_unlimited_cell*>(calloc(1, sizeof(qv_unlimited_cell)));
    if (!handle->cell) {
        qv_log_error("malloc failed!" QV_AT, QV_WHERE);
        free(handle);
        return -1;
    }
    *out = handle;
    return 0;
}

int32_t qv_unlimited_queue(qv_unlimited_queue_t* handle, void* element) {
    if (!handle || !element) {
        qv_log_error("invalid input!" QV_AT, QV_WHERE);
        return -1;
    }
    auto* node = static_cast<qv_unlimited_node*>(malloc(sizeof(qv_unlimited_node)));
    if (!node) {
        qv_log_error("malloc unlimited queue element failed!" QV_AT, QV_WHERE);
        return -1;
    }
    *node = {handle->cell->first, element};
    handle->cell->first = node;
    return 0;
}

void* qv_unlimited_queue_get_element(qv_unlimited_queue_t* handle, void* element, int32_t remove) {
    if (!handle) {
        qv_log_error("invalid input!" QV_AT, QV_WHERE);
        return nullptr;
    }
    qv_unlimited_node** link = &handle->cell->first;
    while (*link && element && (*link)->element != element) link = &(*link)->next;
    qv_unlimited_node* node = *link;
    if (!node) return nullptr;
    void* found = node->element;
    if (remove) {
        *link = node->next;
        free(node);
    }
    return found;
}

void qv_unlimited_queue_destroy(qv_unlimited_queue_t* handle) {
    if (!handle) return;
    for (qv_unlimited_node* node = handle->cell->first; node;) {
        qv_unlimited_node* next = node->next;
        free(node);
        node = next;
    }
    free(handle->cell);
    free(handle);
}
