/*
 * CTree owns every node. AppendChild links a new node after the parent's lastChild, and Clear
 * frees the tree breadth-first through a CQueue that threads the pending nodes together by their
 * own next pointers.
 */
#include "settings/ini_tree.h"

#include <new>

namespace orvexa::settings {

void CQueue::PushChain(CTreeNode* first, CTreeNode* last) {
    if (first == nullptr || last == nullptr) {
        return;
    }
    // An empty queue takes the chain as its head. Otherwise the chain hangs off the tail, whose
    // next is null because it ended an earlier chain.
    if (tail_ == nullptr) {
        head_ = first;
    } else {
        tail_->next = first;
    }
    tail_ = last;
}

CTreeNode* CQueue::Pop() {
    CTreeNode* front = head_;
    if (front != nullptr) {
        head_ = front->next;
        // Resetting tail_ when the last node leaves lets the next PushChain start a new head.
        if (head_ == nullptr) {
            tail_ = nullptr;
        }
    }
    return front;
}

bool CTree::MakeRoot() {
    Clear();
    root_ = new (std::nothrow) CTreeNode();
    return root_ != nullptr;
}

CTreeNode* CTree::AppendChild(CTreeNode& parent, const DataStruct& data) {
    auto* node = new (std::nothrow) CTreeNode();
    if (node == nullptr) {
        return nullptr;
    }
    node->data = data;
    if (parent.lastChild == nullptr) {
        parent.child = node;
    } else {
        parent.lastChild->next = node;
    }
    parent.lastChild = node;
    return node;
}

void CTree::Clear() {
    CQueue queue;
    queue.PushChain(root_, root_);
    root_ = nullptr;
    // The children are queued before the node is deleted because their pointers are read from it,
    // and Pop has already taken its next.
    while (CTreeNode* node = queue.Pop()) {
        queue.PushChain(node->child, node->lastChild);
        delete node;
    }
}

}  // namespace orvexa::settings
