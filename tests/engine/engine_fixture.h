// An engine object of its own for each test, freed afterwards (the global
// engine is never torn down, so tests do not share it).
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/engine_context.h"
#include "engine/engine_device.h"

class EngineTest : public ::testing::Test {
protected:
    void TearDown() override {
        engine->SetState(ST_QUAD_BATCH, 0);
        FreeTextureManagers(*engine);
    }

    std::unique_ptr<EngineContext> engine = std::make_unique<EngineContext>();
};
