// Present on the headless window backend: the back buffer reaches the window's
// frame, a 16-bit back buffer is widened, at any thread count; a destroyed window
// shows nothing.
#include <cstring>
#include <vector>

#include "device_fixture.h"
#include "platform/testing/win32_testing.h"

namespace d3d9_test {
namespace {

// Gives each test a headless window of 40 x 30 and leaves the device to the test: SetUp does not
// run the base SetUp, so d3d, device and params are filled only when a test calls open. The window
// is made once per test and may serve several devices in turn, as long as destroy() runs between
// two calls of open, because open overwrites the pointers it finds.
class PresentTest : public DeviceTest {
protected:
    void SetUp() override {
        // The backend is chosen before the class is registered and the window created, so that
        // both belong to the headless window system that TearDown resets.
        ASSERT_TRUE(win32_testing::select_backend(win32_testing::Backend::Headless));
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = "device test";
        ASSERT_NE(RegisterClassA(&windowClass), 0);
        window = CreateWindowEx(0, "device test", "", WS_OVERLAPPED, 0, 0, 40, 30, nullptr, nullptr,
                                nullptr, nullptr);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        // The base teardown comes first, so the fixture lets go of its device while the window
        // system that device presents to still exists.
        DeviceTest::TearDown();
        win32_testing::reset_window_system();
    }

    // A device on `window` whose back buffer takes the window's client size, or
    // the size given.
    void open(const device_testing::Profile& profile, D3DFORMAT back_buffer_format, UINT width = 0,
              UINT height = 0) {
        // The profile is in force only around Direct3DCreate9. It is reset before the result is
        // checked, since a failing ASSERT returns at once and would leave the profile set for
        // later tests.
        device_testing::set_profile(profile);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        device_testing::reset_profile();
        ASSERT_NE(d3d, nullptr);
        params = windowed_params(width, height, window);
        params.BackBufferFormat = back_buffer_format;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                    &params, &device),
                  D3D_OK);
        // CreateDevice writes the size it settled on back into params. With width and height 0
        // that is the window's client area, which the headless backend makes as large as the 40 x
        // 30 passed to CreateWindowEx.
        EXPECT_EQ(params.BackBufferWidth, width ? width : 40u);
        EXPECT_EQ(params.BackBufferHeight, height ? height : 30u);
    }

    HWND window = nullptr;
};

