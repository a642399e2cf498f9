// The device's public entry points: each counts the call (for the test
// interface) and forwards to the implementation.
#include "platform/d3d9/device.h"

namespace {
// Turns the public interface pointer into the implementation object and passes each call's
// arguments and result through. The cast is unchecked, so every device handed to callers must be a
// d3d9::Device. The count goes up before the implementation runs, so a call that it then refuses
// is counted too. State set here lives in the device until a draw call checks its arguments
// against it and copies it into the pipeline's next draw slot. A later Set call therefore affects
// later draws, not the copies already recorded.
d3d9::Device* impl(IDirect3DDevice9* device) {
    auto* d = static_cast<d3d9::Device*>(device);
    d->note_call();
    return d;
}
}  // namespace

HRESULT IDirect3DDevice9::TestCooperativeLevel() {
    return impl(this)->test_cooperative_level();
}
HRESULT IDirect3DDevice9::Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) {
    return impl(this)->reset(pPresentationParameters);
}
HRESULT IDirect3DDevice9::GetDirect3D(IDirect3D9** ppD3D9) {
    return impl(this)->get_direct3d(ppD3D9);
}
HRESULT IDirect3DDevice9::GetDeviceCaps(D3DCAPS9* pCaps) {
    // This test comes before impl(), so a null pointer is refused without being counted, and the
    // structure copy below never writes through null.
    if (!pCaps) return D3DERR_INVALIDCALL;
    *pCaps = impl(this)->caps();
    return D3D_OK;
}
HRESULT IDirect3DDevice9::GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* pMode) {
    return impl(this)->get_display_mode(iSwapChain, pMode);
}
HRESULT IDirect3DDevice9::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* pParameters) {
    return impl(this)->get_creation_parameters(pParameters);
}
// A draw with a nonzero primitive count fails with D3DERR_INVALIDCALL outside a scene, provided
// drawing is allowed at all; otherwise it returns D3D_OK before the scene is looked at.
HRESULT IDirect3DDevice9::BeginScene() {
    return impl(this)->begin_scene();
}
HRESULT IDirect3DDevice9::EndScene() {
    return impl(this)->end_scene();
}
HRESULT IDirect3DDevice9::Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color,
                                float Z, DWORD Stencil) {
    return impl(this)->clear(Count, pRects, Flags, Color, Z, Stencil);
}
HRESULT IDirect3DDevice9::Present(const RECT* pSourceRect, const RECT* pDestRect,
                                  HWND hDestWindowOverride, const RGNDATA* pDirtyRegion) {
    return impl(this)->present(pSourceRect, pDestRect, hDestWindowOverride, pDirtyRegion);
}
HRESULT IDirect3DDevice9::GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                                        IDirect3DSurface9** ppBackBuffer) {
    return impl(this)->get_back_buffer(iSwapChain, iBackBuffer, Type, ppBackBuffer);
}
// Filling a draw slot dereferences the bound target without testing it, so a target must be in
// place whenever a draw gets that far.
HRESULT IDirect3DDevice9::SetRenderTarget(DWORD RenderTargetIndex,
                                          IDirect3DSurface9* pRenderTarget) {
    return impl(this)->set_render_target(RenderTargetIndex, pRenderTarget);
}
HRESULT IDirect3DDevice9::GetRenderTarget(DWORD RenderTargetIndex,
                                          IDirect3DSurface9** ppRenderTarget) {
    return impl(this)->get_render_target(RenderTargetIndex, ppRenderTarget);
}
// Depth is optional for drawing: with no surface bound, the draw slot's depth entry just stays
// empty.
HRESULT IDirect3DDevice9::SetDepthStencilSurface(IDirect3DSurface9* pNewZStencil) {
    return impl(this)->set_depth_stencil_surface(pNewZStencil);
}
HRESULT IDirect3DDevice9::GetDepthStencilSurface(IDirect3DSurface9** ppZStencilSurface) {
    return impl(this)->get_depth_stencil_surface(ppZStencilSurface);
}
HRESULT IDirect3DDevice9::SetViewport(const D3DVIEWPORT9* pViewport) {
    return impl(this)->set_viewport(pViewport);
}
HRESULT IDirect3DDevice9::GetViewport(D3DVIEWPORT9* pViewport) {
    return impl(this)->get_viewport(pViewport);
}
HRESULT IDirect3DDevice9::SetScissorRect(const RECT* pRect) {
    return impl(this)->set_scissor_rect(pRect);
}
HRESULT IDirect3DDevice9::GetScissorRect(RECT* pRect) {
    return impl(this)->get_scissor_rect(pRect);
}
HRESULT IDirect3DDevice9::CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage,
                                        D3DFORMAT Format, D3DPOOL Pool,
                                        IDirect3DTexture9** ppTexture, HANDLE* pSharedHandle) {
    return impl(this)->create_texture(Width, Height, Levels, Usage, Format, Pool, ppTexture,
                                      pSharedHandle);
}
HRESULT IDirect3DDevice9::CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format,
                                                    D3DMULTISAMPLE_TYPE MultiSample,
                                                    DWORD MultisampleQuality, BOOL Discard,
                                                    IDirect3DSurface9** ppSurface,
                                                    HANDLE* pSharedHandle) {
    // Depth contents are always kept, so Discard changes nothing; there is no multisampling.
    (void)MultisampleQuality;
    (void)Discard;
    // MultiSample is still passed on for the implementation to judge, while the two dropped
    // arguments cannot affect the result whatever their values.
    return impl(this)->create_depth_stencil_surface(Width, Height, Format, MultiSample, ppSurface,
                                                    pSharedHandle);
}
HRESULT IDirect3DDevice9::CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                             IDirect3DVertexBuffer9** ppVertexBuffer,
                                             HANDLE* pSharedHandle) {
    return impl(this)->create_vertex_buffer(Length, Usage, FVF, Pool, ppVertexBuffer,
                                            pSharedHandle);
}
HRESULT IDirect3DDevice9::CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format,
                                            D3DPOOL Pool, IDirect3DIndexBuffer9** ppIndexBuffer,
                                            HANDLE* pSharedHandle) {
    return impl(this)->create_index_buffer(Length, Usage, Format, Pool, ppIndexBuffer,
                                           pSharedHandle);
}
HRESULT IDirect3DDevice9::CreateVertexDeclaration(const D3DVERTEXELEMENT9* pVertexElements,
                                                  IDirect3DVertexDeclaration9** ppDecl) {
    return impl(this)->create_vertex_declaration(pVertexElements, ppDecl);
}
HRESULT IDirect3DDevice9::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) {
    return impl(this)->set_render_state(State, Value);
}
HRESULT IDirect3DDevice9::GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) {
    return impl(this)->get_render_state(State, pValue);
}
HRESULT IDirect3DDevice9::SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type,
                                               DWORD Value) {
    return impl(this)->set_texture_stage_state(Stage, Type, Value);
}
HRESULT IDirect3DDevice9::GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type,
                                               DWORD* pValue) {
    return impl(this)->get_texture_stage_state(Stage, Type, pValue);
}
HRESULT IDirect3DDevice9::SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) {
    return impl(this)->set_sampler_state(Sampler, Type, Value);
}
HRESULT IDirect3DDevice9::GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue) {
    return impl(this)->get_sampler_state(Sampler, Type, pValue);
}
// A draw binds the texture of each stage that has one, and the other stages stay empty in its
// slot.
HRESULT IDirect3DDevice9::SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) {
    return impl(this)->set_texture(Stage, pTexture);
}
HRESULT IDirect3DDevice9::GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture) {
    return impl(this)->get_texture(Stage, ppTexture);
}
HRESULT IDirect3DDevice9::SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) {
    return impl(this)->set_transform(State, pMatrix);
}
HRESULT IDirect3DDevice9::GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) {
    return impl(this)->get_transform(State, pMatrix);
}
HRESULT IDirect3DDevice9::SetMaterial(const D3DMATERIAL9* pMaterial) {
    return impl(this)->set_material(pMaterial);
}
HRESULT IDirect3DDevice9::GetMaterial(D3DMATERIAL9* pMaterial) {
    return impl(this)->get_material(pMaterial);
}
HRESULT IDirect3DDevice9::SetLight(DWORD Index, const D3DLIGHT9* pLight) {
    return impl(this)->set_light(Index, pLight);
}
HRESULT IDirect3DDevice9::GetLight(DWORD Index, D3DLIGHT9* pLight) {
    return impl(this)->get_light(Index, pLight);
}
// Enabled lights are packed into the pipeline's slots in index order, so slot numbers need not
// match Index. With lights 2, 5 and 9 set and only 5 and 9 enabled, they take slots 0 and 1.
// Enabled lights beyond raster::kMaxLights are left out of the draw.
HRESULT IDirect3DDevice9::LightEnable(DWORD Index, BOOL Enable) {
    return impl(this)->light_enable(Index, Enable);
}
HRESULT IDirect3DDevice9::GetLightEnable(DWORD Index, BOOL* pEnable) {
    return impl(this)->get_light_enable(Index, pEnable);
}
// The draw calls take their vertex layout from the bound declaration alone, so an FVF code can
// reach them only by way of a declaration.
HRESULT IDirect3DDevice9::SetFVF(DWORD FVF) {
    return impl(this)->set_fvf(FVF);
}
HRESULT IDirect3DDevice9::GetFVF(DWORD* pFVF) {
    return impl(this)->get_fvf(pFVF);
}
// Draws are refused while no declaration is bound, and also when a vertex shader is set together
// with a declaration of already transformed vertices.
HRESULT IDirect3DDevice9::SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl) {
    return impl(this)->set_vertex_declaration(pDecl);
}
HRESULT IDirect3DDevice9::GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl) {
    return impl(this)->get_vertex_declaration(ppDecl);
}
// The range is checked at draw time, and only for streams the declaration reads. The last vertex
// needs just the bytes the layout reads, not a full stride: with offset 16, stride 24, an extent
// of 20 and last vertex 9, the buffer must hold 16 + 9 * 24 + 20 = 252 bytes.
HRESULT IDirect3DDevice9::SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData,
                                          UINT OffsetInBytes, UINT Stride) {
    return impl(this)->set_stream_source(StreamNumber, pStreamData, OffsetInBytes, Stride);
}
HRESULT IDirect3DDevice9::GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData,
                                          UINT* pOffsetInBytes, UINT* pStride) {
    return impl(this)->get_stream_source(StreamNumber, ppStreamData, pOffsetInBytes, pStride);
}
HRESULT IDirect3DDevice9::SetIndices(IDirect3DIndexBuffer9* pIndexData) {
    return impl(this)->set_indices(pIndexData);
}
HRESULT IDirect3DDevice9::GetIndices(IDirect3DIndexBuffer9** ppIndexData) {
    return impl(this)->get_indices(ppIndexData);
}
// A bad type or too large a count fails first; then a count of zero succeeds without looking at
// scene or layout. Ten strip triangles from StartVertex 4 use 12 vertices, so vertices 4 to 15
// must lie in the bound streams.
HRESULT IDirect3DDevice9::DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex,
                                        UINT PrimitiveCount) {
    return impl(this)->draw_primitive(PrimitiveType, StartVertex, PrimitiveCount);
}
// The indices actually used are scanned and must stay within the declared range. With
// MinVertexIndex 10 and NumVertices 20 they must be 10 to 29, and BaseVertexIndex 100 makes that
// vertices 110 to 129 of the streams. The base may be negative as long as base plus minimum is
// not. StartIndex 6 with four listed triangles needs (6 + 12) * 2 = 36 bytes of 16-bit indices.
HRESULT IDirect3DDevice9::DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex,
                                               UINT MinVertexIndex, UINT NumVertices,
                                               UINT StartIndex, UINT PrimitiveCount) {
    return impl(this)->draw_indexed_primitive(PrimitiveType, BaseVertexIndex, MinVertexIndex,
                                              NumVertices, StartIndex, PrimitiveCount);
}
// Null data or a zero stride fails even when PrimitiveCount is zero. The layout's stream 0 part
// must fit in one stride, and two listed triangles of stride 20 are taken as 6 * 20 = 120 bytes. A
// recorded draw leaves stream 0 unbound, so it must be set again before an ordinary draw that
// reads it; a refused or skipped draw leaves the binding alone.
HRESULT IDirect3DDevice9::DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount,
                                          const void* pVertexStreamZeroData,
                                          UINT VertexStreamZeroStride) {
    return impl(this)->draw_primitive_up(PrimitiveType, PrimitiveCount, pVertexStreamZeroData,
                                         VertexStreamZeroStride);
}
// The vertex pointer addresses vertex 0, not MinVertexIndex: with minimum 4, eight vertices and
// stride 32, the memory is taken as (4 + 8) * 32 = 384 bytes. Index data is read from its start,
// and its format must be D3DFMT_INDEX16 or D3DFMT_INDEX32. Once recorded, the draw unbinds both
// stream 0 and the index buffer.
HRESULT IDirect3DDevice9::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType,
                                                 UINT MinVertexIndex, UINT NumVertices,
                                                 UINT PrimitiveCount, const void* pIndexData,
                                                 D3DFORMAT IndexDataFormat,
                                                 const void* pVertexStreamZeroData,
                                                 UINT VertexStreamZeroStride) {
    return impl(this)->draw_indexed_primitive_up(PrimitiveType, MinVertexIndex, NumVertices,
                                                 PrimitiveCount, pIndexData, IndexDataFormat,
                                                 pVertexStreamZeroData, VertexStreamZeroStride);
}

