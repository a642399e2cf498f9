// A device of the layer on a headless window, as the engine makes one, with
// the shader assembler at hand.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9_api.h"
#include "platform/d3dx9/d3dx9_api.h"

// Gives each derived test a Direct3D 9 object and one device, made before the test body and
// released after it. CreateVertexShader takes assembler text to tokens and then to a shader on
// that device, so it may be called only once SetUp has succeeded. A test that keeps a reference to
// either interface fails in TearDown, where both counts must reach zero.
class TestDevice : public ::testing::Test {
protected:
    void SetUp() override {
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        HWND window = reinterpret_cast<HWND>(std::uintptr_t(0x1000));
        D3DPRESENT_PARAMETERS params{};
        params.BackBufferWidth = 64;
        params.BackBufferHeight = 48;
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        params.BackBufferCount = 1;
        params.SwapEffect = D3DSWAPEFFECT_FLIP;
        params.hDeviceWindow = window;
        params.Windowed = TRUE;
        params.EnableAutoDepthStencil = TRUE;
        params.AutoDepthStencilFormat = D3DFMT_D24S8;
        ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                    D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device),
                  D3D_OK);
    }
    void TearDown() override {
        // googletest runs TearDown even after a fatal failure in SetUp, so either pointer can
        // still be null. The device goes first because it holds a reference on the Direct3D
        // object.
        if (device != nullptr) {
            EXPECT_EQ(device->Release(), 0u);
        }
        if (d3d != nullptr) {
            EXPECT_EQ(d3d->Release(), 0u);
        }
    }

    // Assembles and creates a vertex shader; null with the messages in *errors.
    IDirect3DVertexShader9* CreateVertexShader(const std::string& text, std::string* errors) {
        ID3DXBuffer* tokens = nullptr;
        ID3DXBuffer* messages = nullptr;
        HRESULT result = D3DXAssembleShader(text.data(), static_cast<UINT>(text.size()), nullptr,
                                            nullptr, 0, &tokens, &messages);
        if (messages != nullptr) {
            *errors = static_cast<const char*>(messages->GetBufferPointer());
            messages->Release();
        }
        if (FAILED(result) || tokens == nullptr) return nullptr;
        IDirect3DVertexShader9* shader = nullptr;
        // The tokens are read straight out of the buffer, so it is released only after this call.
        // A refusal is appended, which keeps what the assembler said.
        if (device->CreateVertexShader(static_cast<const DWORD*>(tokens->GetBufferPointer()),
                                       &shader) != D3D_OK) {
            *errors += "CreateVertexShader refused the tokens";
        }
        tokens->Release();
        return shader;
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
};
