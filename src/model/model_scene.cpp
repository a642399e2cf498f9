/*
 * Owns the scene's heap data and routes a model file to the loader for its format. The file loads
 * read the file into a vector and pass it on as bytes; LoadBytes then picks the parser by the
 * leading magic. FindOrAddNode keeps ids unique in what it appends.
 */
#include "model/model_scene.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "model/model_file.h"

AnimKey::~AnimKey() {
    delete rotation;
    delete position;
}

AnimKeyList::Node* AnimKeyList::Append(uint32_t frame) {
    Node* node = Emplace();
    node->value.frame = frame;
    return node;
}

SceneNode::SceneNode() = default;

SceneNode::~SceneNode() {
    delete[] name;
    delete mesh;
}

// Moves only the record fields: id, flags, mesh, keys and the info values of this node stay.
// Clearing other.name matters because both destructors delete their name.
void SceneNode::TakeRecord(SceneNode& other) {
    delete[] name;
    name = other.name;
    other.name = nullptr;
    parentId = other.parentId;
    position = other.position;
    rotation = other.rotation;
    scale = other.scale;
    position2 = other.position2;
    rotation2 = other.rotation2;
    scale2 = other.scale2;
}

SceneNodeList::Node* SceneNodeList::Append(uint32_t id) {
    Node* node = Emplace();
    node->value.id = id;
    return node;
}

TextureRecord::~TextureRecord() {
    delete[] name;
}

SceneNode* ModelScene::FindOrAddNode(uint32_t id) {
    for (SceneNodeList::Node* node = nodes.head; node != nullptr; node = node->next) {
        if (node->value.id == id) return &node->value;
    }
    return &nodes.Append(id)->value;
}

bool ModelScene::Load(const char* fileName) {
    std::vector<uint8_t> bytes;
    if (!ReadModelFile(fileName, bytes)) return false;
    return LoadBytes(bytes.data(), bytes.size());
}

bool ModelScene::LoadBytes(const uint8_t* data, size_t size) {
    if (data == nullptr) return false;
    // The size tests come first so that memcmp never reads past a short file; data matching
    // neither magic goes to the chunked loader.
    if (size >= 6 && std::memcmp(data, "3Dv1.0", 6) == 0) return LoadOlder3Dv10(data, size);
    if (size >= 2 && std::memcmp(data, "B!", 2) == 0) return LoadOlderB(data, size);
    return LoadChunkedBytes(data, size);
}

bool ModelScene::LoadChunked(const char* fileName) {
    std::vector<uint8_t> bytes;
    if (!ReadModelFile(fileName, bytes)) return false;
    return LoadChunkedBytes(bytes.data(), bytes.size());
}
