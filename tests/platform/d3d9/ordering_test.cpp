// Direct3D's order of effects through the device: what a draw reads is fixed when
// the draw is made, whatever the application does to its data before Present.
#include <array>
#include <cstring>

#include "device_fixture.h"
#include "platform/testing/win32_testing.h"

namespace d3d9_test {
namespace {

struct Vertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};
constexpr DWORD kFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr D3DCOLOR kOld = 0xFFFF0000, kNew = 0xFF00FF00, kBackground = 0xFF000080;

// A quad over the left half of the 40 x 30 window, as a triangle fan.
void left_half(Vertex out[4], D3DCOLOR colour) {
    const float xs[4] = {0, 20, 20, 0}, ys[4] = {0, 0, 30, 30};
    for (int i = 0; i < 4; ++i) out[i] = Vertex{xs[i], ys[i], 0.5f, 1, colour, 0.5f, 0.5f};
}

class Ordering : public DeviceTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(win32_testing::select_backend(win32_testing::Backend::Headless));
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = "ordering test";
        ASSERT_NE(RegisterClassA(&windowClass), 0);
        window = CreateWindowEx(0, "ordering test", "", WS_OVERLAPPED, 0, 0, 40, 30, nullptr,
                                nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        open();
    }
    // A device on the window, lighting off, the back buffer cleared, inside a scene.
    void open() {
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        params = windowed_params(0, 0, window);
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                    &params, &device),
                  D3D_OK);
        ASSERT_EQ(device->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
        ASSERT_EQ(device->SetFVF(kFvf), D3D_OK);
        ASSERT_EQ(
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0),
            D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
    }
    void TearDown() override {
        DeviceTest::TearDown();
        win32_testing::reset_window_system();
    }

    // Ends the scene, presents, and returns the presented frame as opaque ARGB.
    std::vector<uint32_t> present() {
        EXPECT_EQ(device->EndScene(), D3D_OK);
        EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        win32_testing::PresentedFrame frame;
        EXPECT_TRUE(win32_testing::last_presented_frame(&frame));
        std::vector<uint32_t> pixels(frame.pixels.begin(), frame.pixels.end());
        for (uint32_t& p : pixels) p |= 0xFF000000u;
        return pixels;
    }

    IDirect3DTexture9* solid_texture(D3DCOLOR colour) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(
            device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
            D3D_OK);
        write_texture(texture, colour);
        return texture;
    }
    static void write_texture(IDirect3DTexture9* texture, D3DCOLOR colour) {
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        std::memcpy(locked.pBits, &colour, 4);
        ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    }

    HWND window = nullptr;
};

// A draw, then the application rewrites what it read: the presented frame shows the old data.
TEST_F(Ordering, RewritingADrawsDataBeforePresentLeavesTheFrameAsDrawn) {
    enum class Rewrite { VertexBuffer, VertexBufferDiscard, Texture, UserPointer };
    for (Rewrite rewrite : {Rewrite::VertexBuffer, Rewrite::VertexBufferDiscard, Rewrite::Texture,
                            Rewrite::UserPointer}) {
        SCOPED_TRACE(int(rewrite));
        Vertex quad[4];
        IDirect3DVertexBuffer9* buffer = nullptr;
        IDirect3DTexture9* texture = nullptr;
        if (rewrite == Rewrite::Texture) {
            texture = solid_texture(kOld);
            ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
            left_half(quad, 0xFFFFFFFF);
        } else {
            left_half(quad, kOld);
        }
        if (rewrite == Rewrite::VertexBuffer || rewrite == Rewrite::VertexBufferDiscard) {
            DWORD usage =
                rewrite == Rewrite::VertexBufferDiscard ? D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY : 0;
            D3DPOOL pool =
                rewrite == Rewrite::VertexBufferDiscard ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
            ASSERT_EQ(device->CreateVertexBuffer(sizeof quad, usage, kFvf, pool, &buffer, nullptr),
                      D3D_OK);
            void* bytes = nullptr;
            ASSERT_EQ(buffer->Lock(0, 0, &bytes, 0), D3D_OK);
            std::memcpy(bytes, quad, sizeof quad);
            ASSERT_EQ(buffer->Unlock(), D3D_OK);
            ASSERT_EQ(device->SetStreamSource(0, buffer, 0, sizeof(Vertex)), D3D_OK);
            ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3D_OK);
            left_half(quad, kNew);
            DWORD flags = rewrite == Rewrite::VertexBufferDiscard ? D3DLOCK_DISCARD : 0;
            ASSERT_EQ(buffer->Lock(0, 0, &bytes, flags), D3D_OK);
            std::memcpy(bytes, quad, sizeof quad);
            ASSERT_EQ(buffer->Unlock(), D3D_OK);
        } else {
            ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Vertex)), D3D_OK);
            if (rewrite == Rewrite::Texture)
                write_texture(texture, kNew);
            else
                left_half(quad, kNew);
        }
        std::vector<uint32_t> frame = present();
        ASSERT_EQ(frame.size(), 40u * 30u);
        EXPECT_EQ(frame[5 * 40 + 5], kOld);
        EXPECT_EQ(frame[5 * 40 + 30], kBackground);

        // The rewritten data is what the next frame draws.
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        HRESULT drawn = buffer
                            ? device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2)
                            : device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Vertex));
        ASSERT_EQ(drawn, D3D_OK);
        EXPECT_EQ(present()[5 * 40 + 5], kNew);
        ASSERT_EQ(device->SetStreamSource(0, nullptr, 0, 0), D3D_OK);
        ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
        if (buffer) {
            EXPECT_EQ(buffer->Release(), 0u);
        }
        if (texture) {
            EXPECT_EQ(texture->Release(), 0u);
        }
        destroy();
        open();
    }
}

