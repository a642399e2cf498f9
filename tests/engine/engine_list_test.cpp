/*
 * Runs short operations on a doubly linked list and compares its exposed header, meaning the ends,
 * the count, the iteration cursor and the cached index, with expected values. Values() walks the
 * nodes and checks the links on the way, so a content check is a structure check too. The table
 * test covers append, find, remove and clear; the tests after it cover walking, indexed lookup
 * through the cache, and the building and freeing of values. Lists still holding nodes at scope
 * end give the destructor work to do.
 */
#include "engine/engine_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using IntList = EngineList<int>;

void Fill(IntList& list, const std::vector<int>& values) {
    for (int value : values) list.PushBack(value);
}

// Values from head to tail, checking that the backward links mirror the
// forward ones and that head.prev and tail.next are null.
std::vector<int> Values(const IntList& list) {
    std::vector<int> values;
    // Starts null for the check on the first node. After the loop it is the last node reached, or
    // still null for an empty list, whose tail must then be null too.
    const IntList::Node* previous = nullptr;
    for (const IntList::Node* node = list.head; node != nullptr; node = node->next) {
        EXPECT_EQ(node->prev, previous);
        values.push_back(node->value);
        previous = node;
    }
    EXPECT_EQ(list.tail, previous);
    return values;
}

// No row may use this number as a real value, or a missing node and a present one would compare
// equal.
constexpr int kNull = -1000;  // stands for "no node" in the table below

int ValueOf(const IntList::Node* node) {
    return node == nullptr ? kNull : node->value;
}

// One row: fill with initial, prime the cache if asked, run operation, then compare contents,
// cursor and cache. Priming matters because a dropped cache shows only if something was cached
// before.
struct SequenceCase {
    const char* name;
    std::vector<int> initial;
    int primeIndex;  // GetAt this index before the operation; -1 for none
    std::function<void(IntList&)> operation;
    std::vector<int> values;
    int cursor;
    // -1 is the empty cache. Operations that link or unlink a node are expected to end there,
    // while those that change nothing, such as a failed Remove or a Find, keep the primed index.
    int cachedIndex;
};