HRESULT IDirect3DDevice9::CreateVertexShader(const DWORD* pFunction,
                                             IDirect3DVertexShader9** ppShader) {
    return impl(this)->create_vertex_shader(pFunction, ppShader);
}
// With no vertex shader set, draws hand the pipeline a null program for vertices and
// fixed-function processing takes over.
HRESULT IDirect3DDevice9::SetVertexShader(IDirect3DVertexShader9* pShader) {
    return impl(this)->set_vertex_shader(pShader);
}
HRESULT IDirect3DDevice9::GetVertexShader(IDirect3DVertexShader9** ppShader) {
    return impl(this)->get_vertex_shader(ppShader);
}
// Vector4fCount counts registers of four floats, so a count of 3 reads 12 floats from
// pConstantData.
HRESULT IDirect3DDevice9::SetVertexShaderConstantF(UINT StartRegister, const float* pConstantData,
                                                   UINT Vector4fCount) {
    return impl(this)->set_vertex_shader_constants(StartRegister, pConstantData, Vector4fCount);
}
HRESULT IDirect3DDevice9::GetVertexShaderConstantF(UINT StartRegister, float* pConstantData,
                                                   UINT Vector4fCount) {
    return impl(this)->get_vertex_shader_constants(StartRegister, pConstantData, Vector4fCount);
}
HRESULT IDirect3DDevice9::CreatePixelShader(const DWORD* pFunction,
                                            IDirect3DPixelShader9** ppShader) {
    return impl(this)->create_pixel_shader(pFunction, ppShader);
}
HRESULT IDirect3DDevice9::SetPixelShader(IDirect3DPixelShader9* pShader) {
    return impl(this)->set_pixel_shader(pShader);
}
HRESULT IDirect3DDevice9::GetPixelShader(IDirect3DPixelShader9** ppShader) {
    return impl(this)->get_pixel_shader(ppShader);
}
// Pixel constants are kept apart from the vertex ones, and each draw carries its own copy of both
// sets, so they can be changed between draws.
HRESULT IDirect3DDevice9::SetPixelShaderConstantF(UINT StartRegister, const float* pConstantData,
                                                  UINT Vector4fCount) {
    return impl(this)->set_pixel_shader_constants(StartRegister, pConstantData, Vector4fCount);
}
// The caller's array must have room for four floats per register asked for.
HRESULT IDirect3DDevice9::GetPixelShaderConstantF(UINT StartRegister, float* pConstantData,
                                                  UINT Vector4fCount) {
    return impl(this)->get_pixel_shader_constants(StartRegister, pConstantData, Vector4fCount);
}
