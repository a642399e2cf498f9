// An effect test: a software device (from the device tests' fixture) and helpers to
// create effects from text and to read device states back.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "../d3d9/device_fixture.h"
#include "platform/d3dx9/d3dx9_api.h"

namespace d3dx9_test {

// Builds effects from source text on the device inherited from the base fixture, and reads back
// what a pass left on that device. Make and Refuse run the same D3DXCreateEffect call but expect
// opposite outcomes, so a test states its intent by which one it calls. The readers ask the device
// itself and not the effect, so they report what was really set. Checks here are non-fatal: a
// helper that fails still returns, and the test must check a pointer before using it.
class EffectTest : public d3d9_test::DeviceTest {
protected:
    // The effect of a text that must compile.
    ID3DXEffect* Make(const std::string& text) {
        // Starts as null so that a failed compile can be caught by the caller's own null check.
        // The caller owns the returned effect and must Release it.
        ID3DXEffect* effect = nullptr;
        ID3DXBuffer* errors = nullptr;
        const HRESULT result = D3DXCreateEffect(device, text.data(), static_cast<UINT>(text.size()),
                                                nullptr, nullptr, 0, nullptr, &effect, &errors);
        // The message reads the buffer's memory, so this check has to come before the Release
        // below.
        EXPECT_EQ(result, D3D_OK) << (errors ? static_cast<const char*>(errors->GetBufferPointer())
                                             : "");
        if (errors != nullptr) errors->Release();
        return effect;
    }

    // The error text of a text that must fail.
    std::string Refuse(const std::string& text) {
        // A non-null marker that is never dereferenced. The null check below passes only if the
        // failing call itself wrote null to the output pointer.
        ID3DXEffect* effect = reinterpret_cast<ID3DXEffect*>(uintptr_t(1));
        ID3DXBuffer* errors = nullptr;
        const HRESULT result = D3DXCreateEffect(device, text.data(), static_cast<UINT>(text.size()),
                                                nullptr, nullptr, 0, nullptr, &effect, &errors);
        EXPECT_TRUE(FAILED(result)) << text;
        EXPECT_EQ(effect, nullptr);
        if (errors == nullptr) return "";
        // Copies the characters up to the terminating NUL, since the buffer's memory can't be used
        // once it is released.
        std::string message(static_cast<const char*>(errors->GetBufferPointer()));
        errors->Release();
        return message;
    }

    DWORD Render(D3DRENDERSTATETYPE state) {
        DWORD value = 0;
        EXPECT_EQ(device->GetRenderState(state, &value), D3D_OK);
        return value;
    }
    DWORD Stage(DWORD stage, D3DTEXTURESTAGESTATETYPE state) {
        DWORD value = 0;
        EXPECT_EQ(device->GetTextureStageState(stage, state, &value), D3D_OK);
        return value;
    }
    DWORD Sampler(DWORD sampler, D3DSAMPLERSTATETYPE state) {
        DWORD value = 0;
        EXPECT_EQ(device->GetSamplerState(sampler, state, &value), D3D_OK);
        return value;
    }
    // The texture bound to a stage, without keeping a reference.
    IDirect3DBaseTexture9* BoundTexture(DWORD stage) {
        IDirect3DBaseTexture9* texture = nullptr;
        EXPECT_EQ(device->GetTexture(stage, &texture), D3D_OK);
        // GetTexture adds a reference, which is given back here. The pointer then stays good only
        // while something else, such as the binding, holds the texture, so it suits comparisons.
        if (texture != nullptr) texture->Release();
        return texture;
    }
    IDirect3DVertexShader9* BoundVertexShader() {
        IDirect3DVertexShader9* shader = nullptr;
        EXPECT_EQ(device->GetVertexShader(&shader), D3D_OK);
        if (shader != nullptr) shader->Release();
        return shader;
    }
    IDirect3DPixelShader9* BoundPixelShader() {
        IDirect3DPixelShader9* shader = nullptr;
        EXPECT_EQ(device->GetPixelShader(&shader), D3D_OK);
        if (shader != nullptr) shader->Release();
        return shader;
    }
    // A 2x2 texture of one colour.
    IDirect3DTexture9* SolidTexture(D3DCOLOR color) {
        // The caller owns the texture and releases it when done.
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(
            device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
            D3D_OK);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (int y = 0; y < 2; ++y) {
            // Pitch is in bytes and may exceed the 8 bytes that two pixels take, so the row
            // address is worked out on a byte pointer before the cast.
            auto* row =
                reinterpret_cast<D3DCOLOR*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
            row[0] = row[1] = color;
        }
        texture->UnlockRect(0);
        return texture;
    }
};

}  // namespace d3dx9_test
