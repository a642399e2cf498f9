// The engine's two doubly linked list shapes.
//
// EngineList is the full list: head, tail, a walk cursor, the node count and a
// cached position (index and node) that makes runs of neighbouring GetAt
// lookups cost one step each. EngineShortList has head, tail, cursor and count
// only. Nodes hold their value inside the node, by copy or built in place.
//
// Both lists own their nodes: the destructor frees them, and a list is neither
// copied nor moved, because owners keep pointers to its nodes. Lists that live
// for the whole run (those inside the engine object) are simply never destroyed.
//
// The cursor is shared state of the header: one walk at a time per list. No
// operation ever leaves the cursor on a node it has freed.
#pragma once

#include <cstdint>
#include <utility>

template <typename T>
struct EngineListNode {
    template <typename... Args>
    explicit EngineListNode(Args&&... args) : value(std::forward<Args>(args)...) {}

    T value;
    EngineListNode* next = nullptr;
    EngineListNode* prev = nullptr;
};

namespace engine_list_detail {

// Links a fresh node at the tail of either header shape.
template <typename Header, typename Node>
void LinkAtTail(Header& list, Node* node) {
    if (list.head == nullptr) {
        list.head = node;
        list.tail = node;
    } else {
        node->prev = list.tail;
        list.tail->next = node;
        list.tail = node;
    }
    ++list.count;
}

}  // namespace engine_list_detail

template <typename T>
class EngineList {
public:
    using Node = EngineListNode<T>;

    constexpr EngineList() = default;
    EngineList(const EngineList&) = delete;
    EngineList& operator=(const EngineList&) = delete;
    ~EngineList() { Clear(); }

    // Empties the header without freeing nodes; for a header whose nodes are
    // gone already. Clear is the call that frees them.
    void Init() {
        head = nullptr;
        tail = nullptr;
        cursor = nullptr;
        count = 0;
        cachedIndex = -1;
        cachedNode = nullptr;
    }

    // Appends a node whose value is built from the arguments (default-constructed
    // when there are none) and returns it, so the caller can fill it in place.
    template <typename... Args>
    Node* Emplace(Args&&... args) {
        cachedIndex = -1;
        Node* node = new Node(std::forward<Args>(args)...);
        engine_list_detail::LinkAtTail(*this, node);
        return node;
    }

    Node* PushBack(const T& value) { return Emplace(value); }

    // Appends the value unless a node already holds it. The walk visits every
    // node and leaves the cursor null.
    void AppendUnique(const T& value) {
        bool present = false;
        for (cursor = head; cursor != nullptr; cursor = cursor->next) {
            if (cursor->value == value) present = true;
        }
        if (!present) PushBack(value);
    }

    // Frees the first node that holds the value. Afterwards the cursor stands on
    // the new head (head removed), on the following node (middle removed) or is
    // null (tail or only node removed). An absent value changes nothing.
    void Remove(const T& value) {
        cursor = head;
        while (cursor != nullptr && !(cursor->value == value)) cursor = cursor->next;
        if (cursor != nullptr) Unlink(cursor);
    }

    // Frees the given node, with the same cursor results as Remove. A node that
    // is not in this list changes nothing.
    void RemoveNode(Node* node) {
        cursor = head;
        while (cursor != nullptr && cursor != node) cursor = cursor->next;
        if (cursor != nullptr) Unlink(cursor);
    }

    // Frees the tail node. A cursor that stood on it becomes null.
    void RemoveLast() {
        cachedIndex = -1;
        if (count <= 0) return;
        Node* old = tail;
        tail = old->prev;
        if (tail != nullptr) tail->next = nullptr;
        if (cursor == old) cursor = nullptr;
        delete old;
        --count;
        if (count == 0) head = tail = nullptr;
    }

    // Frees every node and empties the header, cursor included.
    void Clear() {
        Node* node = head;
        while (node != nullptr) {
            Node* next = node->next;
            delete node;
            node = next;
        }
        Init();
    }

    Node* First() {
        cursor = head;
        return cursor;
    }

    Node* Next() {
        if (cursor != nullptr) cursor = cursor->next;
        return cursor;
    }

    // Walks from the head with the cursor and returns the first node whose value
    // satisfies the predicate, or null; the cursor stays on the match.
    template <typename Match>
    Node* FindIf(Match match) {
        for (cursor = head; cursor != nullptr; cursor = cursor->next) {
            if (match(cursor->value)) return cursor;
        }
        return nullptr;
    }

    Node* Find(const T& value) {
        return FindIf([&value](const T& candidate) { return candidate == value; });
    }

    // The node at a position, walking from the cached position rather than from
    // the head. An index outside 0 to count - 1 answers the head; a negative
    // index leaves the cache unset. The cursor is not moved.
    Node* GetAt(std::int32_t index) {
        if (count <= 0 || head == nullptr) {
            cachedIndex = -1;
            return nullptr;
        }
        if (index >= count) {
            cachedNode = head;
            cachedIndex = 0;
            return head;
        }
        Node* node = head;
        std::int32_t at = 0;
        if (cachedIndex >= 0) {
            node = cachedNode;
            at = cachedIndex;
        }
        while (at > index && node->prev != nullptr) {
            node = node->prev;
            --at;
        }
        while (at < index && node->next != nullptr) {
            node = node->next;
            ++at;
        }
        cachedNode = node;
        cachedIndex = index < 0 ? -1 : index;
        return node;
    }

    Node* head = nullptr;
    Node* tail = nullptr;
    Node* cursor = nullptr;
    std::int32_t count = 0;
    std::int32_t cachedIndex = -1;
    Node* cachedNode = nullptr;

private:
    // Unlinks and frees a node of this list, leaving the cursor as Remove says.
    void Unlink(Node* node) {
        cachedIndex = -1;
        if (node == head) {
            head = node->next;
            if (head != nullptr) {
                head->prev = nullptr;
            } else {
                tail = nullptr;
            }
            cursor = head;
        } else if (node == tail) {
            tail = node->prev;
            tail->next = nullptr;
            cursor = nullptr;
        } else {
            node->next->prev = node->prev;
            node->prev->next = node->next;
            cursor = node->next;
        }
        delete node;
        --count;
    }
};

template <typename T>
class EngineShortList {
public:
    using Node = EngineListNode<T>;

    constexpr EngineShortList() = default;
    EngineShortList(const EngineShortList&) = delete;
    EngineShortList& operator=(const EngineShortList&) = delete;
    ~EngineShortList() { Clear(); }

    template <typename... Args>
    Node* Emplace(Args&&... args) {
        Node* node = new Node(std::forward<Args>(args)...);
        engine_list_detail::LinkAtTail(*this, node);
        return node;
    }

    Node* PushBack(const T& value) { return Emplace(value); }

    // Frees every node and empties the header, cursor included.
    void Clear() {
        Node* node = head;
        while (node != nullptr) {
            Node* next = node->next;
            delete node;
            node = next;
        }
        head = tail = cursor = nullptr;
        count = 0;
    }

    Node* head = nullptr;
    Node* tail = nullptr;
    Node* cursor = nullptr;
    std::int32_t count = 0;
};
