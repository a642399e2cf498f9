// Containers on a real software device in either pool mode: the device's
// profile (vertex shaders 2.0 or 1.1) and the pool switch are chosen together.
// Every container a test makes is destroyed at the end, and the device must
// then hold nothing more.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/engine_device.h"
#include "platform/d3d9/d3d9_api.h"
#include "platform/testing/device_testing.h"
#include "render/container_list.h"
#include "render/vertex_buffer_container.h"

// Brings up a Direct3D 9 device in one of two pool modes, makes containers on it and reads their
// buffers back as plain bytes. StartDevice has to run before the first container, because
// NewContainer hands over the device pointer as it stands at that moment. ContainerPoolTest calls
// it from SetUp with the test parameter, while tests on the plain ContainerDeviceTest call it
// themselves. TearDown goes the opposite way: containers first, then the device, then the
// interface, with a count checked after each step.
enum class PoolMode { Managed, Default };

inline const char* PoolModeName(const ::testing::TestParamInfo<PoolMode>& info) {
    return info.param == PoolMode::Default ? "DefaultPool" : "ManagedPool";
}

class ContainerDeviceTest : public ::testing::Test {
protected:
    void StartDevice(PoolMode mode) {
        device_testing::Profile profile;
        profile.vertex_shader_2_0 = mode == PoolMode::Default;
        // The profile is in force only around Direct3DCreate9. It is reset before the assertion,
        // so a failed start does not leave it set for the next test.
        device_testing::set_profile(profile);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        device_testing::reset_profile();
        // A fatal assertion ends StartDevice and leaves the pointers null, which is why TearDown
        // tests both before it releases them.
        ASSERT_NE(d3d, nullptr);
        params = {};
        params.BackBufferWidth = 16;
        params.BackBufferHeight = 16;
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        params.BackBufferCount = 1;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.hDeviceWindow = Window();
        params.Windowed = TRUE;
        ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, Window(),
                                    D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device),
                  D3D_OK);
        // This switch is global and outlives the fixture, so TearDown puts it back to 0.
        g_defaultPoolBuffers = mode == PoolMode::Default ? 1 : 0;
        // Taken before any container exists, so that default-pool objects of the device itself are
        // not counted as the containers'.
        baselineDefaultObjects = device_testing::live_objects(D3DPOOL_DEFAULT);
    }

    void TearDown() override {
        // Buffers hold references to their device, so the containers have to let go before the
        // release counts below can reach 0.
        for (auto& container : containers) container->Destroy();
        containers.clear();
        EXPECT_EQ(g_containerList.count, 0);
        g_defaultPoolBuffers = 0;
        if (device) {
            EXPECT_EQ(device->Release(), 0u);
        }
        if (d3d) {
            EXPECT_EQ(d3d->Release(), 0u);
        }
        EXPECT_EQ(device_testing::live_objects_total(), 0u) << "objects outlived their device";
    }

    // A made-up handle that is merely not null; no window is created for it.
    static HWND Window() { return reinterpret_cast<HWND>(uintptr_t(0x1000)); }

    // A container of the flag word, attached to the test device, not created.
    VertexBufferContainer& NewContainer(std::uint32_t flags) {
        // Each container sits in its own allocation, so references handed to a test stay valid
        // when the vector grows.
        containers.push_back(std::make_unique<VertexBufferContainer>());
        VertexBufferContainer& container = *containers.back();
        container.flags = flags;
        container.device = device;
        return container;
    }
    VertexBufferContainer& MakeContainer(std::uint32_t flags, std::uint32_t vertices,
                                         std::uint32_t indices) {
        VertexBufferContainer& container = NewContainer(flags);
        // Nothing is asserted about the creation here, so a test can also ask for counts that are
        // refused and look at the empty container.
        container.Create(vertices, indices);
        return container;
    }

    // The buffers' bytes as the device holds them.
    static std::vector<std::uint8_t> ReadVertices(const VertexBufferContainer& c) {
        return ReadBuffer(c.vertexBuffer, std::size_t(c.stride) * c.vertexCount);
    }
    static std::vector<std::uint8_t> ReadIndices(const VertexBufferContainer& c) {
        return ReadBuffer(c.indexBuffer, std::size_t(c.indexSize) * c.indexCount);
    }
    template <typename Buffer>
    static std::vector<std::uint8_t> ReadBuffer(Buffer* buffer, std::size_t size) {
        std::vector<std::uint8_t> bytes;
        void* memory = nullptr;
        // A missing buffer or a failed lock gives an empty vector, which differs from any expected
        // contents. Offset and size 0 lock the whole buffer.
        if (buffer == nullptr || FAILED(buffer->Lock(0, 0, &memory, 0))) return bytes;
        bytes.assign(static_cast<std::uint8_t*>(memory), static_cast<std::uint8_t*>(memory) + size);
        buffer->Unlock();
        return bytes;
    }

    // Default-pool objects that containers hold.
    std::size_t ContainerDefaultObjects() const {
        return device_testing::live_objects(D3DPOOL_DEFAULT) - baselineDefaultObjects;
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    D3DPRESENT_PARAMETERS params{};
    std::size_t baselineDefaultObjects = 0;
    std::vector<std::unique_ptr<VertexBufferContainer>> containers;
};

class ContainerPoolTest : public ContainerDeviceTest,
                          public ::testing::WithParamInterface<PoolMode> {
protected:
    void SetUp() override { StartDevice(GetParam()); }
    bool DefaultPool() const { return GetParam() == PoolMode::Default; }
};
