// ID3DXBuffer: a reference-counted block of whole DWORDs.
#include <limits>
#include <new>

#include "platform/d3dx9/d3dx9_api.h"

// Rounds up to whole DWORDs plus one spare, all zeroed: 5 bytes give 3 DWORDs, 0 bytes give 1.
// size_ keeps the exact byte count.
ID3DXBuffer::ID3DXBuffer(size_t bytes)
    : data_(new uint32_t[(bytes + 3) / 4 + 1]()), size_(static_cast<DWORD>(bytes)) {}

ID3DXBuffer::~ID3DXBuffer() {
    delete[] data_;
}

ID3DXBuffer* ID3DXBuffer::Create(size_t bytes) {
    // Keeps the rounding from wrapping a 32-bit size_t and the cast to DWORD lossless.
    if (bytes > std::numeric_limits<DWORD>::max() - 8) return nullptr;
    try {
        return new ID3DXBuffer(bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

LPVOID ID3DXBuffer::GetBufferPointer() {
    return data_;
}

DWORD ID3DXBuffer::GetBufferSize() {
    return size_;
}

DWORD ID3DXBuffer::AddRef() {
    return ++references_;
}

DWORD ID3DXBuffer::Release() {
    // Kept in a local because no member may be read after the delete.
    const DWORD remaining = --references_;
    if (remaining == 0) delete this;
    return remaining;
}