// Removing by value or by node moves the cursor to the successor: {1, 2, 3} without 2 leaves it on
// 3, and without 3 leaves it null. Find and Remove without a match also leave it null, and
// RemoveLast disturbs it only when it rests on the node that goes.
TEST(EngineList, OperationSequencesLeaveHeaderAsExpected) {
    const std::vector<SequenceCase> cases = {
        {"append to empty", {}, -1, [](IntList& l) { l.PushBack(7); }, {7}, kNull, -1},
        {"append resets the cache",
         {1, 2},
         1,
         [](IntList& l) { l.PushBack(3); },
         {1, 2, 3},
         kNull,
         -1},
        {"append unique of a present value",
         {1, 2, 3},
         1,
         [](IntList& l) { l.AppendUnique(2); },
         {1, 2, 3},
         kNull,
         1},
        {"append unique of a new value",
         {1, 2},
         0,
         [](IntList& l) { l.AppendUnique(3); },
         {1, 2, 3},
         kNull,
         -1},
        {"remove head", {1, 2, 3}, 2, [](IntList& l) { l.Remove(1); }, {2, 3}, 2, -1},
        {"remove middle", {1, 2, 3}, 2, [](IntList& l) { l.Remove(2); }, {1, 3}, 3, -1},
        {"remove tail", {1, 2, 3}, 2, [](IntList& l) { l.Remove(3); }, {1, 2}, kNull, -1},
        {"remove only node", {1}, 0, [](IntList& l) { l.Remove(1); }, {}, kNull, -1},
        {"remove absent value", {1, 2, 3}, 2, [](IntList& l) { l.Remove(9); }, {1, 2, 3}, kNull, 2},
        {"remove first of duplicates",
         {4, 5, 4},
         -1,
         [](IntList& l) { l.Remove(4); },
         {5, 4},
         5,
         -1},
        {"remove node in the middle",
         {1, 2, 3},
         1,
         [](IntList& l) { l.RemoveNode(l.head->next); },
         {1, 3},
         3,
         -1},
        {"remove tail node",
         {1, 2, 3},
         1,
         [](IntList& l) { l.RemoveNode(l.tail); },
         {1, 2},
         kNull,
         -1},
        {"remove last under the cursor",
         {1, 2, 3},
         -1,
         [](IntList& l) {
             // Three steps put the cursor on 3, the node RemoveLast takes away, so it has to
             // become null.
             l.First();
             l.Next();
             l.Next();
             l.RemoveLast();
         },
         {1, 2},
         kNull,
         -1},
        {"remove last elsewhere keeps the cursor",
         {1, 2, 3},
         -1,
         [](IntList& l) {
             l.First();
             l.RemoveLast();
         },
         {1, 2},
         1,
         -1},
        {"remove last of one", {1}, -1, [](IntList& l) { l.RemoveLast(); }, {}, kNull, -1},
        {"remove last of empty", {}, -1, [](IntList& l) { l.RemoveLast(); }, {}, kNull, -1},
        {"clear with the cursor on a node",
         {1, 2, 3},
         2,
         [](IntList& l) {
             // The cursor is on node 1 and the cache on node 3 here, so Clear has both to reset.
             l.First();
             l.Clear();
         },
         {},
         kNull,
         -1},
        {"find stops on the match",
         {1, 2, 3},
         1,
         [](IntList& l) { EXPECT_EQ(l.Find(2)->value, 2); },
         {1, 2, 3},
         2,
         1},
        {"find of an absent value",
         {1, 2, 3},
         -1,
         [](IntList& l) { EXPECT_EQ(l.Find(8), nullptr); },
         {1, 2, 3},
         kNull,
         -1},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        IntList list;
        Fill(list, c.initial);
        if (c.primeIndex >= 0) list.GetAt(c.primeIndex);
        c.operation(list);
        EXPECT_EQ(Values(list), c.values);
        EXPECT_EQ(list.count, static_cast<int>(c.values.size()));
        EXPECT_EQ(list.head == nullptr, c.values.empty());
        EXPECT_EQ(ValueOf(list.head), c.values.empty() ? kNull : c.values.front());
        EXPECT_EQ(ValueOf(list.tail), c.values.empty() ? kNull : c.values.back());
        EXPECT_EQ(ValueOf(list.cursor), c.cursor);
        EXPECT_EQ(list.cachedIndex, c.cachedIndex);
    }
}

// Walking on after a removal or a clear must not touch freed nodes; the
// sanitizer build turns any such read into a failure.
TEST(EngineList, NoCursorIsLeftOnAFreedNode) {
    IntList list;
    Fill(list, {1, 2, 3});
    list.First();
    list.Clear();
    // A null cursor makes Next answer null; it does not start again at the head.
    EXPECT_EQ(list.Next(), nullptr);

    Fill(list, {1, 2, 3});
    list.RemoveNode(list.tail);
    EXPECT_EQ(list.Next(), nullptr);

    // The list is {1, 2} now: two steps reach its tail, which RemoveLast then takes from under the
    // cursor.
    list.First();
    list.Next();
    list.RemoveLast();
    EXPECT_EQ(list.Next(), nullptr);

    Fill(list, {3, 4});  // 1, 3, 4
    list.Remove(1);
    EXPECT_EQ(ValueOf(list.cursor), 3);
    EXPECT_EQ(ValueOf(list.Next()), 4);
}

TEST(EngineList, FirstAndNextWalkEveryNode) {
    IntList list;
    Fill(list, {1, 2, 3});
    std::vector<int> seen;
    for (IntList::Node* node = list.First(); node != nullptr; node = list.Next())
        seen.push_back(node->value);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list.cursor, nullptr);
}

