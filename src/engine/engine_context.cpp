#include "engine/engine_context.h"

namespace {

struct DefaultSetting {
    const char* key;
    std::int32_t value;
};

// The engine's settings as construction leaves them, in the order they are
// added. "T32" and "Stencil : Replace at End" are deliberately absent.
constexpr DefaultSetting kDefaultSettings[] = {
    {"PC", 1},  {"B", 1}, {"H", 1}, {"I", 0},
    {"J", 20},  {"K", 1}, {"L", 1}, {"Q", 1},
    {"M", 1},   {"N", 0}, {"O", 0}, {"P", 0},
    {"R", 1},   {"T", 0}, {"S", 0}, {"U", 0},
    {"W", 0},   {"X", 0}, {"Y", 0}, {"Z", 0},
    {"D", 256}, {"a", 0}, {"c", 0}, {"b", 0},
    {"E", 1},   {"G", 0}, {"F", 0}, {"d", 1},
    {"e", 1},   {"V", 1}, {"A", 0}, {"Pixel Shaders 2.0", 0},
};

TextureManager* NewManagerFor(EngineContext* engine) {
    auto* manager = new TextureManager;
    manager->SetEngine(engine);
    return manager;
}

}  // namespace

EngineContext::EngineContext() {
    SetDefaultSettings();
    secondarySize[0] = 128;
    for (int i = 1; i < kSecondarySurfaceCount; ++i) secondarySize[i] = 256;
    secondTextureManager = NewManagerFor(this);
    textureManager = NewManagerFor(this);
    for (int i = 0; i < 3; ++i) {
        textureManagerRefs[i] = textureManager;
        secondTextureManagerRefs[i] = secondTextureManager;
    }
}

void EngineContext::SetDefaultSettings() {
    for (const DefaultSetting& setting : kDefaultSettings)
        *settings.GetRef(setting.key) = setting.value;
}

void FreeTextureManagers(EngineContext& engine) {
    TextureManager* managers[] = {engine.textureManager, engine.secondTextureManager};
    for (TextureManager* manager : managers) {
        if (manager == nullptr) continue;
        // Forget the device textures rather than release them: the device that
        // owns them is not ours to call into any more.
        for (auto* node = manager->textures.head; node != nullptr; node = node->next)
            node->value.texture = nullptr;
        delete[] manager->slots;
        delete manager;
    }
    engine.textureManager = nullptr;
    engine.secondTextureManager = nullptr;
    for (int i = 0; i < 3; ++i) {
        engine.textureManagerRefs[i] = nullptr;
        engine.secondTextureManagerRefs[i] = nullptr;
    }
}
