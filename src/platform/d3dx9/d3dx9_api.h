// The D3DX9 subset the engine calls: effects, shader assembly, buffers and the matrix
// functions, with D3DX9's names, argument orders and numeric values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/d3d9/d3d9_api.h"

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
// Maths: row vectors, row-major matrices laid out as D3DMATRIX
// ---------------------------------------------------------------------------
struct D3DXVECTOR4 {
    float x, y, z, w;
};

struct D3DXMATRIX : public D3DMATRIX {
    float& operator()(UINT row, UINT column) { return m[row][column]; }
    float operator()(UINT row, UINT column) const { return m[row][column]; }
};

// out = m1 x m2; out may be either input.
D3DXMATRIX* WINAPI D3DXMatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pM1,
                                      const D3DXMATRIX* pM2);
// The inverse of m, and its determinant in *pDeterminant when that is not null. A singular
// matrix gives null and leaves *pOut and *pDeterminant unwritten. out may be m.
D3DXMATRIX* WINAPI D3DXMatrixInverse(D3DXMATRIX* pOut, float* pDeterminant, const D3DXMATRIX* pM);
// The left-handed perspective projection for a vertical field of view in radians.
D3DXMATRIX* WINAPI D3DXMatrixPerspectiveFovLH(D3DXMATRIX* pOut, float fovy, float Aspect, float zn,
                                              float zf);

// ---------------------------------------------------------------------------
// Effects
// ---------------------------------------------------------------------------
// A parameter or technique: a handle the effect returned, or its name as a C string.
typedef const char* D3DXHANDLE;

class ID3DXEffectPool;
typedef ID3DXEffectPool* LPD3DXEFFECTPOOL;

// Begin flags.
constexpr DWORD D3DXFX_DONOTSAVESTATE = 1;        // nothing is saved or restored
constexpr DWORD D3DXFX_DONOTSAVESHADERSTATE = 2;  // shaders and their constants are not saved

// An effect made from effect text on one device: parameters set by name or handle,
// techniques chosen by name or by what the device can run, and drawing pass by pass
// between Begin and End. Every method is implemented by the one effect class of the
// layer; creation returns one reference.
class ID3DXEffect {
public:
    ID3DXEffect(const ID3DXEffect&) = delete;
    ID3DXEffect& operator=(const ID3DXEffect&) = delete;

    ULONG AddRef();
    ULONG Release();

    D3DXHANDLE GetParameterByName(D3DXHANDLE hParent, LPCSTR pName);
    D3DXHANDLE GetTechniqueByName(LPCSTR pName);

    HRESULT SetMatrix(D3DXHANDLE hParameter, const D3DXMATRIX* pMatrix);
    HRESULT GetMatrix(D3DXHANDLE hParameter, D3DXMATRIX* pMatrix);
    HRESULT SetVector(D3DXHANDLE hParameter, const D3DXVECTOR4* pVector);
    HRESULT GetVector(D3DXHANDLE hParameter, D3DXVECTOR4* pVector);
    HRESULT SetFloat(D3DXHANDLE hParameter, FLOAT f);  // a VECTOR parameter becomes (f, 0, 0, 0)
    HRESULT GetFloat(D3DXHANDLE hParameter, FLOAT* pf);
    HRESULT SetInt(D3DXHANDLE hParameter, INT n);
    HRESULT GetInt(D3DXHANDLE hParameter, INT* pn);
    HRESULT SetBool(D3DXHANDLE hParameter, BOOL b);  // stores 1 or 0
    HRESULT GetBool(D3DXHANDLE hParameter, BOOL* pb);
    HRESULT SetTexture(D3DXHANDLE hParameter, IDirect3DBaseTexture9* pTexture);
    HRESULT GetTexture(D3DXHANDLE hParameter,
                       IDirect3DBaseTexture9** ppTexture);  // adds a reference

    HRESULT SetTechnique(D3DXHANDLE hTechnique);
    D3DXHANDLE GetCurrentTechnique();
    HRESULT ValidateTechnique(D3DXHANDLE hTechnique);
    HRESULT FindNextValidTechnique(D3DXHANDLE hTechnique, D3DXHANDLE* pTechnique);

    HRESULT Begin(UINT* pPasses, DWORD Flags);
    HRESULT Pass(UINT Pass);
    HRESULT End();

    HRESULT OnLostDevice();
    HRESULT OnResetDevice();

protected:
    ID3DXEffect() = default;
    ~ID3DXEffect() = default;
};

// Makes an effect from SrcDataLen characters of effect text (no NUL needed at the end).
// Fails for text errors with E_FAIL, *ppEffect null and the messages ("memory(line): error:
// reason" lines) in *ppCompilationErrors when that is not null. Defines, include handler
// and pool are not supported and must be null; Flags are shader flags and are ignored.
HRESULT WINAPI D3DXCreateEffect(IDirect3DDevice9* pDevice, const void* pSrcData, UINT SrcDataLen,
                                const D3DXMACRO* pDefines, LPD3DXINCLUDE pInclude, DWORD Flags,
                                LPD3DXEFFECTPOOL pPool, LPD3DXEFFECT* ppEffect,
                                LPD3DXBUFFER* ppCompilationErrors);
