// D3DXAssembleShader and ID3DXBuffer as the engine calls them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/d3dx9/d3dx9_api.h"

namespace {

// Assembles small shader texts and inspects the returned code buffer, error text and result code.
// Output pointers often start with junk or stale values, so a null afterwards proves that the call
// cleared them. The buffers are reference counted, and the tests release the ones they receive.
constexpr char kBlurShader[] =
    "ps.1.4\ndef c0,1.0,0.0,0.0,0.0\ntexld r0,t0\ntexld r1,t1\ntexld r2,t2\ntexld r3,t3\n"
    "mul r0.rgb,r0,v0\nmad r0.rgb,r1,v0,r0\nmad r0.rgb,r2,v0,r0\nmad r0.rgb,r3,v0,r0\nmov "
    "r0.a,c0.r\n\n";

TEST(D3DXAssembleShader, AssemblesIntoABufferOfTokens) {
    LPD3DXBUFFER code = nullptr;
    LPD3DXBUFFER errors = reinterpret_cast<LPD3DXBUFFER>(0x1);  // must be cleared
    // 170 is the text's length without its terminating NUL.
    ASSERT_EQ(D3DXAssembleShader(kBlurShader, 170, nullptr, nullptr, 0, &code, &errors), D3D_OK);
    EXPECT_EQ(errors, nullptr);
    ASSERT_NE(code, nullptr);
    // The tokens add up to version 1, def 6, four texld 12, mul 4, three mad 15, mov 3 and end 1,
    // which is 42.
    EXPECT_EQ(code->GetBufferSize(), 42u * 4u);
    const DWORD* tokens = static_cast<const DWORD*>(code->GetBufferPointer());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(tokens) % 4, 0u);
    // The stream opens with the pixel shader 1.4 version token and closes with the end token.
    EXPECT_EQ(tokens[0], 0xFFFF0104u);
    EXPECT_EQ(tokens[41], 0x0000FFFFu);
    // The buffer arrives with one reference, so this makes two and the second Release frees it;
    // tokens must not be read after that.
    EXPECT_EQ(code->AddRef(), 2u);
    EXPECT_EQ(code->Release(), 1u);
    EXPECT_EQ(code->Release(), 0u);
}

TEST(D3DXAssembleShader, FailureGivesTheMessagesAndNoCode) {
    const char text[] = "vs.1.1\ndcl_position v0\nmad oPos, v0, c0, c1\n";
    // Junk on purpose: a failed call must replace it with null.
    LPD3DXBUFFER code = reinterpret_cast<LPD3DXBUFFER>(0x1);
    LPD3DXBUFFER errors = nullptr;
    EXPECT_EQ(D3DXAssembleShader(text, sizeof(text) - 1, nullptr, nullptr, 0, &code, &errors),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(code, nullptr);
    ASSERT_NE(errors, nullptr);
    const char* message = static_cast<const char*>(errors->GetBufferPointer());
    // The reported size counts the terminating NUL, so the message can be used as a C string.
    EXPECT_EQ(errors->GetBufferSize(), std::strlen(message) + 1);
    EXPECT_STREQ(message,
                 "memory(3): error: too many constant registers read by one instruction (vs.1.1 "
                 "allows 1)\n");
    errors->Release();
}

TEST(D3DXAssembleShader, FlagsDefinesAndOptionalOutputs) {
    // Without validation an unwritten oPos passes; with it, it fails.
    const char text[] = "vs.1.1\nmov r0, c0\n";
    LPD3DXBUFFER code = nullptr;
    EXPECT_EQ(D3DXAssembleShader(text, sizeof(text) - 1, nullptr, nullptr,
                                 D3DXSHADER_SKIPVALIDATION, &code, nullptr),
              D3D_OK);
    ASSERT_NE(code, nullptr);
    code->Release();
    // The same text with flags 0 is validated and refused, and the call copes with having nowhere
    // to put the messages.
    EXPECT_EQ(D3DXAssembleShader(text, sizeof(text) - 1, nullptr, nullptr, 0, nullptr, nullptr),
              D3DXERR_INVALIDDATA);

    // Both out pointers may be null; a length that counts the terminating NUL is fine.
    EXPECT_EQ(
        D3DXAssembleShader(kBlurShader, sizeof(kBlurShader), nullptr, nullptr, 0, nullptr, nullptr),
        D3D_OK);

    // The entry with a null name ends the list. OUT must become oPos for the text to assemble and
    // pass validation.
    const D3DXMACRO defines[] = {{"OUT", "oPos"}, {nullptr, nullptr}};
    const char macroText[] = "vs.1.1\ndcl_position v0\nmov OUT, v0\n";
    EXPECT_EQ(
        D3DXAssembleShader(macroText, sizeof(macroText) - 1, defines, nullptr, 0, nullptr, nullptr),
        D3D_OK);

    // code still holds the pointer released above, so the null check below shows that this early
    // failure clears it too.
    EXPECT_EQ(D3DXAssembleShader(nullptr, 0, nullptr, nullptr, 0, &code, nullptr),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(code, nullptr);
}

}  // namespace
