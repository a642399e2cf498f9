// Shaders: created from validated token streams within the device's versions,
// bound without a public reference, with their constants; Reset unbinds them.
#include "device_fixture.h"
#include "platform/shader/shader_assembler.h"

namespace d3d9_test {
namespace {

using Shaders = DeviceTest;

// Turns assembler text into the token stream the Create calls take. The check is an EXPECT because
// an ASSERT cannot be used in a function that returns a value; on failure the text is logged and
// the test goes on with whatever tokens there are.
std::vector<uint32_t> assemble(const char* text) {
    shader::AssembleResult result = shader::AssembleShader(text);
    EXPECT_TRUE(result.succeeded()) << text;
    return result.tokens;
}

// m4x4 reads four registers in a row, c0 to c3, one for each component of oPos.
const char* kVertexText = "vs.1.1\ndcl_position v0\nm4x4 oPos, v0, c0\n";
const char* kPixelText = "ps.1.4\ntexld r0, t0\n";

TEST_F(Shaders, CreatedBoundAndReturnedAsGiven) {
    const std::vector<uint32_t> vs_tokens = assemble(kVertexText);
    const std::vector<uint32_t> ps_tokens = assemble(kPixelText);
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    ASSERT_EQ(device->CreateVertexShader(vs_tokens.data(), &vs), D3D_OK);
    ASSERT_EQ(device->CreatePixelShader(ps_tokens.data(), &ps), D3D_OK);
    UINT size = 0;
    // With a null buffer GetFunction only reports the size, in bytes: four for each token. The
    // second call passes that size along with a buffer large enough for it.
    ASSERT_EQ(vs->GetFunction(nullptr, &size), D3D_OK);
    EXPECT_EQ(size, vs_tokens.size() * 4);
    std::vector<uint32_t> back(vs_tokens.size());
    ASSERT_EQ(vs->GetFunction(back.data(), &size), D3D_OK);
    EXPECT_EQ(back, vs_tokens);

    ASSERT_EQ(device->SetVertexShader(vs), D3D_OK);
    ASSERT_EQ(device->SetPixelShader(ps), D3D_OK);
    // Both counts reach 0 while the shaders are bound; the device keeps them alive, as the Get
    // below shows.
    EXPECT_EQ(vs->Release(), 0u);
    EXPECT_EQ(ps->Release(), 0u);
    IDirect3DPixelShader9* bound = nullptr;
    ASSERT_EQ(device->GetPixelShader(&bound), D3D_OK);
    EXPECT_EQ(bound, ps);
    EXPECT_EQ(bound->Release(), 0u);

    // Wrong kind, a broken stream and a null pointer are refused.
    EXPECT_EQ(device->CreatePixelShader(vs_tokens.data(), &ps), D3DERR_INVALIDCALL);
    // The refused call nulls its output. Nothing is lost, since ps held no reference any more and
    // the shader itself is still bound.
    EXPECT_EQ(ps, nullptr);
    std::vector<uint32_t> broken = ps_tokens;
    broken[1] = 0x0000FFEE;  // no such instruction
    EXPECT_EQ(device->CreatePixelShader(broken.data(), &ps), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateVertexShader(nullptr, &vs), D3DERR_INVALIDCALL);

    // A pre-transformed layout cannot feed a vertex shader.
    ASSERT_EQ(device->SetFVF(D3DFVF_XYZRHW), D3D_OK);
    const float quad[4][4] = {};
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // The vertex shader set above is still bound, and that is what makes this draw fail. The same
    // call succeeds once it is unbound. The four vertices of 16 bytes make a fan of 2 triangles.
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, 16), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->SetVertexShader(nullptr), D3D_OK);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, 16), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);

    // The pixel shader is still bound at this point, so the null read back afterwards is the work
    // of Reset.
    ASSERT_EQ(device->Reset(&params), D3D_OK);
    ASSERT_EQ(device->GetPixelShader(&bound), D3D_OK);
    EXPECT_EQ(bound, nullptr);
}

