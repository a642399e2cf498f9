// Two-dimensional drawing in pixels: quads drawn at once or batched, the
// four-tap blur quad, and the size of the current render target.
#include <cmath>

#include "engine/device_calls.h"
#include "engine/engine_context.h"
#include "engine/engine_device.h"

namespace dc = device_calls;

namespace {

// Shared by the immediate and the batched quads through Vertex(); the blur fan does not use it and
// sets 0.5 itself.
constexpr float kQuadDepth = 0.01f;

// Adds four shifted copies of the texture on stages 0 to 3 times the vertex
// colour; alpha is one.
constexpr char kBlurShaderText[] =
    "ps.1.4\n"
    "def c0,1.0,0.0,0.0,0.0\n"
    "texld r0,t0\n"
    "texld r1,t1\n"
    "texld r2,t2\n"
    "texld r3,t3\n"
    "mul r0.rgb,r0,v0\n"
    "mad r0.rgb,r1,v0,r0\n"
    "mad r0.rgb,r2,v0,r0\n"
    "mad r0.rgb,r3,v0,r0\n"
    "mov r0.a,c0.r\n"
    "\n";
// DrawBlurQuad() passes this length without the terminator, so an edit that changes the text's
// size stops the build here.
static_assert(sizeof(kBlurShaderText) - 1 == 170);

ScreenVertex Vertex(float x, float y, float rhw, std::uint32_t color, float u, float v) {
    return ScreenVertex{x, y, kQuadDepth, rhw, color, u, v};
}

}  // namespace

// Clamps before the cast, because converting an out-of-range float to an integer is undefined. The
// fraction is cut, not rounded: 0.5 gives 127.5 and so 127.
std::uint8_t PackChannel(float channel) {
    const float scaled = channel * 255.0f;
    if (!(scaled > 0.0f)) return 0;  // negative, zero or not a number
    if (scaled >= 255.0f) return 255;
    return static_cast<std::uint8_t>(scaled);
}

// Packs alpha into the top byte, then red, green and blue: opaque red (1, 0, 0, 1) becomes
// 0xFFFF0000. Alpha is widened before the shift so that 255 << 24 cannot overflow a signed int.
std::uint32_t PackColor(float r, float g, float b, float a) {
    return static_cast<std::uint32_t>(PackChannel(a)) << 24 |
           static_cast<std::uint32_t>(PackChannel(r)) << 16 |
           static_cast<std::uint32_t>(PackChannel(g)) << 8 | PackChannel(b);
}

void EngineContext::DrawQuad(float x, float y, float w, float h, float uLeft, float vTop,
                             float uRight, float vBottom, float r, float g, float b) {
    DrawQuadAlpha(x, y, w, h, uLeft, vTop, uRight, vBottom, r, g, b, 1.0f);
}

// With a batch open the quad is only stored, and the device and target are checked later, in
// FlushQuadBatch(). Without one it is drawn at once.
void EngineContext::DrawQuadAlpha(float x, float y, float w, float h, float uLeft, float vTop,
                                  float uRight, float vBottom, float r, float g, float b, float a) {
    const std::uint32_t color = PackColor(r, g, b, a);
    if (quadBatch != nullptr) {
        AddBatchedQuad(x, y, w, h, uLeft, vTop, uRight, vBottom, color);
        return;
    }
    if (device == nullptr || TargetIsMissingSurface()) return;
    // The reciprocal of the depth midway between the planes: near 1 and far 99 give 0.02. All four
    // corners share it, so the texture is stretched evenly without perspective.
    const float rhw = 2.0f / (farPlane + nearPlane);
    const ScreenVertex fan[4] = {
        Vertex(x, y, rhw, color, uLeft, vTop),
        Vertex(x + w, y, rhw, color, uRight, vTop),
        Vertex(x + w, y + h, rhw, color, uRight, vBottom),
        Vertex(x, y + h, rhw, color, uLeft, vBottom),
    };
    dc::SetFVF(device, kScreenVertexFvf);
    dc::DrawPrimitiveUP(device, D3DPT_TRIANGLEFAN, 2, fan, sizeof(ScreenVertex));
}

void EngineContext::AddBatchedQuad(float x, float y, float w, float h, float uLeft, float vTop,
                                   float uRight, float vBottom, std::uint32_t color) {
    // The count is in triangles and a quad adds two. With a limit of 100, a count of 98 still
    // takes a quad, while 100 is flushed first. This must come before the write position is
    // computed, since the flush sets the count back to 0.
    if (quadBatchCount > kQuadBatchTriangles - 1) FlushQuadBatch();
    const float rhw = nearPlane + 0.1f;
    ScreenVertex* out = quadBatch->vertices + 3 * quadBatchCount;
    out[0] = Vertex(x, y, rhw, color, uLeft, vTop);
    out[1] = Vertex(x + w, y, rhw, color, uRight, vTop);
    out[2] = Vertex(x + w, y + h, rhw, color, uRight, vBottom);
    // A triangle list shares no corners, so the top left and bottom right ones are stored again
    // for the second triangle.
    out[3] = Vertex(x, y, rhw, color, uLeft, vTop);
    out[4] = Vertex(x + w, y + h, rhw, color, uRight, vBottom);
    out[5] = Vertex(x, y + h, rhw, color, uLeft, vBottom);
    quadBatchCount += 2;
}

