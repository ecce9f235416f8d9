#include "core/services/utl_link_list.h"

extern "C" {

void utlLinkListDelete(CIL2_LINKLIST_NODE* node) {
    if (node->prev) node->prev->next = node->next;
    if (node->next) node->next->prev = node->prev;
    node->prev = node->next = node;
}

void utlLinkListInsert(CIL2_LINKLIST_NODE* node, CIL2_LINKLIST_NODE* newNode) {
    newNode->prev = node;
    newNode->next = node->next;
    if (node->next) node->next->prev = newNode;
    node->next = newNode;
}

void utlLinkListInsertAfter(CIL2_LINKLIST_NODE* node, CIL2_LINKLIST_NODE* newNode) {
    newNode->next = node;
    newNode->prev = node->prev;
    if (node->prev) node->prev->next = newNode;
    node->prev = newNode;
}

}  // extern "C"