// A range is checked by its end, not just its start. Two registers from 94 end at 95, the last of
// 96, while two from 95 would need register 96. For pixel shaders 6 and 7 are accepted and 7 and 8
// refused, which puts the limit at 8.
TEST_F(Shaders, ConstantsStayWithinTheDevicesRegisters) {
    const float values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    float read[8] = {};
    ASSERT_EQ(device->SetVertexShaderConstantF(94, values, 2), D3D_OK);
    ASSERT_EQ(device->GetVertexShaderConstantF(94, read, 2), D3D_OK);
    // The eighth float is the w of register 95, the very last value the device can hold.
    EXPECT_EQ(read[7], 8.0f);
    EXPECT_EQ(device->SetVertexShaderConstantF(95, values, 2), D3DERR_INVALIDCALL);  // 96 registers
    ASSERT_EQ(device->SetPixelShaderConstantF(6, values, 2), D3D_OK);
    EXPECT_EQ(device->SetPixelShaderConstantF(7, values, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetPixelShaderConstantF(0, nullptr, 1), D3DERR_INVALIDCALL);
}

TEST_F(Shaders, ADeviceWithoutPixelShadersRefusesThem) {
    device_testing::Profile profile;
    profile.no_pixel_shaders = true;
    // Replaces the fixture's default device by one with the changed profile. The same shader text
    // is accepted by the default device in the first test, so the refusal comes from the profile
    // alone.
    create(profile);
    const std::vector<uint32_t> tokens = assemble(kPixelText);
    IDirect3DPixelShader9* ps = nullptr;
    EXPECT_EQ(device->CreatePixelShader(tokens.data(), &ps), D3DERR_INVALIDCALL);
    EXPECT_EQ(ps, nullptr);
}

TEST_F(Shaders, AVertexShaderPlacesAndColoursWhatTheDeviceDraws) {
    // Clip-space positions straight through; the colour comes from a constant.
    const std::vector<uint32_t> tokens =
        assemble("vs.1.1\ndcl_position v0\nmov oPos, v0\nmov oD0, c4\n");
    IDirect3DVertexShader9* vs = nullptr;
    ASSERT_EQ(device->CreateVertexShader(tokens.data(), &vs), D3D_OK);
    const float red[4] = {1, 0, 0, 1};
    // This sets c4 on the device, for the draw further down; the direct run below gets constants
    // of its own.
    ASSERT_EQ(device->SetVertexShaderConstantF(4, red, 1), D3D_OK);

    // The test interface runs the same shader on its own inputs.
    device_testing::VertexShaderInputs input{};
    input.v[0][0] = 0.25f;
    input.v[0][3] = 1.0f;
    device_testing::VertexConstants constants{};
    // Green is 0.5 here but 0 in the device's c4, so the output shows which set of constants the
    // run used.
    constants[4] = {0.0f, 0.5f, 1.0f, 1.0f};
    const std::vector<device_testing::VertexShaderOutputs> outputs =
        device_testing::run_vertex_shader(vs, {input}, constants);
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].position[0], 0.25f);
    EXPECT_EQ(outputs[0].colour[0][1], 0.5f);

    // A triangle over the whole target (in clip space) comes out red everywhere.
    const float triangle[3][3] = {{-1, -1, 0.5f}, {-1, 3, 0.5f}, {3, -1, 0.5f}};
    // Cleared to black, so red can only come from the draw. Depth 1 lets the triangle at 0.5 pass.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0),
              D3D_OK);
    // Without culling the winding of the triangle does not matter.
    ASSERT_EQ(device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    ASSERT_EQ(device->SetFVF(D3DFVF_XYZ), D3D_OK);
    ASSERT_EQ(device->SetVertexShader(vs), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, 12), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    const device_testing::Rgba8Image image = device_testing::read_rgba8(back_buffer());
    EXPECT_EQ(image.argb(0, 0), 0xFFFF0000u);
    EXPECT_EQ(image.argb(image.width / 2, image.height / 2), 0xFFFF0000u);
    EXPECT_EQ(image.argb(image.width - 1, image.height - 1), 0xFFFF0000u);
    // Unbinding first leaves the caller's reference as the last one, so the release below really
    // frees the shader.
    ASSERT_EQ(device->SetVertexShader(nullptr), D3D_OK);
    EXPECT_EQ(vs->Release(), 0u);
}

}  // namespace
}  // namespace d3d9_test