// The stored quads are drawn with the textures and render states in force now, not those at the
// time they were added, so flush before changing either. The count returns to 0 whether or not
// anything was drawn.
void EngineContext::FlushQuadBatch() {
    if (quadBatchCount <= 0 || quadBatch == nullptr) return;
    // On a missing off-screen surface the pending triangles are dropped.
    if (device != nullptr && !TargetIsMissingSurface()) {
        dc::SetFVF(device, kScreenVertexFvf);
        dc::DrawPrimitiveUP(device, D3DPT_TRIANGLELIST, static_cast<UINT>(quadBatchCount),
                            quadBatch->vertices, sizeof(ScreenVertex));
    }
    quadBatchCount = 0;
}

// Draws the texture four times, shifted by o, in one pass where the pixel shader is available.
// That pass is drawn at once even while a batch is open.
void EngineContext::DrawBlurQuad(float x, float y, float w, float h, float o, float r, float g,
                                 float b, float a) {
    if (device == nullptr || TargetIsMissingSurface()) return;
    // The shader is created on first use. A failure is remembered in blurShaderFailed, so later
    // calls go straight to the four quads instead of trying again.
    if (g_capPs14 != 0 && blurPixelShader == nullptr && blurShaderFailed == 0) {
        blurPixelShader =
            dc::CreatePixelShaderFromText(device, kBlurShaderText, sizeof(kBlurShaderText) - 1);
        if (blurPixelShader == nullptr) blurShaderFailed = 1;
    }
    // Only this path uses the alpha argument, as the shader writes alpha one. These quads join an
    // open batch.
    if (blurPixelShader == nullptr) {
        // Four ordinary quads; the caller's blend state sums them.
        DrawQuadAlpha(x, y, w, h, o, o, 1, 1, r, g, b, a);
        DrawQuadAlpha(x, y, w, h, 0, o, 1 - o, 1, r, g, b, a);
        DrawQuadAlpha(x, y, w, h, o, 0, 1, 1 - o, r, g, b, a);
        DrawQuadAlpha(x, y, w, h, 0, 0, 1 - o, 1 - o, r, g, b, a);
        return;
    }

    // Each set maps the quad onto its own window of the texture: (left, top)
    // and (right, bottom) in texture coordinates.
    const float windows[4][4] = {
        {o, o, 1, 1}, {0, o, 1 - o, 1}, {o, 0, 1, 1 - o}, {0, 0, 1 - o, 1 - o}};
    const float cornersX[4] = {x, x + w, x + w, x};
    const float cornersY[4] = {y, y, y + h, y + h};
    const bool rightEdge[4] = {false, true, true, false};
    const bool bottomEdge[4] = {false, false, true, true};
    const std::uint32_t color = PackColor(r, g, b, a);
    const float rhw = 2.0f / (farPlane + nearPlane);
    BlurVertex fan[4];
    for (int corner = 0; corner < 4; ++corner) {
        BlurVertex& vertex = fan[corner];
        vertex = BlurVertex{cornersX[corner], cornersY[corner], 0.5f, rhw, color, {}};
        for (int set = 0; set < 4; ++set) {
            // For o = 0.01, the top right corner in set 1 takes the window's right and top edges,
            // giving (0.99, 0.01).
            vertex.uv[set][0] = rightEdge[corner] ? windows[set][2] : windows[set][0];
            vertex.uv[set][1] = bottomEdge[corner] ? windows[set][3] : windows[set][1];
        }
    }

    dc::SetFVF(device, kBlurVertexFvf);
    dc::SetPixelShader(device, blurPixelShader);
    // The shader samples stages 0 to 3, so the texture the caller put on stage 0 is repeated on
    // the others. The reference obtained here is held until ReleaseAndClear() below.
    heldTextures[0] = dc::GetTexture(device, 0);
    if (heldTextures[0] != nullptr) {
        for (DWORD stage = 1; stage <= 3; ++stage) dc::SetTexture(device, stage, heldTextures[0]);
    }
    dc::DrawPrimitiveUP(device, D3DPT_TRIANGLEFAN, 2, fan, sizeof(BlurVertex));
    // Stages 1 to 3 are emptied and switched off so that later fixed-function draws do not blend
    // them in; stage 0 keeps its texture.
    for (DWORD stage = 1; stage <= 3; ++stage) {
        dc::SetTexture(device, stage, nullptr);
        dc::SetTextureStageState(device, stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
        dc::SetTextureStageState(device, stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    dc::SetPixelShader(device, nullptr);
    dc::ReleaseAndClear(heldTextures[0]);
}

// A surface has a single size, which TargetHeight() returns too: 256 means 256 by 256. A negative
// index selects the main width.
std::int32_t EngineContext::TargetWidth() const {
    const int n = SurfaceIndexOfTarget(renderTarget);
    return n >= 0 ? secondarySize[n] : width;
}

std::int32_t EngineContext::TargetHeight() const {
    const int n = SurfaceIndexOfTarget(renderTarget);
    return n >= 0 ? secondarySize[n] : height;
}
