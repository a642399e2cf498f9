// D3DXAssembleShader over the shader library's assembler.
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "platform/d3dx9/d3dx9_api.h"
#include "platform/shader/shader_assembler.h"

namespace {

// Copies bytes into a new buffer; null when memory runs out.
ID3DXBuffer* NewBuffer(const void* data, size_t bytes) {
    ID3DXBuffer* buffer = ID3DXBuffer::Create(bytes);
    // The size test keeps memcpy away from the data pointer of an empty vector, which may be null.
    if (buffer != nullptr && bytes > 0) std::memcpy(buffer->GetBufferPointer(), data, bytes);
    return buffer;
}

// The message text, NUL included, into *ppErrorMsgs when the caller asked for it.
void SetMessages(const std::string& text, LPD3DXBUFFER* ppErrorMsgs) {
    // If the buffer cannot be allocated the caller sees a null message pointer, and the return
    // code alone tells of the failure.
    if (ppErrorMsgs != nullptr) *ppErrorMsgs = NewBuffer(text.c_str(), text.size() + 1);
}

}  // namespace

HRESULT WINAPI D3DXAssembleShader(LPCSTR pSrcData, UINT SrcDataLen, const D3DXMACRO* pDefines,
                                  LPD3DXINCLUDE /*pInclude*/, DWORD Flags, LPD3DXBUFFER* ppShader,
                                  LPD3DXBUFFER* ppErrorMsgs) {
    // Both outputs are cleared before anything can fail, so no return path leaves a stale pointer
    // for the caller to release.
    if (ppShader != nullptr) *ppShader = nullptr;
    if (ppErrorMsgs != nullptr) *ppErrorMsgs = nullptr;
    if (pSrcData == nullptr || SrcDataLen == 0) {
        SetMessages("error: no shader text\n", ppErrorMsgs);
        return D3DXERR_INVALIDDATA;
    }
    try {
        std::string_view text(pSrcData, SrcDataLen);
        // The text ends at the first NUL, so a length that counts the terminator works too.
        // Without a NUL, find gives npos and substr keeps everything.
        text = text.substr(0, text.find('\0'));

        shader::AssembleOptions options;
        options.validate = (Flags & D3DXSHADER_SKIPVALIDATION) == 0;
        // The list ends at the entry whose Name is null, and a null list means no macros. A null
        // Definition becomes an empty string, since a std::string cannot be built from null.
        for (const D3DXMACRO* define = pDefines; define != nullptr && define->Name != nullptr;
             ++define) {
            options.defines.push_back(
                {define->Name, define->Definition != nullptr ? define->Definition : ""});
        }
        const shader::AssembleResult result = shader::AssembleShader(text, options);
        if (!result.succeeded()) {
            SetMessages(shader::FormatDiagnostics(result.diagnostics, "memory"), ppErrorMsgs);
            return D3DXERR_INVALIDDATA;
        }
        // A caller that passes no ppShader still gets the full assembly and its verdict, only
        // without the tokens.
        if (ppShader != nullptr) {
            *ppShader = NewBuffer(result.tokens.data(), result.tokens.size() * sizeof(uint32_t));
            if (*ppShader == nullptr) return E_OUTOFMEMORY;
        }
        return D3D_OK;
    } catch (const std::bad_alloc&) {
        // Covers the strings and vectors built above. NewBuffer reports its own shortage by
        // returning null instead.
        return E_OUTOFMEMORY;
    }
}
