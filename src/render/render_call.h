// What one call of the object renderer shares between its paths: the engine,
// the container, the values read once at the call's start, and the draw and
// effect helpers every path uses.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/d3d9/d3d9_types.h"
#include "platform/d3dx9/d3dx9_api.h"

class EngineContext;
struct DrawRange;
struct VertexBufferContainer;

struct RenderCall {
    EngineContext& engine;
    VertexBufferContainer& container;
    IDirect3DDevice9* device;
    // "Stencil : Replace at End" as the call began: non-zero makes the last pass
    // of every effect draw (and every draw range drawn without one) replace the
    // stencil value, and the earlier passes keep it.
    std::int32_t stencilAtEnd;
    // The texture-coordinate sets the two-texture effects read.
    DWORD coord0 = 0;
    DWORD coord1 = 1;
};

// One DrawIndexedPrimitive of a triangle list, base vertex 0.
struct IndexedDraw {
    UINT lowVertex = 0;
    UINT vertexCount = 0;
    UINT startIndex = 0;
    UINT primitiveCount = 0;
};

IndexedDraw WholeContainerDraw(const VertexBufferContainer& container);
// A range's triangles; a range whose vertex span is unset spans the whole container.
IndexedDraw RangeDraw(const VertexBufferContainer& container, const DrawRange& range);
void DrawIndexed(IDirect3DDevice9* device, const IndexedDraw& draw);

// Begin, then for each pass the stencil rule, Pass and the draw, then End. A
// Begin that fails draws nothing (and End is not called); a pass whose Pass
// fails is skipped.
void DrawWithEffect(const RenderCall& call, ID3DXEffect* effect, const IndexedDraw& draw);
// The same without the stencil rule: every pass draws as the effect's states say.
void DrawWithEffectNoStencilRule(IDirect3DDevice9* device, ID3DXEffect* effect,
                                 const IndexedDraw& draw);

// The device's transform of that kind.
D3DXMATRIX DeviceTransform(IDirect3DDevice9* device, D3DTRANSFORMSTATETYPE which);
// The camera's position, the translation of the inverse of the view, with w 0;
// the origin for a view that cannot be inverted.
D3DXVECTOR4 CameraPosition(const D3DXMATRIX& view);

// Whether the container has the morph-target buffer that tweening reads.
bool HasMorphTarget(const VertexBufferContainer& container);

// The engine's morph declarations, made on first use and kept for its life:
// 0 for fixed-function tweening, 1 for effects that blend the two streams
// themselves. Null when the creation failed.
IDirect3DVertexDeclaration9* MorphDeclaration(EngineContext& engine, int which);
// Stream 0 := the mesh's 32-byte lit vertices, stream 1 := its first morph target.
void SetMorphStreams(IDirect3DDevice9* device, const VertexBufferContainer& mesh);

// The default material of the lit formats.
const D3DMATERIAL9& DefaultMaterial();

// Calls draw(range) for each range of each layer "d" selects, walking the
// container's whole range list once per layer with its cursor; false as soon
// as a draw answers false.
bool ForEachRangeByLayer(RenderCall& call, const std::function<bool(const DrawRange&)>& draw);

// The draw-range path. Every path answers false when a built-in effect could
// not be made or has no technique the device can run: the call then ends at
// once, without the closing reset.
bool DrawRangePath(RenderCall& call);

// The paths through built-in effects: the stencil shadow volume, the
// two-texture and environment-map containers and ranges, and the bump and
// parallax ranges of codes 7 and 9.
bool DrawShadowVolume(RenderCall& call);
bool DrawTwoTextureContainer(RenderCall& call);
bool DrawEnvironmentMappedContainer(RenderCall& call);
bool DrawTwoTextureRange(RenderCall& call, const DrawRange& range);
bool DrawEnvironmentMappedRange(RenderCall& call, const DrawRange& range);
bool DrawBumpRanges(RenderCall& call);
bool DrawParallaxRanges(RenderCall& call);
