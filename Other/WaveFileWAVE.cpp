// The RIFF-family parser of CWaveFile: classic RIFF WAVE, RF64 and Wave64.
// Every read is first checked against what the enclosing chunk still
// declares and, for chunk bodies, against what the stream really holds.
#include "Other/WaveFile.h"

#include "Other/WaveFileInternal.h"

#include <algorithm>
#include <cstring>

namespace dax {

namespace {

// Chunk ids given to the Wave64 summary list and marker chunks, so that one
// switch serves both containers.
constexpr uint64_t kIdWave64Summary = 1;
constexpr uint64_t kIdWave64Marker = 2;

// Takes the size unsigned so that a value beyond the signed range is shown in the message as the
// file stores it, not as a negative number.
ErrorChain* sizeError(uint64_t size)
{
    return DAX_NEW_ERROR("@daxstr_CWaveFile_readChunkHeader_SizeError Invalid chunk size '%1'.",
                         waveUnsignedText(size));
}

} // namespace

// Reverses waveFourCC: character i comes from bits 8*i upward, so the low byte comes first. For
// example 0x4D414E49 gives "INAM". The readers use it to turn chunk ids into keys for setInfoText.
CString waveFourCCText(uint32_t code)
{
    CString text;
    strSetLength(text, 4, false);
    for (int32_t i = 0; i < 4; ++i) text.setCharAt(i, char32_t((code >> (8 * i)) & 0xFF));
    return text;
}

// Expects filePos and the stream just past the container's own header, with the container flags
// already set. remaining holds the bytes the container still declares. Unlike readAIFF, which
// forgives an unreadable chunk header, this walk hands a header error to the caller as it does a
// body error.
ErrorChain* CWaveFile::readWAVE(int64_t& remaining)
{
    // Kept because "ds64" may later replace the declared container size, and by then remaining has
    // already been reduced by the chunks walked.
    const int64_t declared = remaining;
    if (isWave64) {
        DAX_TRY(checkDataLeft(remaining, 16));
        WaveGUID guid;
        DAX_TRY(readGUID(guid));
        if (!guidEquals(guid, kWave64GuidWave))
            return DAX_NEW_ERROR("@daxstr_CWaveFile_readWAVE_InvalidHeader Invalid WAVE64 header.");
        filePos += 16;
    } else {
        DAX_TRY(checkDataLeft(remaining, 4));
        uint32_t form;
        DAX_TRY(readU32(form, true));
        if (form != waveFourCC("WAVE"))
            return DAX_NEW_ERROR("@daxstr_CWaveFile_readWAVE_InvalidHeader Invalid WAVE header ('%1').",
                                 waveUnsignedText(form));
        filePos += 4;
    }

    // The walk also ends where the file ends: a container size larger than
    // the file (an RF64 placeholder, a file cut at a chunk boundary) leaves
    // the outcome to the chunks actually found.
    while (remaining > 8 && filePos < streamLength) {
        uint64_t id = 0;
        int64_t size = 0, next = 0;
        // Not strict, so a last chunk without its pad byte passes. Top level, so "data" may take
        // its size from "ds64".
        DAX_TRY(readChunkHeader(remaining, id, size, next, false, true));
        switch (id) {
        case waveFourCC("fmt "): DAX_TRY(readWAVEFormat(size)); break;
        // Only the position and size are noted here, and the samples are stepped over like any
        // other body. This lets metadata chunks behind the sample data be read too. If there are
        // several "data" chunks, the last one counts.
        case waveFourCC("data"):
            dataStart = filePos;
            dataSize = size;
            dataFound = true;
            break;
        case waveFourCC("ds64"):
            // Only the first "ds64" counts: it stands first in an RF64 file,
            // and a second one must not stretch the walk again.
            if (!ds64Found) {
                int64_t riff64 = 0, data64 = 0;
                DAX_TRY(readWAVEds64(size, riff64, data64));
                ds64Found = true;
                ds64DataSize = data64;
                // Swaps the 32-bit container size for the 64-bit one while keeping what was
                // already consumed. With 1000 declared, 952 left and a real size of 5000,
                // remaining becomes 4952. A real size that is too small leaves 8 or less, and the
                // walk ends after this chunk.
                if (rf64SizesDeferred) remaining += riff64 - declared;
            }
            break;
        case waveFourCC("cue "): DAX_TRY(readWAVEcue(size)); break;
        case waveFourCC("LIST"): DAX_TRY(readWAVELIST(size)); break;
        case waveFourCC("smpl"): DAX_TRY(readWAVEsmpl(size)); break;
        case waveFourCC("bext"): DAX_TRY(readWAVEbext(size)); break;
        case kIdWave64Summary: DAX_TRY(readWAVE64Summary(size)); break;
        case kIdWave64Marker: DAX_TRY(readWAVE64Markers(size)); break;
        default: break;
        }
        // A parser may stop anywhere inside its body, as those for unknown list types or a long
        // format chunk do. Seeking to next puts the stream back in step whatever was read.
        DAX_TRY(seekToChunkEnd(next));
        // Stored without the clamp of seekToChunkEnd. If the last pad byte is missing, filePos
        // lies past streamLength and the loop condition ends the walk.
        filePos = next;
    }
    // A "data" chunk without a preceding "ds64" has already failed in readChunkHeader. This covers
    // the deferred-size file that holds neither, which must not count as having a format even if
    // "fmt " was read.
    if (rf64SizesDeferred && !ds64Found) formatFound = false;
    return nullptr;
}

// On success filePos stands at the chunk body, next is the position of the following chunk, and
// remaining no longer includes this chunk. Body parsers therefore get size as a budget of their
// own and leave the caller's remaining alone. Wave64 GUIDs are mapped to the ids of the RIFF
// chunks, so readWAVE needs one switch only. strict has no effect on Wave64.
ErrorChain* CWaveFile::readChunkHeader(int64_t& remaining, uint64_t& id, int64_t& size, int64_t& next,
                                       bool strict, bool topLevel)
{
    if (isWave64) {
        // A Wave64 header is a 16-byte GUID followed by a 64-bit size.
        DAX_TRY(checkDataLeft(remaining, 24));
        WaveGUID guid;
        uint64_t size64;
        DAX_TRY(readGUID(guid));
        DAX_TRY(readU64(size64, true));
        filePos += 24;
        // The size counts its own 24 header bytes: anything smaller (or beyond
        // the signed range) would walk backwards.
        if (size64 < 24 || size64 > uint64_t(INT64_MAX)) return sizeError(size64);
        // For example a stored size of 30 means a body of 6 bytes. With the 2 pad bytes added
        // below, the next chunk starts 32 bytes after this header.
        size = int64_t(size64 - 24);
        DAX_TRY(checkDataLeft(remaining, size));
        DAX_TRY(checkFileLeft(size));
        next = filePos + size;
        // Chunks are padded to a multiple of 8, and since the header has 24 bytes it is enough to
        // round up the body. The padding must be covered by the declared container size even in a
        // walk that is not strict, though the file itself may end before it.
        if (size % 8) {
            const int64_t pad = 8 - size % 8;
            DAX_TRY(checkDataLeft(remaining, pad));
            next += pad;
        }
        // An unknown GUID gets id 0, which the switch in readWAVE ignores, so the body is skipped.
        // No GUID maps to "LIST", "cue ", "smpl" or "ds64", so those parsers do not run for
        // Wave64.
        if (guidEquals(guid, kWave64GuidFmt)) id = waveFourCC("fmt ");
        else if (guidEquals(guid, kWave64GuidData)) id = waveFourCC("data");
        else if (guidEquals(guid, kWave64GuidBext)) id = waveFourCC("bext");
        else if (guidEquals(guid, kWave64GuidSummaryList)) id = kIdWave64Summary;
        else if (guidEquals(guid, kWave64GuidMarker)) id = kIdWave64Marker;
        else id = 0;
        return nullptr;
    }

    DAX_TRY(checkDataLeft(remaining, 8));
    uint8_t header[8];
    DAX_TRY(readBytes(header, 8));
    id = loadU32LE(header);
    size = loadU32LE(header + 4);
    // In an RF64 file with deferred sizes the sample data's real size is the
    // one of "ds64"; it is taken for the file's own "data" chunk only, and is
    // checked like any other size below.
    if (topLevel && rf64SizesDeferred && id == waveFourCC("data")) {
        if (!ds64Found)
            return DAX_NEW_ERROR("@daxstr_CWaveFile_readWAVE_DS64ChunkNotFound The required 'ds64' chunk not found when loading sample data.");
        // The 32-bit size of the header is dropped whatever its value, as soon as the file's sizes
        // are deferred.
        size = ds64DataSize;
    }
    return enterPaddedChunk(remaining, size, next, strict);
}

ErrorChain* CWaveFile::seekToChunkEnd(int64_t next)
{
    // Only a missing pad byte of the file's last chunk can lie beyond the
    // end; chunk bodies themselves were checked against the stream length.
    return seekTo(std::min(next, streamLength));
}

// Needs 16 bytes for tags 1 and 3, and 40 for the extensible form (14 + 2 + 2 + 22). Fields are
// stored as they are read, so after an error the format members may be a mix of old and new values
// and must not be used.
ErrorChain* CWaveFile::readWAVEFormat(int64_t size)
{
    int64_t remaining = size;
    uint8_t b[14];
    DAX_TRY(checkDataLeft(remaining, 14));
    DAX_TRY(readBytes(b, 14));
    const uint16_t tag = loadU16LE(b);
    const uint16_t channels = loadU16LE(b + 2);
    if (channels < 1 || channels > 256)
        return DAX_NEW_ERROR("@daxstr_CWaveFile_readWAVEFormat_ChannelCountError Unsupported channel count '%1'.",
                             waveNumberText(channels));
    channelCount = channels;
    sampleRate = double(loadU32LE(b + 4));
    blockAlign = loadU16LE(b + 12);
    // This is the width of the stored sample slot, which can exceed the significant bits. Stereo
    // with a blockAlign of 8 gives 32 physical bits even if realBits is 24. The channel check
    // above also keeps this division from dividing by zero.
    physicalBits = blockAlign * 8 / channelCount;

    uint16_t bits;
    switch (tag) {
    case 1:
    case 3:
        DAX_TRY(checkDataLeft(remaining, 2));
        DAX_TRY(readU16(bits, true));
        isFloat = tag == 3;
        channelMask = 0;
        realBits = bits;
        break;
    case 0xFFFE: {
        DAX_TRY(checkDataLeft(remaining, 2));
        DAX_TRY(readU16(bits, true));
        realBits = bits;
        if (bits == 0)
            return DAX_NEW_ERROR("@daxstr_CWaveFile_readWAVEFormat_WaveExtError Unsupported extensible WAVE format.");
        uint16_t extSize;
        DAX_TRY(checkDataLeft(remaining, 2));
        DAX_TRY(readU16(extSize, true));
        // The 22 bytes needed are 2 for the valid bits, 4 for the channel mask and 16 for the
        // sub-format GUID. A longer extension is accepted and its rest is skipped by the chunk
        // walk.
        if (extSize <= 21)
            return DAX_NEW_ERROR("@daxstr_CWaveFile_readWAVEFormat_WaveExtErrorSize Unsupported extensible WAVE format (block size '%1').",
                                 waveNumberText(extSize));
        DAX_TRY(checkDataLeft(remaining, 22));
        uint8_t ext[6];
        DAX_TRY(readBytes(ext, 6));
        // Replaces the value from the plain bits field: in this form the significant bits are
        // given separately from the slot width.
        realBits = loadU16LE(ext);
        channelMask = loadU32LE(ext + 2);
        WaveGUID sub;
        DAX_TRY(readGUID(sub));
        if (guidEquals(sub, kWaveSubFormatPCM)) isFloat = false;
        else if (guidEquals(sub, kWaveSubFormatFloat)) isFloat = true;
        else return DAX_NEW_ERROR("@daxstr_CWaveFile_readWAVEFormat_WaveExtFmtError Unsupported extensible WAVE format.");
        break;
    }
    default:
        return DAX_NEW_ERROR("@daxstr_CWaveFile_readWAVEFormat_TagError Unsupported format tag '%1'.",
                             waveNumberText(tag));
    }
    DAX_TRY(checkFormat());
    return nullptr;
}

// Reads only the two leading sizes; whatever follows in the chunk is left to the walk's seek. Both
// outputs are set only on success, and values above INT64_MAX are refused because they would turn
// negative in the signed offsets.
ErrorChain* CWaveFile::readWAVEds64(int64_t size, int64_t& riff64, int64_t& data64)
{
    int64_t remaining = size;
    DAX_TRY(checkDataLeft(remaining, 16));
    uint8_t b[16];
    DAX_TRY(readBytes(b, 16));
    const uint64_t riff = loadU64LE(b), data = loadU64LE(b + 8);
    if (riff > uint64_t(INT64_MAX) || data > uint64_t(INT64_MAX))
        return DAX_NEW_ERROR("@daxstr_CWaveFile_readWAVEds64_SizeError Invalid 64-bit size '%1'.",
                             waveUnsignedText(riff > uint64_t(INT64_MAX) ? riff : data));
    riff64 = int64_t(riff);
    data64 = int64_t(data);
    return nullptr;
}

ErrorChain* CWaveFile::readWAVEcue(int64_t size)
{
    int64_t remaining = size;
    DAX_TRY(checkDataLeft(remaining, 4));
    uint32_t count;
    DAX_TRY(readU32(count, true));
    // The whole table must fit in the chunk before any marker is made.
    int64_t tableLeft = remaining;
    // Works on a copy because the loop below charges remaining again for each entry. A 52-byte
    // chunk has 48 bytes left after the count, so 2 entries pass and 3, needing 72, fail. The
    // product is formed in 64 bits, where even the largest 32-bit count cannot overflow.
    DAX_TRY(checkDataLeft(tableLeft, int64_t(count) * 24));
    for (uint32_t i = 0; i < count; ++i) {
        DAX_TRY(checkDataLeft(remaining, 24));
        uint8_t b[24];
        DAX_TRY(readBytes(b, 24));
        // Tested after the whole entry is read, so the stream already stands at the next one when
        // an entry is passed over.
        if (loadU32LE(b + 8) != waveFourCC("data")) continue;
        WaveMarker* m = addMarker();
        m->id = loadU32LE(b);
        m->position = loadU32LE(b + 4);
        m->chunkId = waveFourCC("data");
        m->start = loadU32LE(b + 16);
        m->offset = loadU32LE(b + 20);
        m->length = 0;
    }
    return nullptr;
}

ErrorChain* CWaveFile::readWAVELIST(int64_t size)
{
    int64_t remaining = size;
    DAX_TRY(checkDataLeft(remaining, 4));
    uint32_t type;
    DAX_TRY(readU32(type, true));
    const bool info = type == waveFourCC("INFO");
    if (!info && type != waveFourCC("adtl")) return nullptr;
    // Sub-chunk positions are computed from filePos, so it must move past the list type first.
    // readWAVE sets filePos anew after the list, so the early return above may leave it alone.
    filePos += 4;
    markerById.clear();
    if (!info) {
        // Indexes the markers known at this point, so a label or region whose cue id has not been
        // read yet is passed over.
        for (WaveMarker* m : markers) {
            bool inserted = false;
            auto* node = markerById.findOrInsert(m->id, &inserted);
            // With duplicate cue ids the first marker keeps the entry, and labels and regions go
            // to that one.
            if (inserted) node->value = m;
        }
    }
    while (remaining > 8) {
        uint64_t id = 0;
        int64_t subSize = 0, next = 0;
        // Strict, so an odd entry's pad byte must lie inside the list. Not top level, so an entry
        // that happens to be called "data" keeps its own size.
        DAX_TRY(readChunkHeader(remaining, id, subSize, next, true, false));
        if (info) {
            if (subSize > kMaxTextBytes)
                return DAX_NEW_ERROR("@daxstr_CWaveFile_readWAVELIST_StringTooLong Invalid or unsupported textual string detected (l=%1).",
                                     waveNumberText(subSize));
            CString text;
            DAX_TRY(readText(text, subSize));
            setInfoText(waveFourCCText(uint32_t(id)), text);
        } else if (id == waveFourCC("labl")) {
            DAX_TRY(readWAVEListADTLlabl(subSize));
        } else if (id == waveFourCC("ltxt")) {
            DAX_TRY(readWAVEListADTLltxt(subSize));
        }
        DAX_TRY(seekToChunkEnd(next));
        filePos = next;
    }
    return nullptr;
}

namespace {

WaveMarker* findMarker(const CRBTree<uint64_t, WaveMarker*>& index, uint64_t id)
{
    auto* node = index.find(id);
    return node ? node->value : nullptr;
}

} // namespace

// The body is a 4-byte cue id followed by the text. With a size of 10, the 6 text bytes "Intro"
// plus a zero give a 5-character name. An empty label or an unknown cue id is no error and changes
// nothing; a second label for the same cue replaces the first.
ErrorChain* CWaveFile::readWAVEListADTLlabl(int64_t size)
{
    int64_t remaining = size;
    DAX_TRY(checkDataLeft(remaining, 4));
    if (remaining < 2) return nullptr;
    uint32_t cueId;
    DAX_TRY(readU32(cueId, true));
    WaveMarker* marker = findMarker(markerById, cueId);
    if (!marker) return nullptr;
    if (remaining > kMaxTextBytes)
        return DAX_NEW_ERROR("@daxstr_CWaveFile_readWAVEListADTLlabl_StringTooLong Invalid or unsupported textual string detected (l=%1).",
                             waveNumberText(remaining));
    DAX_TRY(readText(marker->name, remaining));
    return nullptr;
}

ErrorChain* CWaveFile::readWAVEListADTLltxt(int64_t size)
{
    int64_t remaining = size;
    DAX_TRY(checkDataLeft(remaining, 12));
    // An entry with fewer than 2 bytes behind these 12 is passed over before anything is read from
    // it.
    if (remaining < 2) return nullptr;
    uint8_t b[12];
    DAX_TRY(readBytes(b, 12));
    if (loadU32LE(b + 8) != waveFourCC("rgn ")) return nullptr;
    // The index points to the same objects as markers, so the length shows up there directly.
    // Entries with a purpose other than "rgn " leave it at 0.
    if (WaveMarker* marker = findMarker(markerById, loadU32LE(b))) marker->length = loadU32LE(b + 4);
    return nullptr;
}

ErrorChain* CWaveFile::readWAVEsmpl(int64_t size)
{
    int64_t remaining = size;
    DAX_TRY(checkDataLeft(remaining, 36));
    // A repeated chunk replaces the earlier record. If a later check fails, the new record stays
    // attached, partly filled, and still belongs to this object.
    delete samplerInfo;
    samplerInfo = new WaveSamplerInfo;
    uint8_t b[36];
    DAX_TRY(readBytes(b, 36));
    WaveSamplerInfo& s = *samplerInfo;
    s.manufacturer = loadU32LE(b);
    s.product = loadU32LE(b + 4);
    s.samplePeriod = loadU32LE(b + 8);
    s.midiUnityNote = loadU32LE(b + 12);
    s.midiPitchFraction = loadU32LE(b + 16);
    s.smpteFormat = loadU32LE(b + 20);
    s.smpteOffset = loadU32LE(b + 24);
    const uint32_t loopCount = loadU32LE(b + 28);
    const uint32_t dataBytes = loadU32LE(b + 32);
    if (loopCount > kMaxLoops)
        return DAX_NEW_ERROR("@daxstr_CWaveFile_readWAVEsmpl_TooManyLoops Invalid or unsupported number of sample loops detected (c=%1).",
                             waveUnsignedText(loopCount));
    if (dataBytes > kMaxSamplerDataBytes)
        return DAX_NEW_ERROR("@daxstr_CWaveFile_readWAVEsmpl_SamplerDataTooLong Invalid or unsupported sampler data detected (l=%1).",
                             waveUnsignedText(dataBytes));
    // Both counts are limited and the loop table is checked against the chunk before resize
    // allocates anything. The limits also keep the casts to int32_t below in range.
    DAX_TRY(checkDataLeft(remaining, int64_t(loopCount) * 24));
    s.loops.resize(int32_t(loopCount));
    for (WaveSampleLoop& loop : s.loops) {
        uint8_t l[24];
        DAX_TRY(readBytes(l, 24));
        loop.cuePointId = loadU32LE(l);
        loop.type = loadU32LE(l + 4);
        loop.start = loadU32LE(l + 8);
        loop.end = loadU32LE(l + 12);
        loop.fraction = loadU32LE(l + 16);
        loop.playCount = loadU32LE(l + 20);
    }
    if (dataBytes >= 1) {
        DAX_TRY(checkDataLeft(remaining, dataBytes));
        s.samplerData.resize(int32_t(dataBytes));
        DAX_TRY(readBytes(s.samplerData.data(), dataBytes));
    }
    return nullptr;
}

// The fixed fields take 602 bytes, and a shorter chunk is an error. readBWFString charges
// remaining itself, while the binary fields need their own checkDataLeft before each read.
ErrorChain* CWaveFile::readWAVEbext(int64_t size)
{
    int64_t remaining = size;
    delete broadcastInfo;
    broadcastInfo = new WaveBroadcastInfo;
    WaveBroadcastInfo& b = *broadcastInfo;
    DAX_TRY(readBWFString(b.description, 256, remaining));
    DAX_TRY(readBWFString(b.originator, 32, remaining));
    DAX_TRY(readBWFString(b.originatorReference, 32, remaining));
    DAX_TRY(readBWFString(b.originationDate, 10, remaining));
    DAX_TRY(readBWFString(b.originationTime, 8, remaining));
    uint8_t t[8];
    DAX_TRY(checkDataLeft(remaining, 8));
    DAX_TRY(readBytes(t, 8));
    b.timeReference = loadU64LE(t);
    DAX_TRY(checkDataLeft(remaining, 2));
    DAX_TRY(readU16(b.version, true));
    DAX_TRY(checkDataLeft(remaining, 64));
    DAX_TRY(readBytes(b.umid, 64));
    DAX_TRY(checkDataLeft(remaining, 190));
    DAX_TRY(readBytes(b.loudnessAndReserved, 190));
    // The coding history is whatever follows the fixed part: a 700-byte chunk leaves 98 bytes. The
    // length is passed by value, so it survives when remaining drops to 0 inside the call. With
    // nothing left the text is empty.
    DAX_TRY(readBWFString(b.codingHistory, remaining, remaining));
    return nullptr;
}

ErrorChain* CWaveFile::readWAVE64Summary(int64_t size)
{
    int64_t remaining = size;
    DAX_TRY(checkDataLeft(remaining, 4));
    uint32_t count;
    DAX_TRY(readU32(count, true));
    // Entries vary in length, so the count cannot be checked in advance. An exaggerated count
    // fails at the first entry the chunk cannot hold.
    for (uint32_t i = 0; i < count; ++i) {
        DAX_TRY(checkDataLeft(remaining, 8));
        uint8_t b[8];
        DAX_TRY(readBytes(b, 8));
        CString text;
        // The stored length counts bytes, not characters.
        DAX_TRY(readUnicodeString(text, loadU32LE(b + 4), remaining));
        setInfoText(waveFourCCText(loadU32LE(b)), text);
    }
    return nullptr;
}

ErrorChain* CWaveFile::readWAVE64Markers(int64_t size)
{
    int64_t remaining = size;
    DAX_TRY(checkDataLeft(remaining, 4));
    uint32_t count;
    DAX_TRY(readU32(count, true));
    for (uint32_t i = 0; i < count; ++i) {
        DAX_TRY(checkDataLeft(remaining, 32));
        uint8_t b[32];
        DAX_TRY(readBytes(b, 32));
        // Added before the name is read, so if the name fails the marker stays in the list without
        // one.
        WaveMarker* m = addMarker();
        m->id = loadU32LE(b);
        m->position = loadU64LE(b + 8);
        m->chunkId = waveFourCC("data");
        m->start = m->offset = 0;
        const int64_t length = int64_t(loadU64LE(b + 16));
        // A stored length above INT64_MAX becomes negative in the cast. It is taken as 0, which
        // makes this a plain marker.
        m->length = length < 0 ? 0 : length;
        DAX_TRY(readUnicodeString(m->name, loadU32LE(b + 24), remaining));
    }
    return nullptr;
}

// --- Text readers ---

ErrorChain* CWaveFile::readText(CString& text, int64_t n)
{
    // A CString counts its characters in 32 bits.
    if (n > INT32_MAX - 1)
        return DAX_NEW_ERROR("@daxstr_CWaveFile_readText_StringTooLong Invalid or unsupported textual string detected (l=%1).",
                             waveNumberText(n));
    strAssignCStr(text, "");
    strSetLength(text, int32_t(n), false);
    // The bytes go straight into the string's storage, so after a failed read the text is emptied
    // rather than left with partial content.
    if (ErrorChain* e = readBytes(text.chars8(), n)) {
        strSetLength(text, 0, false);
        return DAX_PASS_ERROR(e);
    }
    const void* nul = std::memchr(text.chars8(), 0, size_t(n));
    // Fixed-width fields are filled up with zeros, so the text ends at the first one: "Take" in an
    // 8-byte field becomes 4 characters. Without a zero all n bytes count.
    if (nul) strSetLength(text, int32_t(static_cast<const uint8_t*>(nul) - text.chars8()), true);
    return nullptr;
}

ErrorChain* CWaveFile::readBWFString(CString& text, int64_t n, int64_t& remaining)
{
    if (n == 0) {
        strAssignCStr(text, "");
        return nullptr;
    }
    if (n > kMaxTextBytes)
        return DAX_NEW_ERROR("@daxstr_CWaveFile_readBWFString_StringTooLong Invalid or unsupported textual string detected (l=%1).",
                             waveNumberText(n));
    // Charges the full field width, however short the text in it turns out to be.
    DAX_TRY(checkDataLeft(remaining, n));
    DAX_TRY(readText(text, n));
    return nullptr;
}

// n counts bytes. All of them are read and charged to remaining, even those behind a terminating
// zero.
ErrorChain* CWaveFile::readUnicodeString(CString& text, int64_t n, int64_t& remaining)
{
    if (n > kMaxTextBytes)
        return DAX_NEW_ERROR("@daxstr_CWaveFile_readUnicodeString_StringTooLong Invalid or unsupported textual string detected (l=%1).",
                             waveNumberText(n));
    DAX_TRY(checkDataLeft(remaining, n));
    WaveArray<uint8_t> bytes;
    bytes.resize(int32_t(n));
    DAX_TRY(readBytes(bytes.data(), n));

    // Units up to the first zero; one character each, surrogates included.
    int32_t units = 0;
    bool wide = false;
    // Needs both bytes of a unit, so an odd last byte is ignored: n = 7 yields at most 3 units.
    for (int64_t i = 0; i + 1 < n; i += 2, ++units) {
        const uint16_t u = loadU16LE(&bytes[int32_t(i)]);
        if (u == 0) break;
        if (u >= 256) wide = true;
    }
    strAssignCStr(text, "");
    // The character width is settled before any character is stored. Only units of 256 and above
    // need the wide form; other texts stay at one byte per character.
    if (wide) strWiden(text, 0);
    strSetLength(text, units, false);
    for (int32_t k = 0; k < units; ++k) text.setCharAt(k, loadU16LE(&bytes[k * 2]));
    return nullptr;
}

} // namespace dax
