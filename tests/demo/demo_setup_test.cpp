// The demo's set-up and clean-up on real files: what it refuses, what it runs
// without, how it reads images of the other kind, and what it leaves behind.
#include <fstream>
#include <iterator>

#include "app/app_globals.h"
#include "data_folder.h"
#include "demo/demo_script.h"
#include "demo_run.h"
#include "image/normal_map.h"
#include "image/texture_manager.h"
#include "image/texture_object.h"
#include "platform/win32/win32_api.h"

namespace {

using model_writer::Bytes;

// A single triangle in the older format, or the same without its face.
Bytes OlderModel(bool withFace) {
    std::vector<std::array<uint32_t, 3>> faces;
    if (withFace) faces.push_back({0, 1, 2});
    return model_writer::Older3Dv10({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 1, 0, 1}}, faces);
}

// A chunked file whose first node is a group without geometry.
Bytes ModelWithEmptyFirstNode() {
    model_writer::StreamWriter stream;
    stream.Mesh(1, {}, {}, model_writer::kNoGeometry)
        .Mesh(2, {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 1, 0, 1}}, {{0, 1, 2, 0, 0}})
        .End();
    return model_writer::ChunkedFile(stream.bytes());
}

enum class Fault { NoWindow, NoModelFile, UnreadableModel, FirstNodeWithoutMesh, MeshWithoutFaces };

struct RefusalCase {
    const char* name;
    Fault fault;
    const char* message;  // part of what the set-up prints on standard error
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class DemoRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// The first texture manager's slots that hold a texture.
int FilledSlots() {
    int filled = 0;
    for (int slot = 0; slot < 4; ++slot) filled += g_engine.HasTexture(slot) ? 1 : 0;
    return filled;
}

// Level 0 of a slot's texture, as 32-bit texels (0xAARRGGBB), row after row.
std::vector<std::uint32_t> SlotTexels(int slot, UINT* width) {
    TextureObject* object = g_engine.textureManager->GetSlotTexture(slot);
    if (object == nullptr || object->GetDeviceTexture() == nullptr) return {};
    IDirect3DTexture9* texture = object->GetDeviceTexture();
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) return {};
    std::vector<std::uint32_t> texels;
    for (UINT y = 0; y < desc.Height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            static_cast<const std::uint8_t*>(locked.pBits) + std::size_t(y) * locked.Pitch);
        texels.insert(texels.end(), row, row + desc.Width);
    }
    texture->UnlockRect(0);
    *width = desc.Width;
    return texels;
}

}  // namespace

// Without a device, a model, a mesh in the first node or a container from that
// mesh the demo cannot run: the set-up says why and leaves nothing behind.
TEST_P(DemoRefusalTest, SetUpFailsWithAMessageAndReleasesWhatItMade) {
    const RefusalCase& c = GetParam();
    DataFolder data;
    ASSERT_TRUE(data.ok());
    switch (c.fault) {
        case Fault::NoWindow:
            break;
        case Fault::NoModelFile:
            data.Remove("plume.3d");
            break;
        case Fault::UnreadableModel:
            ASSERT_TRUE(data.Write("plume.3d", {'n', 'o', 't', ' ', '3', 'D'}));
            break;
        case Fault::FirstNodeWithoutMesh:
            ASSERT_TRUE(data.Write("plume.3d", ModelWithEmptyFirstNode()));
            break;
        case Fault::MeshWithoutFaces:
            ASSERT_TRUE(data.Write("plume.3d", OlderModel(false)));
            break;
    }
    ASSERT_TRUE(demo_harness::OpenHeadlessWindow());
    if (c.fault == Fault::NoWindow) g_hwnd = nullptr;  // no window, no device
    DemoLoopState state;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(DemoSetUp(&state));
    const std::string messages = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
    EXPECT_EQ(state.container, nullptr);
    EXPECT_EQ(state.scene, nullptr);
    EXPECT_EQ(FilledSlots(), 0);
    win32_testing::reset_window_system();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DemoRefusalTest,
    ::testing::Values(
        RefusalCase{"NoWindow", Fault::NoWindow, "no Direct3D device"},
        RefusalCase{"NoModelFile", Fault::NoModelFile, "cannot read the model data/plume.3d"},
        RefusalCase{"UnreadableModel", Fault::UnreadableModel, "cannot read the model"},
        RefusalCase{"FirstNodeWithoutMesh", Fault::FirstNodeWithoutMesh, "first node has no mesh"},
        RefusalCase{"MeshWithoutFaces", Fault::MeshWithoutFaces, "makes no container"}),
    [](const auto& info) { return std::string(info.param.name); });

// A picture that cannot be read leaves its slot empty; the demo runs without it.
TEST(DemoImageTest, AnUnreadableImageLeavesItsSlotEmpty) {
    DataFolder data;
    ASSERT_TRUE(data.ok());
    ASSERT_TRUE(data.Write("wexa.png", {0x89, 'P', 'N', 'G'}));
    DemoRun run;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(run.Start());
    const std::string messages = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("cannot read data/wexa.png"), std::string::npos) << messages;
    EXPECT_FALSE(g_engine.HasTexture(0));
    EXPECT_TRUE(g_engine.HasTexture(1) && g_engine.HasTexture(2) && g_engine.HasTexture(3));
    const std::uint64_t framesBefore = win32_testing::frame_count();
    run.RunThrough(3);
    EXPECT_EQ(win32_testing::frame_count() - framesBefore, 3u);
}

