// The engine object's global instance and its static set-up.
//
// Static initialisation must make, in this order: the up vector, the model
// reader's byte stream, the container list and then the engine object. C++
// orders dynamic initialisers only within one file, so the first three are
// constant-initialised (their constructors are constexpr, and g_upVector and
// g_containerList are declared constinit): they hold their values before any
// dynamic initialiser of any file runs. The engine object is the one dynamic
// step, made below by InitEngineGlobal.
#include <cstdlib>
#include <memory>

#include "engine/engine_context.h"

namespace {

// Static storage that no destructor ever tears down: the engine object lives
// until the process ends, and whatever it still holds stays reachable.
// The placeholder is the active member until ConstructEngineGlobal builds the
// engine in its place.
union EngineStorage {
    constexpr EngineStorage() : placeholder() {}
    ~EngineStorage() {}
    char placeholder;
    EngineContext engine;
};

constinit EngineStorage engineStorage;
bool engineConstructed = false;
bool teardownRegistered = false;

}  // namespace

constinit EngineContext& g_engine = engineStorage.engine;

void ConstructEngineGlobal() {
    if (engineConstructed) return;
    std::construct_at(&engineStorage.engine);
    engineConstructed = true;
}

void RegisterEngineTeardown() {
    if (teardownRegistered) return;
    teardownRegistered = std::atexit(DestroyEngineGlobal) == 0;
}

void DestroyEngineGlobal() {
    if (engineConstructed) FreeTextureManagers(g_engine);
}

void InitEngineGlobal() {
    ConstructEngineGlobal();
    RegisterEngineTeardown();
}

namespace {

const bool engineGlobalReady = (InitEngineGlobal(), true);

}  // namespace
