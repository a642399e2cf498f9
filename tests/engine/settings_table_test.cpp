/*
 * Pins down the key hash and the table of integers stored under string keys. Each test fills its
 * own SettingsTable, mostly by writing through the pointer that GetRef returns, then reads the
 * values back with Get, Find and count. No state passes from one test to the next. The byte-sum
 * hash gives equal results for different keys, so the lookups must also compare the text.
 */
#include "engine/settings_table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HashKey, SumsCharactersAsUnsignedBytes) {
    EXPECT_EQ(HashKey(""), 0u);
    EXPECT_EQ(HashKey("ab"), 97u + 98u);
    EXPECT_EQ(HashKey("\xff\x01"), 256u);  // 0xFF counts 255, not -1
}

TEST(SettingsTable, AbsentKeysReadAsAbsent) {
    SettingsTable table;
    EXPECT_EQ(table.Get("T32"), kSettingAbsent);
    // A stored -666 would look like a missing key through Get; Find, which returns null for a
    // missing key, tells the two apart.
    EXPECT_EQ(kSettingAbsent, -666);
    EXPECT_EQ(table.Find("T32"), nullptr);
    EXPECT_EQ(table.count, 0);
}

TEST(SettingsTable, GetRefAddsAKeyOnceAndKeepsItsPlace) {
    SettingsTable table;
    table.Add("first");
    std::int32_t* value = table.GetRef("Stencil : Replace at End");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, 0);
    EXPECT_EQ(table.count, 2);
    *value = 9;
    // The pointer from GetRef is still held while the table grows to 2 + 40 = 42 keys, so entries
    // must not move when others are added.
    for (int i = 0; i < 40; ++i) table.Add("filler" + std::to_string(i));
    EXPECT_EQ(table.GetRef("Stencil : Replace at End"), value);
    EXPECT_EQ(table.Get("Stencil : Replace at End"), 9);
    EXPECT_EQ(table.count, 42);
}

TEST(SettingsTable, AddOfAPresentKeyChangesNothing) {
    SettingsTable table;
    *table.GetRef("J") = 20;
    table.Add("J");
    EXPECT_EQ(table.Get("J"), 20);
    EXPECT_EQ(table.count, 1);
}

TEST(SettingsTable, KeysMatchExactly) {
    SettingsTable table;
    // Different case; the same byte sum; a prefix; a key one byte longer.
    const char* keys[] = {"a", "A", "ab", "ba", "abc", "abcd"};
    int next = 1;
    for (const char* key : keys) *table.GetRef(key) = next++;
    // Both sum to 97 + 98 = 195, so only comparing the text separates them.
    EXPECT_EQ(HashKey("ab"), HashKey("ba"));
    next = 1;
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        EXPECT_EQ(table.Get(key), next++);
    }
    EXPECT_EQ(table.count, 6);
    EXPECT_EQ(table.Get("B"), kSettingAbsent);
}

TEST(SettingsTable, LongKeysAreStoredWhole) {
    // Two keys longer than 63 characters that differ only past the 63rd: each
    // is kept whole, so neither overflows its node nor answers for the other.
    const std::string stem(63, 'k');
    const std::string first = stem + "first";
    const std::string second = stem + "second";
    SettingsTable table;
    *table.GetRef(first) = 1;
    *table.GetRef(second) = 2;
    EXPECT_EQ(table.Get(first), 1);
    EXPECT_EQ(table.Get(second), 2);
    EXPECT_EQ(table.Get(stem), kSettingAbsent);
    EXPECT_EQ(table.Find(second)->value.name, second);

    const std::string huge(100000, 'z');
    *table.GetRef(huge) = 3;
    EXPECT_EQ(table.Get(huge), 3);
    EXPECT_EQ(table.count, 3);
}

}  // namespace
