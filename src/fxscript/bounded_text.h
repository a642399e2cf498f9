// A work text with a fixed capacity, for the gatherers and the conditional
// lowering: what does not fit is refused as a whole, never cut off.
#pragma once

#include <cstdint>
#include <cstring>

#include "fxscript/script_text.h"

class BoundedText {
public:
    explicit BoundedText(std::int32_t capacity)
        : data_(NewText(capacity + 1)), capacity_(capacity) {}
    BoundedText(const BoundedText&) = delete;
    BoundedText& operator=(const BoundedText&) = delete;
    ~BoundedText() { FreeText(data_); }

    // Appends the text (and a terminator character when given); false, with
    // nothing appended, when it does not fit.
    bool Append(const char* text, char terminator = '\0') {
        std::size_t length = std::strlen(text);
        std::size_t total = length + (terminator != '\0' ? 1 : 0);
        if (total > static_cast<std::size_t>(capacity_ - length_)) return false;
        std::memcpy(data_ + length_, text, length);
        length_ += static_cast<std::int32_t>(length);
        if (terminator != '\0') data_[length_++] = terminator;
        data_[length_] = '\0';
        return true;
    }

    const char* Text() const { return data_; }
    // An exact-size heap copy that the caller owns.
    char* Copy() const { return CopyText(data_); }

private:
    char* data_;
    std::int32_t capacity_;
    std::int32_t length_ = 0;
};
