// The D3DX9 subset the engine calls: effects, shader assembly, buffers and the matrix
// functions. Filled in with the effect framework and the shader assembler.
#pragma once

class ID3DXBuffer;
class ID3DXEffect;
