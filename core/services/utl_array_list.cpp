#include "core/services/utl_array_list.h"

#include <cstring>

#include "core/services/os.h"

namespace {

// Elements are laid out at a stride rounded up to 8 bytes so that the links and
// the caller's data stay naturally aligned whatever element size is asked for.
// The list remembers the caller's size separately for comparisons.
struct ListImpl {
    UTL_ARRAYLIST pub;
    uint32_t stride;
};

ListImpl* impl(UTL_ARRAYLIST* list) { return reinterpret_cast<ListImpl*>(list); }

uint32_t strideOf(UTL_ARRAYLIST* list) { return impl(list)->stride; }

UTL_ARRAYLIST_LINK& link(UTL_ARRAYLIST* list, int32_t index) {
    return *reinterpret_cast<UTL_ARRAYLIST_LINK*>(list->elements + size_t(index) * strideOf(list));
}

bool inside(const UTL_ARRAYLIST* list, int32_t index) { return list && index >= 0 && uint32_t(index) < list->capacity; }

bool detached(UTL_ARRAYLIST* list, int32_t index) {
    const UTL_ARRAYLIST_LINK& l = link(list, index);
    return l.prev == index && l.next == index;
}

// Unlinks index from the circular list whose head is *head.
void unlinkFrom(UTL_ARRAYLIST* list, int32_t* head, int32_t index) {
    UTL_ARRAYLIST_LINK& l = link(list, index);
    if (l.next == index) {
        *head = -1;
    } else {
        link(list, l.prev).next = l.next;
        link(list, l.next).prev = l.prev;
        if (*head == index) *head = l.next;
    }
    l.prev = l.next = index;
}

// Links a detached element just before *head (the last place of a circular
// list) or makes it the only element.
void linkBefore(UTL_ARRAYLIST* list, int32_t* head, int32_t index) {
    if (*head < 0) {
        *head = index;
        return;
    }
    UTL_ARRAYLIST_LINK& h = link(list, *head);
    UTL_ARRAYLIST_LINK& l = link(list, index);
    l.prev = h.prev;
    l.next = *head;
    link(list, h.prev).next = index;
    h.prev = index;
}

}  // namespace