TEST_F(PresentTest, TheBackBufferBecomesTheWindowsFrame) {
    open(device_testing::Profile{}, D3DFMT_X8R8G8B8);
    // The right and bottom edges of a D3DRECT are exclusive: this one covers columns and rows 0 to
    // 9, so in row 0 pixel 9 is the last white one and pixel 10 already has the background colour.
    const D3DRECT corner{0, 0, 10, 10};
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Clear(1, &corner, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3D_OK);
    // Only the difference is tested, so the count may start at any value; one Present must add
    // exactly one frame.
    const uint64_t frames = win32_testing::frame_count();
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(win32_testing::frame_count(), frames + 1);

    win32_testing::PresentedFrame frame;
    ASSERT_TRUE(win32_testing::last_presented_frame(&frame));
    EXPECT_EQ(frame.window, window);
    ASSERT_EQ(frame.width, 40u);
    ASSERT_EQ(frame.height, 30u);
    // The top byte of an X8R8G8B8 texel carries no colour, so the mask leaves it out of the
    // comparison.
    EXPECT_EQ(frame.pixels[0] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(frame.pixels[10] & 0xFFFFFF, 0x336699u);
    // Pixels are stored row by row without padding: 29 * 40 + 39 = 1199 is the last of the 1200,
    // the bottom right corner.
    EXPECT_EQ(frame.pixels[29 * 40 + 39] & 0xFFFFFF, 0x336699u);
}

TEST_F(PresentTest, ASixteenBitBackBufferIsWidened) {
    device_testing::Profile profile;
    profile.display_format = D3DFMT_R5G6B5;
    // D3DFMT_UNKNOWN asks for the display's format in windowed mode, here the profile's R5G6B5,
    // and CreateDevice reports the choice through params.
    open(profile, D3DFMT_UNKNOWN);
    EXPECT_EQ(params.BackBufferFormat, D3DFMT_R5G6B5);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    win32_testing::PresentedFrame frame;
    ASSERT_TRUE(win32_testing::last_presented_frame(&frame));
    // Full red is 31 in five bits and must widen to 255. A plain shift by three would give
    // 0xF80000 and fail here.
    EXPECT_EQ(frame.pixels[5] & 0xFFFFFF, 0xFF0000u);
}

// The frame is written in bands of rows by the render threads. A back buffer of an
// odd size (its last band short) filled with pseudo-random texels reaches the frame
// exactly: 32-bit texels as stored, 16-bit ones widened as the read-back widens them.
TEST_F(PresentTest, TheFrameHoldsEveryTexelOfTheBackBufferAtAnyThreadCount) {
    constexpr UINT kWidth = 37, kHeight = 83;
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}) {
        for (unsigned threads : {1u, 3u}) {
            SCOPED_TRACE(testing::Message() << "format " << format << ", threads " << threads);
            device_testing::Profile profile;
            profile.display_format = format;
            open(profile, format, kWidth, kHeight);
            // The thread count is set on the device just created, so every pass needs a device of
            // its own.
            device_testing::set_render_threads(device, threads);
            IDirect3DSurface9* back = nullptr;
            ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
            D3DLOCKED_RECT locked{};
            ASSERT_EQ(back->LockRect(&locked, nullptr, 0), D3D_OK);
            // The seed differs with the thread count, so the two passes of one format write
            // different texels and a frame left over from the pass before cannot match.
            uint32_t seed = threads;
            std::vector<uint32_t> raw;  // the 32-bit texels as written
            for (UINT y = 0; y < kHeight; ++y) {
                // Rows are found through Pitch, which may be larger than the bytes the 37 texels
                // take.
                auto* row = static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch;
                for (UINT x = 0; x < kWidth; ++x) {
                    seed = seed * 1664525u + 1013904223u;
                    if (format == D3DFMT_X8R8G8B8) {
                        std::memcpy(row + 4 * x, &seed, 4);
                        raw.push_back(seed);
                    } else {
                        // The upper half of the seed is used because the low bits of such a
                        // generator repeat after short periods.
                        const uint16_t texel = uint16_t(seed >> 16);
                        std::memcpy(row + 2 * x, &texel, 2);
                    }
                }
            }
            ASSERT_EQ(back->UnlockRect(), D3D_OK);
            ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

            win32_testing::PresentedFrame frame;
            ASSERT_TRUE(win32_testing::last_presented_frame(&frame));
            ASSERT_EQ(frame.width, kWidth);
            ASSERT_EQ(frame.height, kHeight);
            if (format == D3DFMT_X8R8G8B8) {
                // All 32 bits are compared here, the unused top byte included, so Present has to
                // copy the texels unchanged.
                EXPECT_EQ(frame.pixels, raw);
            } else {
                // The back buffer is read after Present, so this comparison also relies on Present
                // leaving its contents in place.
                const device_testing::Rgba8Image widened = device_testing::read_rgba8(back);
                std::vector<uint32_t> expected;
                for (UINT y = 0; y < kHeight; ++y)
                    for (UINT x = 0; x < kWidth; ++x) expected.push_back(widened.argb(x, y));
                EXPECT_EQ(frame.pixels, expected);
            }
            // GetBackBuffer added a reference; it is given back before destroy() takes down the
            // device that owns the surface.
            back->Release();
            destroy();
        }
    }
}

TEST_F(PresentTest, ADestroyedWindowShowsNothingAndPresentSucceeds) {
    open(device_testing::Profile{}, D3DFMT_X8R8G8B8);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    win32_testing::PresentedFrame before;
    ASSERT_TRUE(win32_testing::last_presented_frame(&before));
    // The device stays open while its window goes away; from here on Present has no window to show
    // anything in, yet must still report D3D_OK.
    ASSERT_TRUE(DestroyWindow(window));
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    win32_testing::PresentedFrame after;
    ASSERT_TRUE(win32_testing::last_presented_frame(&after));
    // An unchanged frame number shows that the second Present produced no frame: the last one is
    // still that from before DestroyWindow.
    EXPECT_EQ(after.frame_number, before.frame_number);

    // A device is still created for the destroyed window when the size is given.
    D3DPRESENT_PARAMETERS p = windowed_params(16, 16, window);
    // The size has to be explicit, as a destroyed window has no client area to take it from. This
    // device is not the fixture's, so the test releases it itself.
    IDirect3DDevice9* second = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p,
                                &second),
              D3D_OK);
    EXPECT_EQ(second->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    second->Release();
}

TEST_F(PresentTest, TheDisplayModeHasTheDesktopsSize) {
    // The desktop size is set before open, so the interface and the device both come into being
    // with it. The mode must report 800 x 600 and not the 40 x 30 of the window.
    win32_testing::set_headless_desktop_size(800, 600);
    open(device_testing::Profile{}, D3DFMT_X8R8G8B8);
    D3DDISPLAYMODE mode;
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 800u);
    EXPECT_EQ(mode.Height, 600u);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    ASSERT_EQ(device->GetDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 800u);
}

}  // namespace
}  // namespace d3d9_test
