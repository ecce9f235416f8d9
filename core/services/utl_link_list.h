// Intrusive doubly linked list: the caller embeds the node at the start of its
// record. Lists may be open (ends are null) or circular around a head node.
#pragma once

struct CIL2_LINKLIST_NODE {
    CIL2_LINKLIST_NODE* prev;
    CIL2_LINKLIST_NODE* next;
};

extern "C" {

// Joins the node's neighbours (where present); the node then points to itself.
void utlLinkListDelete(CIL2_LINKLIST_NODE* node);
// Puts newNode right after node.
void utlLinkListInsert(CIL2_LINKLIST_NODE* node, CIL2_LINKLIST_NODE* newNode);
// Puts newNode right before node; on a circular list's head this appends.
void utlLinkListInsertAfter(CIL2_LINKLIST_NODE* node, CIL2_LINKLIST_NODE* newNode);

}  // extern "C"
