// The AIFF and AIFC parser of CWaveFile. Numbers are big-endian; chunk ids
// are compared as their four characters. The chunk walk is lenient at its
// end: a header that cannot be read, or a chunk that runs past the form or
// the file, ends the walk and keeps what was read so far.
#include "Other/WaveFile.h"

#include "Other/WaveFileInternal.h"

namespace dax {

ErrorChain* CWaveFile::readAIFF(int64_t& remaining)
{
    DAX_TRY(checkDataLeft(remaining, 4));
    uint32_t formType;
    DAX_TRY(readU32(formType, true));
    if (formType != waveFourCC("AIFF") && formType != waveFourCC("AIFC"))
        return DAX_NEW_ERROR("@daxstr_CWaveFile_readAIFF_InvalidHeader Invalid AIFF header ('%1').",
                             waveUnsignedText(formType));
    filePos += 4;

    while (remaining > 8) {
        uint64_t id = 0;
        int64_t size = 0, next = 0;
        if (ErrorChain* e = readAIFFChunkHeader(remaining, id, size, next, false)) {
            // A damaged tail ends the walk; what was read before it stands.
            freeErrorChain(e);
            return nullptr;
        }
        switch (id) {
        case waveFourCC("COMM"): DAX_TRY(readAIFFFormat(size, formType)); break;
        case waveFourCC("SSND"): {
            int64_t left = size;
            DAX_TRY(checkDataLeft(left, 8));
            uint8_t b[8];
            DAX_TRY(readBytes(b, 8));
            const int64_t offset = loadU32BE(b);
            // The first sample must lie inside the chunk.
            DAX_TRY(checkDataLeft(left, offset));
            dataStart = filePos + 8 + offset;
            dataSize = left;
            dataFound = true;
            break;
        }
        case waveFourCC("NAME"): DAX_TRY(readText(title, size)); break;
        case waveFourCC("AUTH"): DAX_TRY(readText(author, size)); break;
        case waveFourCC("(c) "): DAX_TRY(readText(copyright, size)); break;
        case waveFourCC("ANNO"): DAX_TRY(readText(comment, size)); break;
        default: break;
        }
        DAX_TRY(seekToChunkEnd(next));
        filePos = next;
    }
    return nullptr;
}

ErrorChain* CWaveFile::readAIFFChunkHeader(int64_t& remaining, uint64_t& id, int64_t& size, int64_t& next,
                                           bool strict)
{
    DAX_TRY(checkDataLeft(remaining, 8));
    uint8_t header[8];
    DAX_TRY(readBytes(header, 8));
    id = loadU32LE(header);
    size = loadU32BE(header + 4);
    return enterPaddedChunk(remaining, size, next, strict);
}

ErrorChain* CWaveFile::readAIFFFormat(int64_t size, uint32_t formType)
{
    int64_t remaining = size;
    DAX_TRY(checkDataLeft(remaining, 18));
    uint8_t b[8];
    DAX_TRY(readBytes(b, 8));
    const uint16_t channels = loadU16BE(b);
    if (channels < 1 || channels > 256)
        return DAX_NEW_ERROR("@daxstr_CWaveFile_readAIFFFormat_ChannelCountError Unsupported channel count '%1'.",
                             waveNumberText(channels));
    channelCount = channels;
    frameCount = loadU32BE(b + 2);
    const uint16_t bits = loadU16BE(b + 6);
    realBits = bits;
    DAX_TRY(readExtended80(sampleRate));
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32 && bits != 64)
        return DAX_NEW_ERROR("@daxstr_CWaveFile_readAIFFFormat_UnsupportedBitFormat Unsupported AIFF file format, bits %1.",
                             waveNumberText(bits));
    physicalBits = bits;
    blockAlign = bits * channelCount / 8;
    isFloat = false;
    channelMask = 0;
    // The byte order follows the format chunk alone: each compression type
    // sets it outright, so a second "COMM" cannot flip it back and forth.
    isLittleEndian = false;
    if (formType == waveFourCC("AIFC")) {
        DAX_TRY(checkDataLeft(remaining, 4));
        uint32_t compression;
        DAX_TRY(readU32(compression, true));
        if (compression == waveFourCC("NONE")) {
        } else if (compression == waveFourCC("sowt")) {
            isLittleEndian = true;
        } else if (compression == waveFourCC("fl32") || compression == waveFourCC("FL32") ||
                   compression == waveFourCC("fl64")) {
            isFloat = true;
        } else {
            return DAX_NEW_ERROR("@daxstr_CWaveFile_readAIFFFormat_UnsupportedFormat Unsupported AIFF file format.");
        }
    }
    DAX_TRY(checkFormat());
    return nullptr;
}

ErrorChain* CWaveFile::readExtended80(double& value)
{
    uint8_t b[10];
    DAX_TRY(readBytes(b, 10));
    value = waveExtended80ToDouble(b);
    return nullptr;
}

} // namespace dax