// An indexed draw from vertex and index buffers holds their storage rather than a
// copy; a lock right after the draw, or a release, leaves the draw as it was made,
// and the next frame draws what the buffers hold then. Vertices 0-3 are the left
// half in kOld, 4-7 the right half in kNew; the indices draw the left quad.
TEST_F(Ordering, ADrawKeepsWhatItsBuffersHeldWhateverHappensToThemAfter) {
    enum class After { RewriteVertices, RewriteIndices, RewriteBothInPart, Release };
    constexpr D3DCOLOR kOther = 0xFFFFFF00, kBg = kBackground;
    // Samples: left quad's upper and lower triangles, right quad's upper and lower.
    using Samples = std::array<uint32_t, 4>;
    struct Case {
        const char* what;
        bool dynamic;
        DWORD lock_flags;
        After after;
        Samples next;  // what the next frame shows
    };
    const Case cases[] = {
        {"static, vertices rewritten",
         false,
         0,
         After::RewriteVertices,
         {kOther, kOther, kBg, kBg}},
        {"static, indices rewritten", false, 0, After::RewriteIndices, {kBg, kBg, kNew, kNew}},
        {"static, part of each rewritten",
         false,
         0,
         After::RewriteBothInPart,
         {kOld, kBg, kBg, kOther}},
        {"static, released", false, 0, After::Release, {}},
        {"dynamic, vertices rewritten",
         true,
         0,
         After::RewriteVertices,
         {kOther, kOther, kBg, kBg}},
        {"dynamic, vertices discarded and rewritten",
         true,
         D3DLOCK_DISCARD,
         After::RewriteVertices,
         {kOther, kOther, kBg, kBg}},
        {"dynamic, indices discarded and rewritten",
         true,
         D3DLOCK_DISCARD,
         After::RewriteIndices,
         {kBg, kBg, kNew, kNew}},
        {"dynamic, part of each rewritten",
         true,
         D3DLOCK_NOOVERWRITE,
         After::RewriteBothInPart,
         {kOld, kBg, kBg, kOther}},
        {"dynamic, released", true, 0, After::Release, {}},
    };
    auto samples = [](const std::vector<uint32_t>& f) {
        return Samples{f[3 * 40 + 15], f[25 * 40 + 3], f[3 * 40 + 35], f[25 * 40 + 23]};
    };
    const uint16_t left[6] = {0, 1, 2, 0, 2, 3}, right[6] = {4, 5, 6, 4, 6, 7};
    const uint16_t right_lower[3] = {4, 6, 7};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DWORD usage = c.dynamic ? D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY : 0;
        const D3DPOOL pool = c.dynamic ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
        Vertex vertices[8], others[8];
        left_half(vertices, kOld);
        left_half(vertices + 4, kNew);
        for (int i = 4; i < 8; ++i) vertices[i].x += 20;
        for (int i = 0; i < 8; ++i) others[i] = vertices[i], others[i].colour = kOther;
        IDirect3DVertexBuffer9* vb = nullptr;
        IDirect3DIndexBuffer9* ib = nullptr;
        ASSERT_EQ(device->CreateVertexBuffer(sizeof vertices, usage, kFvf, pool, &vb, nullptr),
                  D3D_OK);
        ASSERT_EQ(device->CreateIndexBuffer(sizeof left, usage, D3DFMT_INDEX16, pool, &ib, nullptr),
                  D3D_OK);
        // Writes `size` bytes at `offset` of a buffer through one lock.
        auto write = [](auto* buffer, UINT offset, const void* bytes, UINT size, DWORD flags) {
            void* data = nullptr;
            ASSERT_EQ(buffer->Lock(offset, size, &data, flags), D3D_OK);
            std::memcpy(data, bytes, size);
            ASSERT_EQ(buffer->Unlock(), D3D_OK);
        };
        write(vb, 0, vertices, sizeof vertices, 0);
        write(ib, 0, left, sizeof left, 0);
        ASSERT_EQ(device->SetStreamSource(0, vb, 0, sizeof(Vertex)), D3D_OK);
        ASSERT_EQ(device->SetIndices(ib), D3D_OK);
        const uint64_t shared = device_testing::shared_reads(device);
        ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 8, 0, 2), D3D_OK);
        EXPECT_EQ(device_testing::shared_reads(device), shared + 2) << "the draw copied";

        switch (c.after) {
            case After::RewriteVertices:
                write(vb, 0, others, sizeof others, c.lock_flags);
                break;
            case After::RewriteIndices:
                write(ib, 0, right, sizeof right, c.lock_flags);
                break;
            case After::RewriteBothInPart:
                // The second triangle and the right quad's colours change; the rest of
                // each buffer must come through into the storage the lock hands out.
                write(ib, 6, right_lower, sizeof right_lower, c.lock_flags);
                write(vb, 4 * sizeof(Vertex), others + 4, 4 * sizeof(Vertex), c.lock_flags);
                break;
            case After::Release:
                ASSERT_EQ(device->SetStreamSource(0, nullptr, 0, 0), D3D_OK);
                ASSERT_EQ(device->SetIndices(nullptr), D3D_OK);
                EXPECT_EQ(vb->Release(), 0u);
                EXPECT_EQ(ib->Release(), 0u);
                vb = nullptr, ib = nullptr;
                break;
        }
        EXPECT_EQ(samples(present()), (Samples{kOld, kOld, kBg, kBg}));

        if (vb) {
            ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kBackground, 1.0f, 0), D3D_OK);
            ASSERT_EQ(device->BeginScene(), D3D_OK);
            ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 8, 0, 2), D3D_OK);
            EXPECT_EQ(samples(present()), c.next) << "the next frame";
            ASSERT_EQ(device->SetStreamSource(0, nullptr, 0, 0), D3D_OK);
            ASSERT_EQ(device->SetIndices(nullptr), D3D_OK);
            EXPECT_EQ(vb->Release(), 0u);
            EXPECT_EQ(ib->Release(), 0u);
        }
        destroy();
        open();
    }
}

