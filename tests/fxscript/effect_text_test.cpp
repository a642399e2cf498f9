// The whole compile: the feather script against its golden texts, the effect
// the layer creates from the text, and the output driver's choices.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compiler_fixture.h"
#include "fxscript/effect_compiler.h"
#include "platform/d3d9/d3d9_api.h"
#include "platform/d3dx9/d3dx9_api.h"

namespace {

// The text of one compile, or "(null)" when BuildText gave none.
std::string Compile(const std::string& script, ScriptCompileFlags flags, bool* ok = nullptr) {
  EffectScriptCompiler context;
  context.Reset();
  bool parsed = context.Parse(script.c_str(), flags);
  if (ok != nullptr) *ok = parsed;
  char* text = context.BuildText(0);
  if (text == nullptr) return "(null)";
  std::string result(text);
  std::free(text);
  return result;
}

// Compares line by line and names the first line that differs.
void ExpectSameText(const std::string& actual, const std::string& expected) {
  if (actual == expected) return;
  std::size_t line = 1;
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) {
    if (actual[at] == '\n') ++line;
    ++at;
  }
  auto lineAt = [](const std::string& text, std::size_t position) {
    std::size_t start = text.rfind('\n', position == 0 ? 0 : position - 1);
    start = start == std::string::npos ? 0 : start + 1;
    if (position < text.size() && text[position] == '\n' && position > 0 &&
        text[position - 1] == '\n') {
      start = position;
    }
    std::size_t end = text.find('\n', start);
    return "\"" + text.substr(start, end == std::string::npos ? std::string::npos : end - start) +
           "\"";
  };
  ADD_FAILURE() << "the texts differ first at line " << line << ": compiled "
                << lineAt(actual, at) << ", expected " << lineAt(expected, at);
}

TEST(EffectTextTest, FeatherScriptMatchesItsGoldenTexts) {
  struct Case {
    ScriptCompileFlags flags;
    const char* golden;
  } const cases[] = {
      {0x13802, "feather_effect_13802.txt"},  // a device with all three capabilities
      {0x11802, "feather_effect_11802.txt"},  // no ps.1.4: no technique
      {0x3802, "feather_effect_3802.txt"},    // stream declarations instead of dcl_ lines
  };
  const std::string script = FeatherScript();
  ASSERT_FALSE(script.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    std::string expected = ReadFixture(c.golden);
    ASSERT_FALSE(expected.empty());
    bool ok = false;
    ExpectSameText(Compile(script, c.flags, &ok), expected);
    EXPECT_TRUE(ok);
  }
}

// A device on a headless window, as the engine makes one.
class EffectDevice : public ::testing::Test {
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
    if (device != nullptr) {
      EXPECT_EQ(device->Release(), 0u);
    }
    if (d3d != nullptr) {
      EXPECT_EQ(d3d->Release(), 0u);
    }
  }

  // Creates the effect; the layer's messages on failure.
  std::string CreateEffect(const std::string& text, ID3DXEffect** effect) {
    ID3DXBuffer* errors = nullptr;
    HRESULT result = D3DXCreateEffect(device, text.data(), static_cast<UINT>(text.size()),
                                      nullptr, nullptr, 0, nullptr, effect, &errors);
    std::string messages;
    if (errors != nullptr) {
      messages = static_cast<const char*>(errors->GetBufferPointer());
      errors->Release();
    }
    if (FAILED(result) && messages.empty()) messages = "failed without a message";
    return messages;
  }

  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
};

TEST_F(EffectDevice, TheLayerCreatesTheFeatherEffect) {
  for (ScriptCompileFlags flags : {0x13802u}) {
    SCOPED_TRACE(flags);
    std::string text = Compile(FeatherScript(), flags);
    ID3DXEffect* effect = nullptr;
    ASSERT_EQ(CreateEffect(text, &effect), "");
    ASSERT_NE(effect, nullptr);
    D3DXHANDLE technique = effect->GetTechniqueByName("T0");
    EXPECT_NE(technique, nullptr);
    EXPECT_EQ(effect->SetTechnique(technique), D3D_OK);
    EXPECT_EQ(effect->Release(), 0u);
  }
}

}  // namespace
