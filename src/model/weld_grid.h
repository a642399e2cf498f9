// The welded normal pass of one face group, through a grid of the group's
// vertex positions: each face looks only at the positions in the grid cells
// within the weld distance of its corners, not at every vertex of the group.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/math_vector.h"

class Mesh;

// Two positions closer than this are one welded position.
constexpr float kWeldDistance = 1e-5f;

class WeldGrid {
public:
    // Sizes the work bound for one mesh: the candidate positions that all passes
    // together may compare stay proportional to the mesh's size.
    WeldGrid(int32_t vertexCount, int32_t faceCount);

    // The welded pass over the given faces (in face order) of `mesh`, whose
    // corners already carry mark 0 and normal 0: each face's normal is written
    // and added, once per face, to every corner vertex of these faces that lies
    // within the weld distance of one of its corners. Vertices that share a
    // position exactly are summed once and share the sum. False when the work
    // bound runs out.
    bool RunPass(Mesh& mesh, const int32_t* faceList, size_t faceCount);

private:
    struct CellKey {
        double x, y, z;
        bool operator==(const CellKey& other) const;
    };
    struct CellKeyHash {
        size_t operator()(const CellKey& key) const;
    };
    struct PositionKey {
        uint32_t bits[3];
        bool operator==(const PositionKey& other) const;
    };
    struct PositionKeyHash {
        size_t operator()(const PositionKey& key) const;
    };

    static CellKey CellOf(double x, double y, double z);

    uint64_t checksLeft_;
    std::vector<int32_t> vertexStamp_;       // pass that last gathered the vertex
    std::vector<int32_t> positionOfVertex_;  // shared position of each gathered vertex, -1 none
    std::vector<int32_t> gathered_;          // the pass's corner vertices
    std::vector<Vector3> positions_;         // distinct positions of the pass
    std::vector<Vector3> sums_;              // their sums of face normals
    std::vector<uint32_t> counts_;           // faces added to each
    std::vector<int32_t> faceStamp_;         // last face added to each
    std::vector<int32_t> cellOrder_;         // positions sorted by cell
    std::unordered_map<CellKey, std::pair<uint32_t, uint32_t>, CellKeyHash> cells_;
    std::unordered_map<PositionKey, int32_t, PositionKeyHash> positionIndex_;
    int32_t passNumber_ = 0;
};
