// The demo's set-up (engine options, the device, the four textures, the
// feather model with its two-bone skin weights, the container and its effect)
// and the clean-up that undoes it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "app/app_globals.h"
#include "app/frame_timer.h"
#include "app/window_proc.h"
#include "demo/demo_script.h"
#include "demo/demo_steps.h"
#include "engine/engine_context.h"
#include "engine/engine_device.h"
#include "image/image_hooks.h"
#include "image/png_reader.h"
#include "image/texture_object.h"
#include "model/mesh.h"
#include "model/model_scene.h"
#include "render/render_hooks.h"

namespace {

constexpr const char* kModelFile = "data/plume.3d";
constexpr std::uint32_t kFeatherContainerFlags = 0x21808D;

enum class SlotUse { ColourWithAlpha, NormalMap, Colour };

struct TextureSlot {
    std::int32_t slot;
    const char* file;
    std::uint8_t alphaMode;
    SlotUse use;
};

constexpr TextureSlot kTextureSlots[] = {
    {0, "data/wexa.png", ALPHA_LUMINANCE, SlotUse::ColourWithAlpha},  // the feathers' colour
    {1, "data/bump.png", ALPHA_OPAQUE, SlotUse::NormalMap},           // their height map
    {2, "data/phong.png", ALPHA_OPAQUE, SlotUse::Colour},             // the environment
    {3, "data/fond.png", ALPHA_OPAQUE, SlotUse::Colour},              // the background
};

void Report(const char* message, const char* detail = nullptr) {
    if (detail != nullptr)
        std::fprintf(stderr, "wexa: %s %s\n", message, detail);
    else
        std::fprintf(stderr, "wexa: %s\n", message);
}

// Images come one byte a pixel (grey) or four (R, G, B, A). Colour slots take
// four bytes a pixel: grey becomes opaque RGBA. The height map takes one: a
// colour image gives its red channel.
std::unique_ptr<std::uint8_t[]> PixelsForSlot(const DecodedImage& image, SlotUse use) {
    const std::size_t count = std::size_t(image.width) * image.height;
    const bool wantGrey = use == SlotUse::NormalMap;
    std::unique_ptr<std::uint8_t[]> pixels(new (std::nothrow)
                                               std::uint8_t[count * (wantGrey ? 1 : 4)]);
    if (pixels == nullptr) return nullptr;
    if (wantGrey && image.isGrey) {
        std::memcpy(pixels.get(), image.pixels, count);
    } else if (wantGrey) {
        for (std::size_t i = 0; i < count; ++i) pixels[i] = image.pixels[i * 4];
    } else if (image.isGrey) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t grey = image.pixels[i];
            pixels[i * 4 + 0] = pixels[i * 4 + 1] = pixels[i * 4 + 2] = grey;
            pixels[i * 4 + 3] = 255;
        }
    } else {
        std::memcpy(pixels.get(), image.pixels, count * 4);
    }
    return pixels;
}

// An image that cannot be read leaves its slot empty: binding it binds nothing.
void LoadTextureSlot(const TextureSlot& entry) {
    DecodedImage image{};
    if (!LoadPng(entry.file, &image, entry.alphaMode)) {
        Report("cannot read", entry.file);
        return;
    }
    std::unique_ptr<std::uint8_t[]> pixels = PixelsForSlot(image, entry.use);
    const auto w = static_cast<std::int32_t>(image.width);
    const auto h = static_cast<std::int32_t>(image.height);
    std::free(image.pixels);
    if (pixels == nullptr) {
        Report("out of memory for", entry.file);
        return;
    }
    switch (entry.use) {
        case SlotUse::ColourWithAlpha:
            g_engine.MakeTexture(entry.slot, w, h, pixels.get(), w, h, TEXFLAG_ALPHA);
            break;
        case SlotUse::NormalMap:
            g_engine.MakeNormalMap(entry.slot, pixels.get(), w, h, 4.0f);
            break;
        case SlotUse::Colour:
            g_engine.MakeTexture(entry.slot, w, h, pixels.get(), w, h, 0);
            break;
    }
}

// Every face takes slot 0 as its colour and slot 1 as its normal map; every
// vertex follows the ring (bone 0) by its height along z and the feather
// (bone 4) by the rest.
void PrepareFeatherMesh(Mesh& mesh) {
    mesh.ClearMarks();
    for (std::int32_t f = 0; f < mesh.faceCount; ++f) {
        mesh.faces[f].textureId1 = 0;
        mesh.faces[f].textureId2 = 1;
    }
    mesh.GenerateTexCoords(0, TEXGEN_Z);
    for (std::int32_t v = 0; v < mesh.vertexCount; ++v) {
        MeshVertex& vertex = mesh.vertices[v];
        vertex.bones[0] = 0;
        vertex.bones[1] = 4;
        vertex.generated[1] = 1.0f - vertex.generated[0];
    }
}

bool Fail(DemoLoopState* state, const char* message, const char* detail = nullptr) {
    Report(message, detail);
    DemoCleanUp(state);
    return false;
}

}  // namespace

bool DemoSetUp(DemoLoopState* state) {
    *state = DemoLoopState{};
    // The engine reaches its textures and containers through these hooks.
    RegisterImageHooks();
    RegisterRenderHooks();
    g_engine.focalLength = 768.0f;
    g_engine.SetState(ST_TEXTURE_OPTIONS, TO_MIPMAPS_ON);  // textures get mip chains
    g_engine.SetState(ST_HW_VERTEX, 1);
    g_engine.SetState(ST_SECONDARY, SS_COUNT_1 + 2);  // three off-screen surfaces
    g_engine.secondaryBaseSize = 256;
    g_engine.SetInstance(g_hInstance);
    g_engine.SetWindow(g_hwnd);
    g_engine.stencilEnabled = 1;
    g_engine.Init(g_windowWidth, g_windowHeight, 3);
    if (g_engine.device == nullptr) return Fail(state, "no Direct3D device could be created");

    for (const TextureSlot& entry : kTextureSlots) LoadTextureSlot(entry);

    state->scene = new ModelScene();
    state->scene->weldNormals = 0;
    if (!state->scene->Load(kModelFile)) return Fail(state, "cannot read the model", kModelFile);
    const auto* first = state->scene->nodes.head;
    if (first == nullptr || first->value.mesh == nullptr)
        return Fail(state, "the model's first node has no mesh:", kModelFile);
    Mesh& mesh = *first->value.mesh;
    PrepareFeatherMesh(mesh);

    state->container = g_engine.BuildMeshBuffers(&mesh, kFeatherContainerFlags);
    if (state->container == nullptr)
        return Fail(state, "the model's mesh makes no container (it has no faces):", kModelFile);
    if (const char* message = state->container->CompileEffect(g_demoScript))
        Report("the feather effect did not compile:", message);

    g_engine.nearPlane = 0.5f;
    g_engine.farPlane = 50.0f;
    SetUpVector(0.0f, -1.0f, 0.0f);
    StartFrameTimer();
    return true;
}

void DemoCleanUp(DemoLoopState* state) {
    if (state->container != nullptr) {
        state->container->Destroy();
        delete state->container;
        state->container = nullptr;
    }
    // The scene goes after the container built from its mesh.
    delete state->scene;
    state->scene = nullptr;
    g_engine.ReleaseTextures();
    ActivationHook(false, false);
}
