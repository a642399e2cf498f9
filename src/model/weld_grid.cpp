/*
 * Computes face normals and sums them onto nearby vertices, one face group per pass. RunPass first
 * gathers the group's corner vertices and folds equal positions into one entry, then sorts those
 * entries into grid cells. Each face next adds its normal to the entries near its corners, and the
 * sums are finally copied to the vertices. Stamps holding a pass or face number stand in for
 * clearing flags between steps. The check budget is shared by all passes of one WeldGrid.
 */
#include "model/weld_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/mesh.h"
#include "model/salted_hash.h"

namespace {

// Cells are wider than twice the search radius, so the search box around a
// point meets at most two cells per axis; the radius is wider than the weld
// distance plus the rounding of the distance test.
constexpr double kCellSize = 4e-5;
// The search box is 2.5e-5 wide against a cell of 4e-5, so it can cross at most one cell border
// per axis. Raising this radius or kWeldDistance means rechecking both relations.
constexpr double kSearchRadius = 1.25e-5;
constexpr uint64_t kChecksPerElement = 64;
constexpr uint64_t kChecksBase = 1u << 16;

uint64_t BitsOf(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

uint32_t BitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

bool Finite(const Vector3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

Vector3 Subtract(const Vector3& a, const Vector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

}  // namespace

bool WeldGrid::CellKey::operator==(const CellKey& other) const {
    return x == other.x && y == other.y && z == other.z;
}

// Hashes the bits while operator== compares values. The two agree only because CellOf leaves no
// negative zero and RunPass keeps NaN out; a NaN key would not even equal itself and could never
// be found again.
size_t WeldGrid::CellKeyHash::operator()(const CellKey& key) const {
    return size_t(SaltedCombine(SaltedCombine(SaltedCombine(0, BitsOf(key.x)), BitsOf(key.y)),
                                BitsOf(key.z)));
}

bool WeldGrid::PositionKey::operator==(const PositionKey& other) const {
    return bits[0] == other.bits[0] && bits[1] == other.bits[1] && bits[2] == other.bits[2];
}

size_t WeldGrid::PositionKeyHash::operator()(const PositionKey& key) const {
    return size_t(
        SaltedCombine(SaltedCombine(SaltedCombine(0, key.bits[0]), key.bits[1]), key.bits[2]));
}

WeldGrid::CellKey WeldGrid::CellOf(double x, double y, double z) {
    // + 0.0 turns a floor of -0.0 into 0.0, so both zeros share a cell.
    return {std::floor(x / kCellSize) + 0.0, std::floor(y / kCellSize) + 0.0,
            std::floor(z / kCellSize) + 0.0};
}

// With 100 vertices and 200 faces the budget is 65536 + 64 * (100 + 600) = 110336 checks. The
// stamp arrays are sized here, so RunPass must get a mesh with no more vertices than this count.
WeldGrid::WeldGrid(int32_t vertexCount, int32_t faceCount)
    : checksLeft_(kChecksBase + kChecksPerElement * (uint64_t(vertexCount > 0 ? vertexCount : 0) +
                                                     3 * uint64_t(faceCount > 0 ? faceCount : 0))),
      vertexStamp_(size_t(vertexCount > 0 ? vertexCount : 0), -1),
      positionOfVertex_(size_t(vertexCount > 0 ? vertexCount : 0), -1) {}

bool WeldGrid::RunPass(Mesh& mesh, const int32_t* faceList, size_t faceCount) {
    const uint32_t vertexTotal = uint32_t(mesh.vertexCount);
    auto validFace = [&](const MeshFace& face) {
        return face.indices[0] < vertexTotal && face.indices[1] < vertexTotal &&
               face.indices[2] < vertexTotal;
    };
    // Pass numbers start at 0 and stamps at -1, so no vertex looks gathered before its first pass.
    const int32_t pass = passNumber_++;

    // The weld-marked vertices (the corners of the pass's faces) and their
    // distinct positions; a position that is not finite can never be within the
    // weld distance of anything and stays out of the grid.
    gathered_.clear();
    positions_.clear();
    positionIndex_.clear();
    for (size_t i = 0; i < faceCount; ++i) {
        const MeshFace& face = mesh.faces[faceList[i]];
        if (!validFace(face)) continue;
        for (uint32_t index : face.indices) {
            if (vertexStamp_[index] == pass) continue;
            vertexStamp_[index] = pass;
            gathered_.push_back(int32_t(index));
            positionOfVertex_[index] = -1;
            const Vector3& p = mesh.vertices[index].position;
            if (!Finite(p)) continue;
            // The same point with either sign of zero weighs the same in every
            // distance, so both signs share one entry.
            const PositionKey key{{BitsOf(p.x + 0.0f), BitsOf(p.y + 0.0f), BitsOf(p.z + 0.0f)}};
            // emplace leaves an existing entry alone, so a repeated position yields the index
            // given to its first occurrence, and positions_ grows only for new ones.
            auto [entry, added] = positionIndex_.emplace(key, int32_t(positions_.size()));
            if (added) positions_.push_back(Vector3{p.x + 0.0f, p.y + 0.0f, p.z + 0.0f});
            positionOfVertex_[index] = entry->second;
        }
    }
    const size_t positionCount = positions_.size();
    sums_.assign(positionCount, Vector3{});
    counts_.assign(positionCount, 0);
    faceStamp_.assign(positionCount, -1);

    // Positions sorted by cell, each cell a run of that order.
    std::vector<CellKey> cellOfPosition(positionCount);
    cellOrder_.resize(positionCount);
    cells_.clear();
    for (size_t i = 0; i < positionCount; ++i) {
        cellOfPosition[i] = CellOf(positions_[i].x, positions_[i].y, positions_[i].z);
        ++cells_[cellOfPosition[i]].second;
    }
    uint32_t start = 0;
    // Turns the counts into run starts: cells holding 2 and 3 positions start at 0 and 2. The
    // length is reset to 0 so that the next loop can use it as a fill cursor, which ends at the
    // full length again.
    for (auto& [key, run] : cells_) {
        run.first = start;
        start += run.second;
        run.second = 0;
    }
    for (size_t i = 0; i < positionCount; ++i) {
        auto& run = cells_[cellOfPosition[i]];
        cellOrder_[run.first + run.second++] = int32_t(i);
    }

    for (size_t i = 0; i < faceCount; ++i) {
        const int32_t faceIndex = faceList[i];
        MeshFace& face = mesh.faces[faceIndex];
        if (!validFace(face)) {
            face.normal = Vector3{};
            continue;
        }
        const Vector3 p0 = mesh.vertices[face.indices[0]].position;
        const Vector3 p1 = mesh.vertices[face.indices[1]].position;
        const Vector3 p2 = mesh.vertices[face.indices[2]].position;
        // This is the cross product (p2 - p0) x (p1 - p0). Corners (0,0,0), (1,0,0), (0,1,0) give
        // (0,0,-1); swapping the operands would flip every normal.
        Vector3 n{(p2.y - p0.y) * (p1.z - p0.z) - (p2.z - p0.z) * (p1.y - p0.y),
                  (p2.z - p0.z) * (p1.x - p0.x) - (p2.x - p0.x) * (p1.z - p0.z),
                  (p2.x - p0.x) * (p1.y - p0.y) - (p2.y - p0.y) * (p1.x - p0.x)};
        n.Normalize();
        face.normal = n;
        for (const Vector3* corner : {&p0, &p1, &p2}) {
            if (!Finite(*corner)) continue;
            const CellKey low =
                CellOf(double(corner->x) - kSearchRadius, double(corner->y) - kSearchRadius,
                       double(corner->z) - kSearchRadius);
            const CellKey high =
                CellOf(double(corner->x) + kSearchRadius, double(corner->y) + kSearchRadius,
                       double(corner->z) + kSearchRadius);
            const double xs[2] = {low.x, high.x}, ys[2] = {low.y, high.y}, zs[2] = {low.z, high.z};
            // An axis counts one cell when both ends of the box share it, so no cell is visited
            // twice for a corner. A corner at x = 2e-5 spans 0.75e-5 to 3.25e-5, cell 0 only; one
            // at 4e-5 spans 2.75e-5 to 5.25e-5, cells 0 and 1.
            const int nx = high.x != low.x ? 2 : 1, ny = high.y != low.y ? 2 : 1,
                      nz = high.z != low.z ? 2 : 1;
            for (int ix = 0; ix < nx; ++ix) {
                for (int iy = 0; iy < ny; ++iy) {
                    for (int iz = 0; iz < nz; ++iz) {
                        auto cell = cells_.find(CellKey{xs[ix], ys[iy], zs[iz]});
                        if (cell == cells_.end()) continue;
                        const auto [first, length] = cell->second;
                        // The whole cell is charged before it is scanned. Stopping here leaves the
                        // vertex normals and marks unwritten, though the faces handled so far
                        // already have theirs.
                        if (checksLeft_ < length) return false;
                        checksLeft_ -= length;
                        for (uint32_t k = first; k < first + length; ++k) {
                            const int32_t at = cellOrder_[k];
                            // A position near two corners of one face must receive that face's
                            // normal only once.
                            if (faceStamp_[size_t(at)] == faceIndex) continue;
                            if (Subtract(positions_[size_t(at)], *corner).Length() <
                                kWeldDistance) {
                                faceStamp_[size_t(at)] = faceIndex;
                                Vector3& sum = sums_[size_t(at)];
                                sum.x += n.x;
                                sum.y += n.y;
                                sum.z += n.z;
                                ++counts_[size_t(at)];
                            }
                        }
                    }
                }
            }
        }
    }

    for (int32_t v : gathered_) {
        const int32_t at = positionOfVertex_[size_t(v)];
        // Vertices without a finite position keep the normal and mark they came with. The others
        // receive the plain sum, not normalised, with the number of faces added in mark.
        if (at < 0) continue;
        mesh.vertices[v].normal = sums_[size_t(at)];
        mesh.vertices[v].mark = uint16_t(counts_[size_t(at)]);
    }
    return true;
}
