// The draws every renderer path shares: whole containers and draw ranges as
// indexed triangle lists, drawing through an effect pass by pass, and the
// device transforms the effects are given.
#include "platform/d3d9/d3d9_api.h"
#include "platform/d3dx9/d3dx9_api.h"
#include "render/render_call.h"
#include "render/vertex_buffer_container.h"

IndexedDraw WholeContainerDraw(const VertexBufferContainer& container) {
    return {0, container.vertexCount, 0, container.indexCount / 3};
}

IndexedDraw RangeDraw(const VertexBufferContainer& container, const DrawRange& range) {
    IndexedDraw draw;
    if (range.endVertex >= 0) {
        draw.lowVertex = range.lowVertex;
        const std::uint32_t end = std::uint32_t(range.endVertex);
        draw.vertexCount = end > range.lowVertex ? end - range.lowVertex : 0;
    } else {
        draw.vertexCount = container.vertexCount;
    }
    draw.startIndex = range.firstIndex;
    draw.primitiveCount =
        range.endIndex > range.firstIndex ? (range.endIndex - range.firstIndex) / 3 : 0;
    return draw;
}

void DrawIndexed(IDirect3DDevice9* device, const IndexedDraw& draw) {
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, draw.lowVertex, draw.vertexCount,
                                 draw.startIndex, draw.primitiveCount);
}

namespace {

void DrawPasses(IDirect3DDevice9* device, ID3DXEffect* effect, const IndexedDraw& draw,
                bool stencilRule) {
    UINT passes = 1;
    // Without a technique the device can run there is nothing to draw with:
    // drawing anyway would draw with whatever state earlier draws left.
    if (FAILED(effect->Begin(&passes, 0))) return;
    for (UINT pass = 0; pass < passes; ++pass) {
        if (stencilRule)
            device->SetRenderState(D3DRS_STENCILPASS,
                                   pass + 1 == passes ? D3DSTENCILOP_REPLACE : D3DSTENCILOP_KEEP);
        if (FAILED(effect->Pass(pass))) continue;
        DrawIndexed(device, draw);
    }
    effect->End();
}

}  // namespace

void DrawWithEffect(const RenderCall& call, ID3DXEffect* effect, const IndexedDraw& draw) {
    DrawPasses(call.device, effect, draw, call.stencilAtEnd != 0);
}

void DrawWithEffectNoStencilRule(IDirect3DDevice9* device, ID3DXEffect* effect,
                                 const IndexedDraw& draw) {
    DrawPasses(device, effect, draw, false);
}

D3DXMATRIX DeviceTransform(IDirect3DDevice9* device, D3DTRANSFORMSTATETYPE which) {
    D3DXMATRIX matrix{};
    device->GetTransform(which, &matrix);
    return matrix;
}

D3DXVECTOR4 CameraPosition(const D3DXMATRIX& view) {
    // The inverse starts as the identity, which a view that cannot be
    // inverted leaves in place.
    D3DXMATRIX inverse{};
    inverse._11 = inverse._22 = inverse._33 = inverse._44 = 1.0f;
    D3DXMatrixInverse(&inverse, nullptr, &view);
    return {inverse._41, inverse._42, inverse._43, 0.0f};
}

bool HasMorphTarget(const VertexBufferContainer& container) {
    return container.morphTargets != nullptr && container.morphCount > 0 &&
           container.morphTargets[0] != nullptr;
}

const D3DMATERIAL9& DefaultMaterial() {
    static const D3DMATERIAL9 material = {
        {1.0f, 1.0f, 1.0f, 1.0f},  // diffuse
        {1.0f, 1.0f, 1.0f, 1.0f},  // ambient
        {1.0f, 1.0f, 1.0f, 1.0f},  // specular
        {0.0f, 0.0f, 0.0f, 0.0f},  // emissive
        20.0f,                     // power
    };
    return material;
}
