#include <gtest/gtest.h>

#include <vector>

#include "core/services/utl_link_list.h"

namespace {

struct Rec {
    CIL2_LINKLIST_NODE node;
    int id;
};

std::vector<int> ids(CIL2_LINKLIST_NODE* head) {
    std::vector<int> out;
    for (CIL2_LINKLIST_NODE* n = head->next; n != head && out.size() < 16; n = n->next)
        out.push_back(reinterpret_cast<Rec*>(n)->id);
    return out;
}

TEST(LinkList, CircularListAroundHead) {
    CIL2_LINKLIST_NODE head{&head, &head};
    Rec a{{}, 1}, b{{}, 2}, c{{}, 3};
    utlLinkListInsertAfter(&head, &a.node);  // before the head = append
    utlLinkListInsertAfter(&head, &c.node);
    utlLinkListInsert(&a.node, &b.node);  // right after a
    EXPECT_EQ(ids(&head), (std::vector<int>{1, 2, 3}));

    utlLinkListDelete(&b.node);
    EXPECT_EQ(ids(&head), (std::vector<int>{1, 3}));
    EXPECT_EQ(b.node.prev, &b.node);
    EXPECT_EQ(b.node.next, &b.node);
    EXPECT_EQ(c.node.prev, &a.node);
}

TEST(LinkList, OpenListEndsAreNull) {
    Rec a{{nullptr, nullptr}, 1}, b{{}, 2}, z{{}, 0};
    utlLinkListInsert(&a.node, &b.node);  // a <-> b, b.next null
    EXPECT_EQ(b.node.next, nullptr);
    utlLinkListInsertAfter(&a.node, &z.node);  // z <-> a, z.prev null
    EXPECT_EQ(z.node.prev, nullptr);
    EXPECT_EQ(a.node.prev, &z.node);

    utlLinkListDelete(&z.node);  // the first element: only its next neighbour is joined
    EXPECT_EQ(a.node.prev, nullptr);
    utlLinkListDelete(&b.node);
    EXPECT_EQ(a.node.next, nullptr);
}

}  // namespace