extern "C" {

UTL_ARRAYLIST* utlArrayListCreate(uint32_t elementSize, uint32_t capacity) {
    if (elementSize < sizeof(UTL_ARRAYLIST_LINK) || capacity == 0) return nullptr;
    void* mem = nullptr;
    if (osAllocMem(sizeof(ListImpl), OS_TAG_GENERAL, &mem) != OS_OK) return nullptr;
    ListImpl* li = static_cast<ListImpl*>(mem);
    li->pub.elementSize = elementSize;
    li->stride = (elementSize + 7u) & ~7u;
    li->pub.freeHead = -1;
    li->pub.usedHead = -1;
    if (utliArrayListSetSize(&li->pub, capacity) != CORE_OK) {
        osFreeMem(li);
        return nullptr;
    }
    return &li->pub;
}

void utlArrayListDestroy(UTL_ARRAYLIST* list) {
    if (!list) return;
    osFreeMem(list->elements);
    osFreeMem(impl(list));
}

uint32_t utliArrayListSetSize(UTL_ARRAYLIST* list, uint32_t newCapacity) {
    const uint32_t old = list->capacity;
    if (newCapacity <= old) return CORE_OK;
    const uint64_t bytes = uint64_t(newCapacity) * strideOf(list);
    if (newCapacity > uint32_t(INT32_MAX) || bytes > UINT32_MAX) return CORE_ERR_OUT_OF_MEMORY;

    void* mem = nullptr;
    if (osAllocMem(uint32_t(bytes), OS_TAG_GENERAL, &mem) != OS_OK) return CORE_ERR_OUT_OF_MEMORY;
    if (list->elements) {
        std::memcpy(mem, list->elements, size_t(old) * strideOf(list));
        osFreeMem(list->elements);
    }
    list->elements = static_cast<uint8_t*>(mem);  // new elements arrive zero-filled

    const int32_t first = int32_t(old);
    const int32_t last = int32_t(newCapacity - 1);
    for (int32_t i = first; i <= last; ++i) {
        link(list, i).prev = i - 1;
        link(list, i).next = i + 1;
    }
    if (list->freeHead < 0) {
        // The last new element heads the circle, so a fresh list hands out its
        // last index first and then counts up from 0.
        link(list, first).prev = last;
        link(list, last).next = first;
        list->freeHead = last;
    } else {
        const int32_t head = list->freeHead;
        const int32_t tail = link(list, head).prev;
        link(list, tail).next = first;
        link(list, first).prev = tail;
        link(list, last).next = head;
        link(list, head).prev = last;
    }
    list->capacity = newCapacity;
    return CORE_OK;
}

int32_t utlArrayListNew(UTL_ARRAYLIST* list) {
    if (!list) return -1;
    if (list->freeHead < 0) {
        const uint64_t doubled = uint64_t(list->capacity) * 2;
        if (doubled > UINT32_MAX || utliArrayListSetSize(list, uint32_t(doubled)) != CORE_OK) return -1;
    }
    const int32_t index = list->freeHead;
    unlinkFrom(list, &list->freeHead, index);
    std::memset(&link(list, index), 0, strideOf(list));
    link(list, index).prev = link(list, index).next = index;
    return index;
}

uint32_t utlArrayListAdd(UTL_ARRAYLIST* list, int32_t index, int atEnd) {
    if (!list) return 0;
    if (!inside(list, index) || !detached(list, index) || index == list->usedHead || index == list->freeHead)
        return list->count;
    linkBefore(list, &list->usedHead, index);
    if (!atEnd) list->usedHead = index;
    return ++list->count;
}

uint32_t utlArrayListInsert(UTL_ARRAYLIST* list, int32_t index, int32_t after) {
    if (!list) return 0;
    if (!inside(list, index) || !detached(list, index) || index == list->usedHead || index == list->freeHead)
        return list->count;
    if (list->usedHead < 0) {
        list->usedHead = index;
        return ++list->count;
    }
    if (!inside(list, after)) return list->count;
    UTL_ARRAYLIST_LINK& a = link(list, after);
    UTL_ARRAYLIST_LINK& l = link(list, index);
    l.prev = after;
    l.next = a.next;
    link(list, a.next).prev = index;
    a.next = index;
    return ++list->count;
}

int32_t utlArrayListDelete(UTL_ARRAYLIST* list, int32_t index) {
    if (!list) return -1;
    if (!inside(list, index) || list->count == 0) return list->usedHead;
    // A detached element that is not the used head is in no list.
    if (detached(list, index) && index != list->usedHead) return list->usedHead;
    unlinkFrom(list, &list->usedHead, index);
    linkBefore(list, &list->freeHead, index);
    list->freeHead = index;
    --list->count;
    return list->usedHead;
}

int32_t utlArrayListReserve(UTL_ARRAYLIST* list, int32_t index) {
    if (!inside(list, index) || list->freeHead < 0) return -1;
    // Reserving is done once, right after creation, so a walk that proves the
    // element is free costs little and keeps a wrong index from tearing both
    // lists apart.
    int32_t i = list->freeHead;
    do {
        if (i == index) {
            unlinkFrom(list, &list->freeHead, index);
            linkBefore(list, &list->usedHead, index);
            list->usedHead = index;
            ++list->count;
            return index;
        }
        i = link(list, i).next;
    } while (i != list->freeHead);
    return -1;
}

void utlArrayListDeleteAll(UTL_ARRAYLIST* list) {
    if (!list) return;
    while (list->usedHead >= 0) utlArrayListDelete(list, list->usedHead);
}

void* utlArrayListGetAt(UTL_ARRAYLIST* list, int32_t index) {
    return inside(list, index) ? &link(list, index) : nullptr;
}

int32_t utlArrayListGetHead(UTL_ARRAYLIST* list) { return list ? list->usedHead : -1; }

uint32_t utlArrayListGetCount(UTL_ARRAYLIST* list) { return list ? list->count : 0; }

int32_t utlArrayListGetNext(UTL_ARRAYLIST* list, int32_t index) {
    return inside(list, index) ? link(list, index).next : -1;
}

int32_t utlArrayListLookFor(UTL_ARRAYLIST* list, const void* data) {
    if (!list || !data || list->usedHead < 0) return -1;
    const size_t bytes = list->elementSize - sizeof(UTL_ARRAYLIST_LINK);
    int32_t i = list->usedHead;
    do {
        if (std::memcmp(&link(list, i) + 1, data, bytes) == 0) return i;
        i = link(list, i).next;
    } while (i != list->usedHead);
    return -1;
}

}  // extern "C"
