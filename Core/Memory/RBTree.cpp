/*
 * Rebalances, unlinks and walks a red-black tree through bare node links, without comparing keys
 * or freeing nodes. An insertion must already have hung its node, coloured red, under the right
 * parent before the fixup runs; removal does both the unlinking and the repair. Both rely on the
 * two rotations, which keep the in-order sequence, and on one helper that redirects a parent's or
 * the head's link. Between calls the root is black, no red node has a red child, and every path
 * down crosses equally many black nodes.
 */
#include "Core/Memory/RBTree.h"

namespace dax {

namespace {

// A null child counts as black.
bool isRed(const RBNodeBase* n) { return n && n->red; }

// Puts child where node hung under its parent (or at the root).
void replaceChild(RBTreeHead& head, RBNodeBase* node, RBNodeBase* child) {
    RBNodeBase* parent = node->parent;
    if (!parent) head.root = child;
    else if (parent->left == node) parent->left = child;
    else parent->right = child;
    if (child) child->parent = parent;
}

void rotateLeft(RBTreeHead& head, RBNodeBase* x) {
    RBNodeBase* y = x->right;
    x->right = y->left;
    if (y->left) y->left->parent = x;
    // Must run before x->parent changes, since it finds the place to relink through that field.
    replaceChild(head, x, y);
    y->left = x;
    x->parent = y;
}

void rotateRight(RBTreeHead& head, RBNodeBase* x) {
    RBNodeBase* y = x->left;
    x->left = y->right;
    if (y->right) y->right->parent = x;
    replaceChild(head, x, y);
    y->right = x;
    x->parent = y;
}

RBNodeBase* leftmost(RBNodeBase* n) {
    while (n->left) n = n->left;
    return n;
}

// Restores the black height after a black node left the position of x
// (possibly null) under parent.
void removeFixup(RBTreeHead& head, RBNodeBase* x, RBNodeBase* parent) {
    // When the last node was removed, x and head.root are both null, so the loop ends before the
    // null parent is read.
    while (x != head.root && !isRed(x)) {
        if (x == parent->left) {
            // Never null: x's side is one black node short, so the sibling's side holds at least
            // one.
            RBNodeBase* w = parent->right;
            // Rotating a red sibling up gives x a black sibling, which the cases below need.
            if (isRed(w)) {
                w->red = 0;
                parent->red = 1;
                rotateLeft(head, parent);
                w = parent->right;
            }
            if (!isRed(w->left) && !isRed(w->right)) {
                // Reddening w shortens its side too, so the shortage moves up to parent.
                w->red = 1;
                x = parent;
                parent = x->parent;
                continue;
            }
            // Here only the near child is red; the rotation turns it into a red far child for the
            // last step.
            if (!isRed(w->right)) {
                w->left->red = 0;
                w->red = 1;
                rotateRight(head, w);
                w = parent->right;
            }
            w->red = parent->red;
            parent->red = 0;
            w->right->red = 0;
            rotateLeft(head, parent);
        } else {
            RBNodeBase* w = parent->left;
            if (isRed(w)) {
                w->red = 0;
                parent->red = 1;
                rotateRight(head, parent);
                w = parent->left;
            }
            if (!isRed(w->left) && !isRed(w->right)) {
                w->red = 1;
                x = parent;
                parent = x->parent;
                continue;
            }
            if (!isRed(w->left)) {
                w->right->red = 0;
                w->red = 1;
                rotateLeft(head, w);
                w = parent->left;
            }
            w->red = parent->red;
            parent->red = 0;
            w->left->red = 0;
            rotateRight(head, parent);
        }
        // The shortage is gone, so this ends the loop.
        x = head.root;
    }
    if (x) x->red = 0;
}

} // namespace

void rbTreeInsertFixup(RBTreeHead& head, RBNodeBase* node, RBNodeBase* parent) {
    while (parent && parent->red) {
        RBNodeBase* grand = parent->parent;   // a red parent is never the root
        const bool parentIsLeft = grand->left == parent;
        RBNodeBase* uncle = parentIsLeft ? grand->right : grand->left;
        if (isRed(uncle)) {
            parent->red = 0;
            uncle->red = 0;
            if (!grand->parent) break;        // the root stays black
            grand->red = 1;
            node = grand;
            parent = grand->parent;
            continue;
        }
        // An inner node is first turned outward. With grand 10, parent 5 and node 7, 7 rises above
        // 5 and the swap makes it parent; the next rotation puts 7 over 5 and 10.
        if (parentIsLeft && node == parent->right) {
            rotateLeft(head, parent);
            std::swap(node, parent);
        } else if (!parentIsLeft && node == parent->left) {
            rotateRight(head, parent);
            std::swap(node, parent);
        }
        parent->red = 0;
        grand->red = 1;
        if (parentIsLeft) rotateRight(head, grand);
        else rotateLeft(head, grand);
        break;
    }
    // Covers a first node, which arrives red with no parent.
    head.root->red = 0;
}

void rbTreeRemoveNode(RBTreeHead& head, RBNodeBase* node) {
    RBNodeBase* x;
    RBNodeBase* xParent;
    bool removedRed;
    if (!node->left || !node->right) {
        x = node->left ? node->left : node->right;
        xParent = node->parent;
        removedRed = node->red;
        replaceChild(head, node, x);
    } else {
        // The successor takes node's place and colour by relinking.
        RBNodeBase* succ = leftmost(node->right);
        removedRed = succ->red;
        x = succ->right;
        if (succ->parent == node) {
            // x may be null, so its parent is tracked separately; here succ itself moves up with x
            // still below it.
            xParent = succ;
        } else {
            xParent = succ->parent;
            replaceChild(head, succ, succ->right);
            succ->right = node->right;
            succ->right->parent = succ;
        }
        replaceChild(head, node, succ);
        succ->left = node->left;
        succ->left->parent = succ;
        // With node's colour taken over, the only colour lost is the one at succ's old place.
        succ->red = node->red;
    }
    if (!removedRed) removeFixup(head, x, xParent);
    // Clears the links rbTreeNext follows, so a walk must fetch the next node before removing this
    // one.
    node->left = node->right = node->parent = nullptr;
}

RBNodeBase* rbTreeFirst(RBNodeBase* root) { return root ? leftmost(root) : nullptr; }

RBNodeBase* rbTreeNext(RBNodeBase* node) {
    if (node->right) return leftmost(node->right);
    RBNodeBase* parent = node->parent;
    // Climbs while coming from a right child; the first ancestor reached from its left is next,
    // and null follows the last node.
    while (parent && node == parent->right) {
        node = parent;
        parent = parent->parent;
    }
    return parent;
}

} // namespace dax
