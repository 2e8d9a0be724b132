#pragma once
// SLinkedList: the linked list of pointers that holds an object type's instances (head, tail,
// count; nodes {next, previous, value}). Appending at the tail keeps instances in creation order,
// and a walk may go on past nodes appended while it runs.

#include <cstdint>

template <typename T> struct SLinkedListNode {
    SLinkedListNode* next;
    SLinkedListNode* prev;
    T value;
};

template <typename T> class SLinkedList {
public:
    using Node = SLinkedListNode<T>;

    SLinkedList() = default;
    SLinkedList(const SLinkedList&) = delete;
    SLinkedList& operator=(const SLinkedList&) = delete;
    ~SLinkedList() { Clear(); }

    void Add(T value)
    {
        Node* node = new Node{nullptr, m_pTail, value};
        if (m_pTail != nullptr)
            m_pTail->next = node;
        else
            m_pHead = node;
        m_pTail = node;
        ++m_count;
    }

    // Removes the first node holding the value; false when there is none.
    bool Remove(T value)
    {
        for (Node* node = m_pHead; node != nullptr; node = node->next) {
            if (node->value != value)
                continue;
            (node->prev != nullptr ? node->prev->next : m_pHead) = node->next;
            (node->next != nullptr ? node->next->prev : m_pTail) = node->prev;
            delete node;
            --m_count;
            return true;
        }
        return false;
    }

    void Clear()
    {
        for (Node* node = m_pHead; node != nullptr;) {
            Node* next = node->next;
            delete node;
            node = next;
        }
        m_pHead = m_pTail = nullptr;
        m_count = 0;
    }

    Node* Head() const { return m_pHead; }
    int32_t Count() const { return m_count; }

private:
    Node* m_pHead = nullptr;
    Node* m_pTail = nullptr;
    int32_t m_count = 0;
};
