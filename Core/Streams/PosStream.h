#pragma once
// Streams with a position: the interface that files and memory readers share.
// Files derive from it virtually, so that a reader's stream side and its file
// side see one position.
#include <cstdint>

namespace dax {

struct ErrorChain;

class CPosStream {
public:
    virtual ~CPosStream() = default;

    virtual ErrorChain* getPosition(int64_t& pos) = 0;
    virtual ErrorChain* setPosition(int64_t pos) = 0;
    virtual ErrorChain* getSize(int64_t& size) = 0;

    // The position or size as i32; 2 GB or more is an error (both messages
    // speak of the size).
    ErrorChain* getPositionInt(int32_t& pos);
    ErrorChain* getSizeInt(int32_t& size);
};

} // namespace dax
