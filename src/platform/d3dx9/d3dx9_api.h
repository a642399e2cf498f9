// The D3DX9 subset the engine calls: effects, shader assembly, buffers and the matrix
// functions, with D3DX9's names, argument orders and numeric values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/d3d9/d3d9_types.h"

class ID3DXBuffer;
class ID3DXEffect;
class ID3DXInclude;

typedef ID3DXBuffer* LPD3DXBUFFER;
typedef ID3DXEffect* LPD3DXEFFECT;
typedef ID3DXInclude* LPD3DXINCLUDE;

// ---------------------------------------------------------------------------
// Result codes
// ---------------------------------------------------------------------------
// _FACDD (0x876) with the D3DX codes from 2900.
constexpr HRESULT D3DXERR_CANNOTMODIFYINDEXBUFFER = static_cast<HRESULT>(0x88760B54u);
constexpr HRESULT D3DXERR_INVALIDMESH = static_cast<HRESULT>(0x88760B55u);
constexpr HRESULT D3DXERR_INVALIDDATA = static_cast<HRESULT>(0x88760B59u);

// ---------------------------------------------------------------------------
// Buffers
// ---------------------------------------------------------------------------
// A block of bytes handed to the caller: an assembled shader's tokens (4-byte
// aligned) or a NUL-terminated message text. Creation returns one reference.
class ID3DXBuffer {
public:
    ID3DXBuffer(const ID3DXBuffer&) = delete;
    ID3DXBuffer& operator=(const ID3DXBuffer&) = delete;

    LPVOID GetBufferPointer();
    DWORD GetBufferSize();
    DWORD AddRef();
    DWORD Release();  // frees the buffer when the last reference goes

    // A new buffer of the given size (zero-filled) with one reference, or null when the
    // memory cannot be had.
    static ID3DXBuffer* Create(size_t bytes);

private:
    explicit ID3DXBuffer(size_t bytes);
    ~ID3DXBuffer();

    uint32_t* data_;  // whole DWORDs, so shader tokens are aligned
    DWORD size_;
    DWORD references_ = 1;
};

// ---------------------------------------------------------------------------
// Shader assembly
// ---------------------------------------------------------------------------
// A preprocessor definition; an array of them ends with { NULL, NULL }.
struct D3DXMACRO {
    LPCSTR Name;
    LPCSTR Definition;
};
typedef D3DXMACRO* LPD3DXMACRO;

enum D3DXINCLUDE_TYPE : uint32_t {
    D3DXINC_LOCAL = 0,
    D3DXINC_SYSTEM = 1,
};

// The caller's handler for #include. The assembler refuses #include lines, so it never
// calls one; the type is here for the signature.
class ID3DXInclude {
public:
    virtual HRESULT Open(D3DXINCLUDE_TYPE includeType, LPCSTR fileName, const void* parentData,
                         const void** data, UINT* bytes) = 0;
    virtual HRESULT Close(const void* data) = 0;

protected:
    ~ID3DXInclude() = default;
};

// D3DXSHADER_* flags. The assembler acts on SKIPVALIDATION; DEBUG adds nothing (no
// comment tokens are written); the others concern the high-level compiler.
constexpr DWORD D3DXSHADER_DEBUG = 0x00000001;
constexpr DWORD D3DXSHADER_SKIPVALIDATION = 0x00000002;
constexpr DWORD D3DXSHADER_SKIPOPTIMIZATION = 0x00000004;
constexpr DWORD D3DXSHADER_PACKMATRIX_ROWMAJOR = 0x00000008;
constexpr DWORD D3DXSHADER_PACKMATRIX_COLUMNMAJOR = 0x00000010;
constexpr DWORD D3DXSHADER_PARTIALPRECISION = 0x00000020;
constexpr DWORD D3DXSHADER_FORCE_VS_SOFTWARE_NOOPT = 0x00000040;
constexpr DWORD D3DXSHADER_FORCE_PS_SOFTWARE_NOOPT = 0x00000080;
constexpr DWORD D3DXSHADER_NO_PRESHADER = 0x00000100;
constexpr DWORD D3DXSHADER_AVOID_FLOW_CONTROL = 0x00000200;
constexpr DWORD D3DXSHADER_PREFER_FLOW_CONTROL = 0x00000400;
constexpr DWORD D3DXSHADER_ENABLE_BACKWARDS_COMPATIBILITY = 0x00001000;
constexpr DWORD D3DXSHADER_IEEE_STRICTNESS = 0x00002000;
constexpr DWORD D3DXSHADER_OPTIMIZATION_LEVEL0 = 0x00004000;
constexpr DWORD D3DXSHADER_OPTIMIZATION_LEVEL1 = 0x00000000;
constexpr DWORD D3DXSHADER_OPTIMIZATION_LEVEL2 = 0x0000C000;
constexpr DWORD D3DXSHADER_OPTIMIZATION_LEVEL3 = 0x00008000;
constexpr DWORD D3DXSHADER_USE_LEGACY_D3DX9_31_DLL = 0x00010000;

// Assembles vs.1.1 or ps.1.4 text (SrcDataLen characters; a NUL before that ends it)
// into the Direct3D 9 token stream. On failure returns D3DXERR_INVALIDDATA, sets
// *ppShader to null and puts the messages, one line each, into *ppErrorMsgs. Either
// out pointer may be null.
HRESULT WINAPI D3DXAssembleShader(LPCSTR pSrcData, UINT SrcDataLen, const D3DXMACRO* pDefines,
                                  LPD3DXINCLUDE pInclude, DWORD Flags, LPD3DXBUFFER* ppShader,
                                  LPD3DXBUFFER* ppErrorMsgs);

// ---------------------------------------------------------------------------
// Effects and matrix functions follow with the effect framework.
// ---------------------------------------------------------------------------
