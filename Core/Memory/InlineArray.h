#pragma once
// An array of plain elements with 64 bytes of inline storage inside its owner:
// 8 elements of 8 bytes, 16 of 4 bytes, 64 bytes, or as many small records as
// fit (2 of 24 bytes, 4 of 16). It moves to a pooled block when it outgrows
// that space and never moves back. Records that are kept by the thousand
// (value cells) choose a smaller inline room of their own through the second
// parameter.
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace dax {

constexpr int32_t kInlineArrayBytes = 64;

// Capacity after one growth step of an append: about 1.6 times, at least +1.
// From 0 the steps run 1, 2, 4, 7, 12, 20, 33, 54, 88, 144, 235, 382, 621.
constexpr int32_t inlineArrayGrownCapacity(int32_t capacity) {
    return capacity + capacity * 10 / 16 + 1;
}

// Untyped resize shared by every element form: returns the storage for
// newCapacity elements holding the old elements (see CInlineArray::resize).
// inlineCount elements fit in the inline area.
void* inlineStorageResize(
    void* items, void* inlineArea, int32_t oldCapacity, int32_t newCapacity, size_t elementSize, int32_t inlineCount);
// Frees a separate block (neither the inline area nor null).
void inlineStorageFree(void* items, const void* inlineArea);

template <typename T, int32_t InlineCount = kInlineArrayBytes / int32_t(sizeof(T))> struct CInlineArray {
    static_assert(std::is_trivially_copyable_v<T>, "elements are moved as bytes");
    static_assert(alignof(T) <= 8 && InlineCount > 0);
    static constexpr int32_t kInlineCount = InlineCount;
    static constexpr int32_t kInlineBytes = InlineCount * int32_t(sizeof(T));

    CInlineArray() = default;
    CInlineArray(const CInlineArray&) = delete;
    CInlineArray& operator=(const CInlineArray&) = delete;
    CInlineArray(CInlineArray&& other) noexcept { takeFrom(other); }
    CInlineArray& operator=(CInlineArray&& other) noexcept {
        if (this != &other) {
            inlineStorageFree(items, inlineArea);
            takeFrom(other);
        }
        return *this;
    }
    ~CInlineArray() { inlineStorageFree(items, inlineArea); }

    T* inlineItems() noexcept { return reinterpret_cast<T*>(inlineArea); }
    bool usesInline() const noexcept { return items == reinterpret_cast<const T*>(inlineArea); }
    bool usesBlock() const noexcept { return items && !usesInline(); }

    T& operator[](int32_t i) noexcept { return items[i]; }
    const T& operator[](int32_t i) const noexcept { return items[i]; }
    T* begin() noexcept { return items; }
    T* end() noexcept { return items + count; }
    const T* begin() const noexcept { return items; }
    const T* end() const noexcept { return items + count; }

    // Sets the capacity keeping the elements: null storage or the inline
    // area serve up to kInlineCount elements; beyond that a block of exactly
    // newCapacity elements; a block is resized, also when shrinking.
    // count is the owner's business and is not touched.
    void resize(int32_t newCapacity) {
        items = static_cast<T*>(inlineStorageResize(items, inlineArea, capacity, newCapacity, sizeof(T), kInlineCount));
        capacity = newCapacity;
    }

    // Appends one element, growing by the list rule when full; returns it.
    T& append(const T& value) {
        if (count == capacity) resize(inlineArrayGrownCapacity(capacity));
        items[count] = value;
        return items[count++];
    }

    // Grows the capacity by the list rule until n elements fit.
    void reserve(int32_t n) {
        if (n <= capacity) return;
        int32_t grown = capacity;
        while (grown < n) grown = inlineArrayGrownCapacity(grown);
        resize(grown);
    }

    // Sets the count to n: new elements are fill, the first n keep their
    // values; the capacity never shrinks.
    void setCount(int32_t n, const T& fill) {
        reserve(n);
        for (int32_t i = count; i < n; ++i) items[i] = fill;
        count = n;
    }

    // Removes element i (below count), keeping the order of the others.
    void removeAt(int32_t i) {
        __builtin_memmove(static_cast<void*>(items + i), static_cast<const void*>(items + i + 1),
                          size_t(count - i - 1) * sizeof(T));
        --count;
    }

    int32_t capacity = 0;
    T* items = nullptr;
    alignas(8) unsigned char inlineArea[kInlineBytes];
    int32_t count = 0;

private:
    void takeFrom(CInlineArray& other) noexcept {
        capacity = other.capacity;
        count = other.count;
        if (other.usesInline()) {
            __builtin_memcpy(inlineArea, other.inlineArea, kInlineBytes);
            items = inlineItems();
        } else {
            items = other.items;
        }
        other.items = nullptr;
        other.capacity = 0;
        other.count = 0;
    }
};

// The named resizes of the three element forms.
template <typename T>
    requires(sizeof(T) == 8)
void inlinePtrArrayResize(CInlineArray<T>& array, int32_t capacity) { array.resize(capacity); }

template <typename T>
    requires(sizeof(T) == 4)
void inlineIntArrayResize(CInlineArray<T>& array, int32_t capacity) { array.resize(capacity); }

// For the byte form the capacity is the buffer's length.
inline void inlineBufferResize(CInlineArray<uint8_t>& buffer, int32_t length) { buffer.resize(length); }

// Appends one double and returns its address.
inline double* doubleArrayAppend(CInlineArray<double>& array, double value) { return &array.append(value); }

} // namespace dax