TEST(EngineList, GetAtOnAnEmptyListAnswersNull) {
    IntList list;
    EXPECT_EQ(list.GetAt(0), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);
    EXPECT_EQ(list.cachedIndex, -1);
}

TEST(EngineList, GetAtCachesThePositionItReached) {
    IntList list;
    Fill(list, {10, 11, 12, 13, 14});
    // The order covers a step forward, a return to the head, a jump to the tail, a move back and a
    // repeated index. Values are 10 plus the index, so a wrong node shows.
    for (int index : {2, 3, 0, 4, 1, 1}) {
        SCOPED_TRACE(index);
        IntList::Node* node = list.GetAt(index);
        EXPECT_EQ(ValueOf(node), 10 + index);
        EXPECT_EQ(list.cachedIndex, index);
        EXPECT_EQ(list.cachedNode, node);
    }
    EXPECT_EQ(list.cursor, nullptr);  // lookups do not move the cursor
}

TEST(EngineList, GetAtStartsFromTheCachedNode) {
    IntList list;
    Fill(list, {10, 11, 12, 13, 14});
    // Pretend the cache says node 12 is index 0: a lookup that walks from the
    // cache rather than from the head lands one node past 12 for index 1.
    list.cachedNode = list.head->next->next;
    // One step on from node 12 is 13; a walk from the head would give 11.
    list.cachedIndex = 0;
    EXPECT_EQ(ValueOf(list.GetAt(1)), 13);
}

// An index past the end answers the head and caches it as index 0. A negative index answers the
// head too but empties the cache, even a primed one.
TEST(EngineList, GetAtOutsideTheListAnswersTheHead) {
    struct Case {
        int primeIndex;
        int index;
        int cachedIndex;
    };
    const Case cases[] = {{-1, 3, 0},   {2, 3, 0},   {2, 99, 0},
                          {-1, -1, -1}, {2, -1, -1}, {1, -7, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "prime " << c.primeIndex << " index " << c.index);
        IntList list;
        Fill(list, {10, 11, 12});
        if (c.primeIndex >= 0) list.GetAt(c.primeIndex);
        EXPECT_EQ(list.GetAt(c.index), list.head);
        EXPECT_EQ(list.cachedIndex, c.cachedIndex);
        if (c.cachedIndex >= 0) {
            EXPECT_EQ(list.cachedNode, list.head);
        }
    }
}

// The string member shows whether constructors and destructors run: its default must be there
// after Emplace(42), and its memory must be released with the node.
TEST(EngineList, ValuesAreBuiltInPlaceAndFreedWithTheirNodes) {
    struct Record {
        explicit Record(int newId = 0) : id(newId) {}
        int id;
        std::string name = "unnamed";
    };
    EngineList<Record> list;
    list.Emplace()->value.name = "first";
    EngineList<Record>::Node* second = list.Emplace(42);
    EXPECT_EQ(second->value.id, 42);
    EXPECT_EQ(second->value.name, "unnamed");
    EXPECT_EQ(list.head->value.name, "first");
    // second points to the node removed here and must not be read after this.
    list.RemoveLast();
    list.Emplace(7)->value.name = std::string(100, 'x');  // freed by the destructor
}

TEST(EngineShortList, AppendsAndClears) {
    EngineShortList<std::string> list;
    EXPECT_EQ(list.count, 0);
    list.PushBack("a");
    EXPECT_EQ(list.head, list.tail);
    EXPECT_EQ(list.head->prev, nullptr);
    EXPECT_EQ(list.head->next, nullptr);
    // The arguments go to the string constructor taking a count and a character, so the value is
    // "bbb".
    list.Emplace(3, 'b');
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.tail->value, "bbb");
    EXPECT_EQ(list.tail->prev, list.head);
    list.cursor = list.tail;
    list.Clear();
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
    EXPECT_EQ(list.cursor, nullptr);
    EXPECT_EQ(list.count, 0);
    list.PushBack(std::string(64, 'c'));  // freed by the destructor
}

}  // namespace
