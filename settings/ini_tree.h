// The tree the INI parser builds over a loaded text: the root's children are the sections in file
// order, a section's children are its keys in file order, and a key has at most one child, its
// value. Nodes hold character ranges of the text, not copies of it.
#pragma once

#include <cstddef>

namespace orvexa::settings {

// A range of the text's characters; `last` is inclusive, so an empty range has last = first - 1.
struct DataStruct {
    std::ptrdiff_t first = 0;
    std::ptrdiff_t last = -1;

    [[nodiscard]] std::ptrdiff_t Length() const { return last - first + 1; }
};

struct CTreeNode {
    DataStruct data;                 // the root's is empty
    CTreeNode* next = nullptr;       // the next sibling
    CTreeNode* child = nullptr;      // the first child
    CTreeNode* lastChild = nullptr;  // so that appending to a long section takes no walk
};

// A first-in, first-out queue of nodes that links them through their own sibling pointers, so
// freeing the tree needs no memory and no recursion however long or wide the tree is.
class CQueue {
  public:
    // Appends a chain of siblings, `first` through `last`; `last` has no next sibling.
    void PushChain(CTreeNode* first, CTreeNode* last);
    // The front node, or null when the queue is empty.
    CTreeNode* Pop();
    [[nodiscard]] bool IsEmpty() const { return head_ == nullptr; }

  private:
    CTreeNode* head_ = nullptr;
    CTreeNode* tail_ = nullptr;
};

class CTree {
  public:
    CTree() = default;
    ~CTree() { Clear(); }
    CTree(const CTree&) = delete;
    CTree& operator=(const CTree&) = delete;

    // Replaces the tree with a lone root; false when there is no memory for it.
    [[nodiscard]] bool MakeRoot();
    [[nodiscard]] CTreeNode* Root() const { return root_; }
    // Adds a node after the parent's last child; null when there is no memory for it.
    [[nodiscard]] CTreeNode* AppendChild(CTreeNode& parent, const DataStruct& data);
    // Frees every node, breadth-first.
    void Clear();

  private:
    CTreeNode* root_ = nullptr;
};

}  // namespace orvexa::settings
