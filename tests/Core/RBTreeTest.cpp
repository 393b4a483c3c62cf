/*
 * Holds the trees to the red-black rules after inserts, removals and copies. checkTree tests the
 * root and starts checkSubtree, which walks down through the nodes, checks colours, parent links
 * and key order, and passes black heights back up. The random test also keeps a std::set alongside
 * as the model of what the tree must contain.
 */
#include "Core/Memory/RBTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

using namespace dax;

namespace {

// Checks every red-black rule and the links; returns the black height.
template <typename Node>
int checkSubtree(const RBNodeBase* n, const RBNodeBase* parent, int32_t& count, int depth, int& maxDepth) {
    // An empty subtree has black height 1, so a black leaf returns 2 and a red one 1.
    if (!n) return 1;
    EXPECT_EQ(n->parent, parent);
    if (n->red) {
        EXPECT_FALSE(n->left && n->left->red) << "red node with red child";
        EXPECT_FALSE(n->right && n->right->red) << "red node with red child";
    }
    const auto key = static_cast<const Node*>(n)->key;
    EXPECT_TRUE(!n->left || static_cast<const Node*>(n->left)->key < key);
    EXPECT_TRUE(!n->right || key < static_cast<const Node*>(n->right)->key);
    ++count;
    maxDepth = std::max(maxDepth, depth + 1);
    const int l = checkSubtree<Node>(n->left, n, count, depth + 1, maxDepth);
    const int r = checkSubtree<Node>(n->right, n, count, depth + 1, maxDepth);
    EXPECT_EQ(l, r) << "black heights differ";
    return l + (n->red ? 0 : 1);
}

template <typename Tree>
int checkTree(const Tree& tree) {
    int32_t count = 0;
    int height = 0;
    if (tree.head.root) {
        EXPECT_EQ(tree.head.root->red, 0);
        EXPECT_EQ(tree.head.root->parent, nullptr);
    }
    checkSubtree<typename Tree::Node>(tree.head.root, nullptr, count, 0, height);
    EXPECT_EQ(count, tree.count());
    // A red-black tree of n nodes is at most 2 * log2(n + 1) high: 1000 nodes give about 19.9, so
    // 19 levels, where an unbalanced chain would have 1000. The 1e-9 absorbs rounding.
    EXPECT_LE(height, 2 * std::log2(double(count) + 1) + 1e-9);
    return height;
}

} // namespace

TEST(RBTree, EmptyTreeAndFirstInsert) {
    CIntSet set;
    EXPECT_EQ(set.head.root, nullptr);
    EXPECT_EQ(set.count(), 0);
    auto* n = intTreeFindOrInsert(set, 5);
    EXPECT_EQ(set.head.root, n);
    EXPECT_EQ(n->red, 0);
    EXPECT_EQ(set.count(), 1);
    EXPECT_EQ(intTreeFindOrInsert(set, 5), n);
    EXPECT_EQ(set.count(), 1);
}

TEST(RBTree, AscendingInsertsStayBalanced) {
    CIntSet set;
    for (int i = 1; i <= 1000; ++i) intTreeFindOrInsert(set, i);
    checkTree(set);
    int expected = 1;
    for (auto* n = set.first(); n; n = CIntSet::next(n)) EXPECT_EQ(n->key, expected++);
    EXPECT_EQ(expected, 1001);
}

TEST(RBTree, RandomInsertsAndRemovesKeepInvariants) {
    std::mt19937 rng(12345);
    CIntKeyMap<int32_t> tree;
    std::set<int32_t> model;
    for (int round = 0; round < 4000; ++round) {
        // Only 600 keys, -300 to 299, serve 4000 rounds, so inserts often meet existing keys. The
        // cast comes before the subtraction, which would otherwise wrap as unsigned.
        const int32_t key = int32_t(rng() % 600) - 300;
        if (rng() % 3 == 0) {
            EXPECT_EQ(tree.erase(key), model.erase(key) == 1);
        } else {
            bool inserted = false;
            auto* n = tree.findOrInsert(key, &inserted);
            EXPECT_EQ(inserted, model.insert(key).second);
            // Written only on insert, so the next check shows that a node found again still has
            // its value.
            if (inserted) n->value = key * 3;
            EXPECT_EQ(n->value, key * 3);
        }
        if (round % 97 == 0) checkTree(tree);
    }
    checkTree(tree);
    auto it = model.begin();
    for (auto* n = tree.first(); n; n = CIntKeyMap<int32_t>::next(n), ++it) {
        // Stops the test before *it would read past the model's end if the tree held extra nodes.
        ASSERT_NE(it, model.end());
        EXPECT_EQ(n->key, *it);
    }
    EXPECT_EQ(it, model.end());
    while (tree.root()) tree.remove(tree.root());
    EXPECT_EQ(tree.count(), 0);
    EXPECT_EQ(tree.head.root, nullptr);
}

// Checks that removal relinks nodes instead of copying a neighbour's key and value into the
// victim, so pointers to the other nodes stay valid.
TEST(RBTree, RemovingANodeWithTwoChildrenMovesNoOtherNode) {
    CIntKeyMap<int32_t> tree;
    std::vector<CIntKeyMap<int32_t>::Node*> nodes;
    for (int i = 0; i < 64; ++i) {
        auto* n = tree.findOrInsert(i);
        n->value = 1000 + i;
        nodes.push_back(n);
    }
    auto* victim = tree.root();
    ASSERT_TRUE(victim->left && victim->right);
    const int32_t victimKey = victim->key;
    tree.remove(victim);
    checkTree(tree);
    for (int i = 0; i < 64; ++i) {
        if (i == victimKey) {
            EXPECT_EQ(tree.find(i), nullptr);
            continue;
        }
        EXPECT_EQ(tree.find(i), nodes[size_t(i)]);
        EXPECT_EQ(nodes[size_t(i)]->key, i);
        EXPECT_EQ(nodes[size_t(i)]->value, 1000 + i);
    }
}

TEST(RBTree, IntegerToTreeMapAndCopies) {
    CIntTreeMap map;
    auto* n = intTreeMapFindOrInsert(map, 7);
    EXPECT_TRUE(n->value.isEmpty());
    for (int i = 0; i < 20; ++i) intTreeFindOrInsert(n->value, i);
    intTreeFindOrInsert(intTreeMapFindOrInsert(map, -3)->value, 42);

    CIntTreeMap copy(map);
    EXPECT_EQ(copy.count(), 2);
    ASSERT_NE(copy.find(7), nullptr);
    // A different node under the same key shows that the copy has nodes of its own.
    EXPECT_NE(copy.find(7), map.find(7));
    EXPECT_EQ(copy.find(7)->value.count(), 20);
    checkTree(copy.find(7)->value);
    EXPECT_EQ(copy.root()->red, map.root()->red);
    EXPECT_NE(copy.find(-3)->value.find(42), nullptr);
}

TEST(RBTree, PointerKeysOrderAsUnsignedAddresses) {
    CRBTree<const void*, int32_t> tree;
    const auto* high = reinterpret_cast<const void*>(~uintptr_t(0) - 15);
    const auto* low = reinterpret_cast<const void*>(uintptr_t(16));
    // As a signed number the high address would be -16 and come first. It is also inserted first,
    // so insertion order cannot give the expected result.
    tree.findOrInsert(high);
    tree.findOrInsert(low);
    EXPECT_EQ(tree.first()->key, low);
}
