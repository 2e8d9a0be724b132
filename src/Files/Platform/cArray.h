#pragma once
// Growable arrays of pointers on the tracked allocator. cArray only forgets the elements it
// drops; cOwningArrayFree frees them with the tracked allocator and cOwningArrayDelete deletes
// them. cARRAY_MEMORY is the plain form without a virtual table, for tables whose elements may
// point into the loaded game file.

#include "Platform/MemoryManager.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Frees a block of the tracked allocator through a pointer of any element type.
template <typename P> inline void cArray_FreePointer(P p)
{
    MemoryManager::Free(const_cast<void*>(static_cast<const void*>(p)));
}

template <typename T> class cArray {
    static_assert(std::is_pointer_v<T>, "cArray holds pointers");

public:
    cArray() = default;
    cArray(const cArray&) = delete;
    cArray& operator=(const cArray&) = delete;
    virtual ~cArray() { Clear(); }

    // Disposes of element i by the class's rule and nulls its slot; false when there is no such element.
    virtual bool ReleaseElement(uint64_t i)
    {
        if (i >= m_length || m_data == nullptr)
            return false;
        m_data[i] = nullptr;
        return true;
    }

    // Dropped elements are released; new slots are null. When the storage cannot be resized
    // the array keeps its old length.
    void SetLength(uint64_t n)
    {
        if (n == m_length)
            return;
        if (m_data != nullptr) {
            for (uint64_t i = n; i < m_length; ++i)
                ReleaseElement(i);
        }
        if (n == 0) {
            MemoryManager::Free(m_data);
            m_data = nullptr;
            m_length = 0;
            return;
        }
        if (n > UINT64_MAX / sizeof(T))
            return;
        auto* data = static_cast<T*>(MemoryManager::ReAlloc(m_data, n * sizeof(T), "Platform\\cArray", 75));
        if (data == nullptr)
            return;
        for (uint64_t i = m_length; i < n; ++i)
            data[i] = nullptr;
        m_data = data;
        m_length = n;
    }

    // Releases every element and frees the storage.
    void Clear()
    {
        for (uint64_t i = 0; i < m_length; ++i)
            ReleaseElement(i);
        MemoryManager::Free(m_data);
        m_data = nullptr;
        m_length = 0;
    }

    uint64_t Length() const { return m_length; }
    T* Data() const { return m_data; }
    T& operator[](uint64_t i) { return m_data[i]; }
    T operator[](uint64_t i) const { return m_data[i]; }

private:
    uint64_t m_length = 0;
    T* m_data = nullptr;
};

// Frees released elements with the tracked allocator.
template <typename T> class cOwningArrayFree : public cArray<T> {
public:
    // Releases with this class's rule while it is still this class; the base then frees the storage.
    ~cOwningArrayFree() override { this->Clear(); }

    bool ReleaseElement(uint64_t i) override
    {
        if (i >= this->Length() || this->Data() == nullptr)
            return false;
        cArray_FreePointer((*this)[i]);
        return cArray<T>::ReleaseElement(i);
    }
};

// Deletes released element objects.
template <typename T> class cOwningArrayDelete : public cArray<T> {
public:
    ~cOwningArrayDelete() override { this->Clear(); }

    bool ReleaseElement(uint64_t i) override
    {
        if (i >= this->Length() || this->Data() == nullptr)
            return false;
        delete (*this)[i];
        return cArray<T>::ReleaseElement(i);
    }
};

// Plain pointer array: a 32-bit length and the pointers, no virtual table.
template <typename T> struct cARRAY_MEMORY {
    static_assert(std::is_pointer_v<T>, "cARRAY_MEMORY holds pointers");

    int32_t length;
    T* data;
};
static_assert(sizeof(cARRAY_MEMORY<char*>) == 16 && offsetof(cARRAY_MEMORY<char*>, data) == 8);

// Resizes a plain pointer array. Length 0 frees the elements the tracked allocator owns (pointers
// into the game file are left alone) and the storage; any other length keeps the elements below
// it, does not free those above it, and gives null new slots. A negative length changes nothing,
// and when the storage cannot be resized the array keeps its old length.
template <typename T> void ArrayOfPointers_SetLength(cARRAY_MEMORY<T>* array, int32_t n)
{
    if (n < 0)
        return;
    if (n == 0 && array->data != nullptr) {
        for (int32_t i = 0; i < array->length; ++i) {
            if (MemoryManager::IsAllocated(array->data[i]))
                cArray_FreePointer(array->data[i]);
            array->data[i] = nullptr;
        }
        MemoryManager::Free(array->data);
        array->data = nullptr;
        array->length = 0;
        return;
    }
    auto* data =
        static_cast<T*>(MemoryManager::ReAlloc(array->data, uint64_t(n) * sizeof(T), "Platform\\cARRAY_MEMORY", 92));
    if (data == nullptr && n > 0)
        return;
    for (int32_t i = array->length < 0 ? 0 : array->length; i < n; ++i)
        data[i] = nullptr;
    array->data = data;
    array->length = n;
}
