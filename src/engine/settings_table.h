// Named integer settings: the engine's configuration and its record of what
// the device can do. Keys are short strings matched exactly, case included;
// each key is held once. Reading an absent key yields kSettingAbsent, which
// counts as set wherever a key is only tested for being non-zero.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/engine_list.h"

inline constexpr std::int32_t kSettingAbsent = -666;

// The sum of the key's characters taken as unsigned bytes: a cheap first test
// before the string compare.
std::uint32_t HashKey(std::string_view key);

struct SettingNode {
    SettingNode() = default;
    explicit SettingNode(std::string_view key) : name(key), hash(HashKey(key)) {}

    std::string name;  // any length: a long key is stored whole, never cut
    std::uint32_t hash = 0;
    std::int32_t value = 0;
};

class SettingsTable : public EngineList<SettingNode> {
public:
    // The key's node, or null. Walks the list with its cursor.
    Node* Find(std::string_view key);
    // Appends the key with value 0 unless it is present.
    void Add(std::string_view key);
    // The key's value, or kSettingAbsent.
    std::int32_t Get(std::string_view key);
    // Where the key's value lives, adding the key with value 0 first when it is
    // absent. The pointer stays valid as long as the key is in the table.
    std::int32_t* GetRef(std::string_view key);
};
