/*
 * Finds settings by one linear walk that adding, reading and referencing share, which keeps a key
 * from being stored twice.
 */
#include "engine/settings_table.h"

std::uint32_t HashKey(std::string_view key) {
    std::uint32_t sum = 0;
    for (char c : key) sum += static_cast<unsigned char>(c);
    return sum;
}

SettingsTable::Node* SettingsTable::Find(std::string_view key) {
    const std::uint32_t hash = HashKey(key);
    // Different keys can share a sum, as "ab" and "ba" both give 195, so the name decides.
    return FindIf([&](const SettingNode& node) { return node.hash == hash && node.name == key; });
}

void SettingsTable::Add(std::string_view key) {
    if (Find(key) == nullptr) Emplace(key);
}

std::int32_t SettingsTable::Get(std::string_view key) {
    const Node* node = Find(key);
    return node == nullptr ? kSettingAbsent : node->value.value;
}

std::int32_t* SettingsTable::GetRef(std::string_view key) {
    Node* node = Find(key);
    if (node == nullptr) node = Emplace(key);
    return &node->value.value;
}