// A grey picture in a colour slot becomes opaque grey texels (it is one byte a
// pixel, never read as four).
TEST(DemoImageTest, AGreyPictureInAColourSlotIsExpanded) {
    DataFolder data;
    ASSERT_TRUE(data.ok());
    assets::Image grey(8, 8, 1);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) *grey.At(x, y) = uint8_t(x * 30 + y);
    ASSERT_TRUE(data.WritePng("phong.png", grey));
    DemoRun run;
    ASSERT_TRUE(run.Start());
    UINT width = 0;
    const std::vector<std::uint32_t> texels = SlotTexels(2, &width);
    ASSERT_EQ(texels.size(), 64u);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            const std::uint32_t value = x * 30 + y;
            EXPECT_EQ(texels[y * width + x] & 0xFFFFFF, value << 16 | value << 8 | value)
                << x << "," << y;
        }
}

// An RGB picture as the height map gives the heights of its red channel.
TEST(DemoImageTest, AColourHeightMapUsesItsRedChannel) {
    DataFolder data;
    ASSERT_TRUE(data.ok());
    assets::Image colour(8, 8, 3);
    std::vector<std::uint8_t> heights(64);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            heights[y * 8 + x] = uint8_t((x * x * 7 + y * 23) & 0xFF);
            colour.At(x, y)[0] = heights[y * 8 + x];
            colour.At(x, y)[1] = uint8_t(255 - x * 31);  // green and blue must not count
            colour.At(x, y)[2] = uint8_t(y * 31);
        }
    ASSERT_TRUE(data.WritePng("bump.png", colour));
    DemoRun run;
    ASSERT_TRUE(run.Start());
    std::vector<std::uint8_t> expected(64 * 4);
    BuildNormalMap(heights.data(), 8, 8, 4.0f, expected.data());
    UINT width = 0;
    const std::vector<std::uint32_t> texels = SlotTexels(1, &width);
    ASSERT_EQ(texels.size(), 64u);
    for (std::size_t i = 0; i < 64; ++i) {
        const std::uint32_t rgb = std::uint32_t(expected[i * 4]) << 16 |
                                  std::uint32_t(expected[i * 4 + 1]) << 8 | expected[i * 4 + 2];
        EXPECT_EQ(texels[i] & 0xFFFFFF, rgb) << i;
    }
}

// Live device objects by pool (default, managed, system memory) and outside pools.
std::vector<std::uint32_t> LiveObjects() {
    return {std::uint32_t(device_testing::live_objects(D3DPOOL_DEFAULT)),
            std::uint32_t(device_testing::live_objects(D3DPOOL_MANAGED)),
            std::uint32_t(device_testing::live_objects(D3DPOOL_SYSTEMMEM)),
            std::uint32_t(device_testing::live_objects_without_pool())};
}

// The clean-up destroys the container with its effect, frees the model and
// releases the four textures: the device is left holding what a set-up that
// stopped before the model leaves, the engine's own objects.
TEST(DemoCleanUpTest, LeavesTheDeviceWithTheEnginesOwnObjects) {
    const auto runs = InFreshProcesses(
        {[]() -> Words {
             DataFolder data;
             data.Remove("plume.3d");
             if (!demo_harness::OpenHeadlessWindow()) return {};
             DemoLoopState state;
             if (DemoSetUp(&state)) return {};
             return LiveObjects();
         },
         []() -> Words {
             if (!demo_harness::OpenHeadlessWindow()) return {};
             DemoLoopState state;
             if (!DemoSetUp(&state) || state.container == nullptr || state.scene == nullptr)
                 return {};
             const std::vector<std::uint32_t> withDemo = LiveObjects();
             DemoCleanUp(&state);
             if (state.container != nullptr || state.scene != nullptr || FilledSlots() != 0)
                 return {};
             std::vector<std::uint32_t> counts = LiveObjects();
             counts.insert(counts.end(), withDemo.begin(), withDemo.end());
             return counts;
         }});
    const auto& engineOnly = runs[0];
    const auto& afterCleanUp = runs[1];
    ASSERT_TRUE(engineOnly && afterCleanUp);
    const std::vector<std::uint32_t> after(afterCleanUp->begin(), afterCleanUp->begin() + 4);
    const std::vector<std::uint32_t> withDemo(afterCleanUp->begin() + 4, afterCleanUp->end());
    EXPECT_EQ(after, *engineOnly);
    EXPECT_GE(withDemo[1], after[1] + 4);  // the four textures were there
}

// WinMain tells a failed set-up by its exit status.
TEST(DemoExitStatusTest, WinMainReturnsOneAfterAFailedSetUp) {
    static char commandLine[] = "";
    DataFolder data;
    ASSERT_TRUE(data.ok());
    data.Remove("plume.3d");
    ASSERT_TRUE(win32_testing::select_backend(win32_testing::Backend::Headless));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(WinMain(nullptr, nullptr, commandLine, SW_SHOWNORMAL), 1);
    ::testing::internal::GetCapturedStderr();
    win32_testing::reset_window_system();
}

TEST(DemoExitStatusTest, WinMainReturnsZeroAfterARun) {
    static char commandLine[] = "";
    ASSERT_TRUE(win32_testing::select_backend(win32_testing::Backend::Headless));
    win32_testing::set_loop_pass_on_counter_read(true);
    win32_testing::script_key_down(win32_testing::at_loop_pass(3), VK_ESCAPE);
    EXPECT_EQ(WinMain(nullptr, nullptr, commandLine, SW_SHOWNORMAL), 0);
    EXPECT_EQ(win32_testing::loop_pass_count(), 4u);  // set-up's reading, then passes 1 to 3
    win32_testing::reset_window_system();
}

// The script is the compiler's feather-script fixture, byte for byte.
TEST(DemoScriptTest, IsTheFeatherScriptByteForByte) {
    std::ifstream file("tests/fxscript/fixtures/feather_script.txt", std::ios::binary);
    ASSERT_TRUE(file.good());
    const std::string fixture((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
    EXPECT_EQ(std::string(g_demoScript), fixture);
}