// A Clear between two draws clears what the first drew and leaves the second whole.
TEST_F(Ordering, AClearBetweenTwoDrawsClearsOnlyWhatCameBefore) {
    Vertex quad[4];
    left_half(quad, kOld);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Vertex)), D3D_OK);
    const D3DRECT top{0, 0, 40, 10};
    ASSERT_EQ(device->Clear(1, &top, D3DCLEAR_TARGET, kBackground, 1.0f, 0), D3D_OK);
    for (Vertex& v : quad) v.x += 20, v.colour = kNew;
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Vertex)), D3D_OK);
    std::vector<uint32_t> frame = present();
    EXPECT_EQ(frame[5 * 40 + 5], kBackground);  // first draw, cleared
    EXPECT_EQ(frame[20 * 40 + 5], kOld);        // first draw, below the clear
    EXPECT_EQ(frame[5 * 40 + 30], kNew);        // second draw, inside the cleared band
    EXPECT_EQ(frame[20 * 40 + 30], kNew);
}

// A texture released right after its draw still renders, and is freed once the frame is done.
TEST_F(Ordering, ATextureReleasedAfterItsDrawRendersAndIsFreedAfterTheFlush) {
    const size_t managed = device_testing::live_objects(D3DPOOL_MANAGED);
    IDirect3DTexture9* texture = solid_texture(kOld);
    ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
    Vertex quad[4];
    left_half(quad, 0xFFFFFFFF);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Vertex)), D3D_OK);
    ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
    EXPECT_EQ(texture->Release(), 0u);
    std::vector<uint32_t> frame = present();
    EXPECT_EQ(frame[5 * 40 + 5], kOld);
    EXPECT_EQ(device_testing::live_objects(D3DPOOL_MANAGED), managed);
}

}  // namespace
}  // namespace d3d9_test
