#pragma once
// The one ordered tree under every map and set of the framework: a red-black
// tree of pooled nodes {left, right, parent, red, key, value}, unique keys.
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "Core/Memory/PoolAllocator.h"

namespace dax {

struct RBNodeBase {
    RBNodeBase* left;
    RBNodeBase* right;
    RBNodeBase* parent;
    int32_t red;
};

struct RBTreeHead {
    RBNodeBase* root = nullptr;
    int32_t count = 0;
};

// Rebalances after a red node was linked under parent (null for a new root).
void rbTreeInsertFixup(RBTreeHead& head, RBNodeBase* node, RBNodeBase* parent);
// Unlinks node and rebalances. Other nodes are relinked, never copied, so
// pointers to them stay valid. The caller frees node and lowers the count.
void rbTreeRemoveNode(RBTreeHead& head, RBNodeBase* node);
// In-order walk: the smallest node (null for an empty tree) and the next one.
RBNodeBase* rbTreeFirst(RBNodeBase* root);
RBNodeBase* rbTreeNext(RBNodeBase* node);

// A node with no value (sets).
struct RBNoValue {};

template <typename K, typename V>
struct RBNode : RBNodeBase {
    K key;
    V value;
};

// Three-way order of plain keys: integers as signed values, pointers as
// unsigned addresses.
struct RBPlainKeyOrder {
    template <typename K>
    int32_t operator()(const K& a, const K& b) const {
        if constexpr (std::is_pointer_v<K>) {
            const auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
            return x < y ? -1 : (x > y ? 1 : 0);
        } else {
            return a < b ? -1 : (a > b ? 1 : 0);
        }
    }
};

// An ordered map (or, with RBNoValue, a set) on the red-black tree. Order is a
// three-way comparison int32_t(const K& stored, const Q& wanted), so lookups
// may take any key form the order accepts. New entries get a value-initialised
// value (an empty string, a zero, an empty nested tree).
template <typename K, typename V, typename Order = RBPlainKeyOrder>
class CRBTree {
public:
    using Node = RBNode<K, V>;

    CRBTree() = default;
    CRBTree(const CRBTree& other) { copyFrom(other); }
    CRBTree& operator=(const CRBTree& other) {
        if (this != &other) {
            clear();
            copyFrom(other);
        }
        return *this;
    }
    CRBTree(CRBTree&& other) noexcept : head(other.head) { other.head = {}; }
    CRBTree& operator=(CRBTree&& other) noexcept {
        if (this != &other) {
            clear();
            head = other.head;
            other.head = {};
        }
        return *this;
    }
    ~CRBTree() { clear(); }

    int32_t count() const noexcept { return head.count; }
    bool isEmpty() const noexcept { return head.count == 0; }
    Node* root() const noexcept { return static_cast<Node*>(head.root); }

    template <typename Q>
    Node* find(const Q& key) const {
        RBNodeBase* n = head.root;
        while (n) {
            const int32_t c = Order{}(static_cast<Node*>(n)->key, key);
            if (c == 0) return static_cast<Node*>(n);
            n = c > 0 ? n->left : n->right;
        }
        return nullptr;
    }

    // The node with the smallest key above key (not equal), or null.
    template <typename Q>
    Node* findAbove(const Q& key) const {
        RBNodeBase* n = head.root;
        RBNodeBase* best = nullptr;
        while (n) {
            if (Order{}(static_cast<Node*>(n)->key, key) > 0) {
                best = n;
                n = n->left;
            } else {
                n = n->right;
            }
        }
        return static_cast<Node*>(best);
    }

    // The node of key, inserted when missing (inserted reports which).
    template <typename Q>
    Node* findOrInsert(const Q& key, bool* inserted = nullptr) {
        RBNodeBase* parent = nullptr;
        RBNodeBase** link = &head.root;
        while (*link) {
            parent = *link;
            const int32_t c = Order{}(static_cast<Node*>(parent)->key, key);
            if (c == 0) {
                if (inserted) *inserted = false;
                return static_cast<Node*>(parent);
            }
            link = c > 0 ? &parent->left : &parent->right;
        }
        Node* node = newNode(key);
        node->parent = parent;
        node->red = parent ? 1 : 0;
        *link = node;
        ++head.count;
        if (parent) rbTreeInsertFixup(head, node, parent);
        if (inserted) *inserted = true;
        return node;
    }

    // Unlinks and frees one node of this tree.
    void remove(Node* node) {
        rbTreeRemoveNode(head, node);
        --head.count;
        freeNode(node);
    }

    template <typename Q>
    bool erase(const Q& key) {
        Node* node = find(key);
        if (node) remove(node);
        return node != nullptr;
    }

    void clear() {
        destroyNodes(root());
        head = {};
    }

    Node* first() const { return static_cast<Node*>(rbTreeFirst(head.root)); }
    static Node* next(Node* node) { return static_cast<Node*>(rbTreeNext(node)); }

    // Frees a subtree: left, right, then the node with what it owns.
    static void destroyNodes(Node* node) {
        while (node) {
            destroyNodes(static_cast<Node*>(node->left));
            Node* right = static_cast<Node*>(node->right);
            freeNode(node);
            node = right;
        }
    }

    // Deep copy of a subtree with the same shape and colours.
    static Node* copyNodes(const Node* node, RBNodeBase* parent) {
        if (!node) return nullptr;
        Node* copy = static_cast<Node*>(poolAlloc(sizeof(Node)));
        new (copy) Node{{nullptr, nullptr, parent, node->red}, node->key, node->value};
        copy->left = copyNodes(static_cast<const Node*>(node->left), copy);
        copy->right = copyNodes(static_cast<const Node*>(node->right), copy);
        return copy;
    }

    RBTreeHead head;

private:
    template <typename Q>
    static Node* newNode(const Q& key) {
        Node* node = static_cast<Node*>(poolAlloc(sizeof(Node)));
        new (node) Node{{nullptr, nullptr, nullptr, 0}, K(key), V()};
        return node;
    }
    static void freeNode(Node* node) {
        node->~Node();
        freePoolBlock(node);
    }
    void copyFrom(const CRBTree& other) {
        head.root = copyNodes(other.root(), nullptr);
        head.count = other.head.count;
    }
};

// The integer-keyed trees.
using CIntSet = CRBTree<int32_t, RBNoValue>;
using CIntTreeMap = CRBTree<int32_t, CIntSet>;
template <typename V>
using CIntKeyMap = CRBTree<int32_t, V>;

inline CIntSet::Node* intTreeFindOrInsert(CIntSet& tree, int32_t key) { return tree.findOrInsert(key); }
inline CIntTreeMap::Node* intTreeMapFindOrInsert(CIntTreeMap& tree, int32_t key) {
    return tree.findOrInsert(key);
}
inline void intTreeFreeNodes(CIntSet::Node* node) { CIntSet::destroyNodes(node); }
template <typename V>
void podMapDestroyNodes(typename CIntKeyMap<V>::Node* node) { CIntKeyMap<V>::destroyNodes(node); }

} // namespace dax
