/*
 * Reads PCM and floating point audio from RIFF, RF64, Wave64 and AIFF containers and hands it out
 * as doubles, one array per channel. openFile picks the container by its first bytes, lets
 * readWAVE or readAIFF walk the chunks, and accepts the file once both a format and sample data
 * were found. After that, setSamplePos, readSamples and skipSamples share one frame buffer, where
 * nextFrame is the first frame not yet loaded into it. A failed read or seek clears readReady, and
 * reading then stays refused until setSamplePos succeeds. Errors travel as an ErrorChain that the
 * caller receives; null means success.
 */
#include "Other/WaveFile.h"

#include "Other/WaveFileInternal.h"

#include "Core/System/Log.h"
#include "Core/Text/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dax {

// The two sub-formats differ in data1 alone, so a comparison has to include that field to tell
// integer from float samples.
const WaveGUID kWaveSubFormatPCM = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const WaveGUID kWaveSubFormatFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// openFile compares this one only after the first four bytes of the file have matched "riff"; the
// full 16 bytes then decide.
const WaveGUID kWave64GuidRiff = {0x66666972, 0x912E, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
const WaveGUID kWave64GuidWave = {0x65766177, 0xACF3, 0x11D3, {0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};
const WaveGUID kWave64GuidFmt = {0x20746D66, 0xACF3, 0x11D3, {0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};
const WaveGUID kWave64GuidData = {0x61746164, 0xACF3, 0x11D3, {0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};
const WaveGUID kWave64GuidBext = {0x74786562, 0xACF3, 0x11D3, {0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};
const WaveGUID kWave64GuidSummaryList = {0x925F94BC, 0x525A, 0x11D2, {0x86, 0xDC, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};
const WaveGUID kWave64GuidMarker = {0xABF76256, 0x392D, 0x11D2, {0x86, 0xC7, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};

CString waveNumberText(int64_t value)
{
    return strConstructFromInt64(value);
}

// Covers values above INT64_MAX, which waveNumberText would take as negative. Digits are written
// backwards from the end of the buffer: 407 puts 7, 4 and 0 in place from the right, and the text
// starts at the 4. The longest 64-bit value has 20 digits, so 24 bytes suffice.
CString waveUnsignedText(uint64_t value)
{
    char text[24];
    int pos = 23;
    text[pos] = 0;
    // The test comes after the first digit so that 0 gives "0" and not an empty text.
    do {
        text[--pos] = char('0' + value % 10);
        value /= 10;
    } while (value);
    return CString(text + pos);
}

CWaveFile::CWaveFile() = default;

CWaveFile::~CWaveFile()
{
    abandonWrittenFile();
    freeRecords();
    freeMarkers();
}

// The object owns its markers through raw pointers. The count must drop to 0 after the deletes,
// because copyMarkers, close and the destructor each call this and would otherwise delete the same
// markers twice.
void CWaveFile::freeMarkers()
{
    markerById.clear();
    for (WaveMarker* m : markers) delete m;
    markers.count = 0;
}

// The pointers are set to null because close and later the destructor both come through here;
// deleting null does nothing.
void CWaveFile::freeRecords()
{
    delete samplerInfo;
    samplerInfo = nullptr;
    delete broadcastInfo;
    broadcastInfo = nullptr;
}

bool CWaveFile::guidEquals(const WaveGUID& a, const WaveGUID& b)
{
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::memcmp(a.data4, b.data4, 8) == 0;
}

// The new marker belongs to the markers list; the returned pointer is good until freeMarkers runs.
WaveMarker* CWaveFile::addMarker()
{
    WaveMarker* marker = new WaveMarker;
    markers.append(marker);
    return marker;
}

// Five keys have fields of their own and every other key goes into infoTexts. A key that comes
// twice keeps the later text.
void CWaveFile::setInfoText(const CString& key, const CString& text)
{
    if (strEqualsCStr(key, "INAM")) title = text;
    else if (strEqualsCStr(key, "IENG")) author = text;
    else if (strEqualsCStr(key, "ICOP")) copyright = text;
    else if (strEqualsCStr(key, "ICMT")) comment = text;
    else if (strEqualsCStr(key, "ISFT")) software = text;
    else infoTexts.findOrInsert(key)->value = text;
}

// Takes required bytes off the budget of the enclosing container. On failure remaining is left as
// it was, so the message shows the true numbers.
ErrorChain* CWaveFile::checkDataLeft(int64_t& remaining, int64_t required)
{
    if (remaining >= required) {
        remaining -= required;
        return nullptr;
    }
    return DAX_NEW_ERROR("@daxstr_CWaveFile_checkDataLeft_DataError Data composition error (left %1, required %2).",
                         waveNumberText(remaining), waveNumberText(required));
}

ErrorChain* CWaveFile::checkFileLeft(int64_t required) const
{
    // Comparing against the difference avoids adding required to filePos, a sum that a huge
    // declared size could overflow.
    const int64_t left = streamLength - filePos;
    if (required <= left) return nullptr;
    return DAX_NEW_ERROR("@daxstr_CWaveFile_checkDataLeft_DataError Data composition error (left %1, required %2).",
                         waveNumberText(left), waveNumberText(required));
}

// Lets a truncated file be read as far as it goes, where checkFileLeft would reject it. With 1000
// bytes declared, 600 held and 0 left in the container, size and remaining both become 600, so a
// later checkDataLeft for size still passes.
void CWaveFile::cutSampleDataAtFileEnd(int64_t& remaining, int64_t& size)
{
    // filePos stands at the start of the body.
    const int64_t held = std::max<int64_t>(0, streamLength - filePos);
    if (size <= held) return;
    writeLogLineF("Audio file: the sample data is declared as %lld bytes but the file holds %lld of them; "
                  "reading what is there.",
                  static_cast<long long>(size), static_cast<long long>(held));
    isDataCut = true;
    size = held;
    // A container size written as a placeholder before the data came ends
    // at the file's end as well.
    if (remaining < size) remaining = size;
}

// Steps over the 8-byte chunk header and checks that the body fits both the container and the
// file. filePos stays at the start of the body, while next receives the position of the following
// chunk. A header at 100 with size 5 gives filePos 108 and next 114, since an odd body is followed
// by one pad byte.
ErrorChain* CWaveFile::enterPaddedChunk(int64_t& remaining, int64_t size, int64_t& next, bool strict)
{
    filePos += 8;
    DAX_TRY(checkDataLeft(remaining, size));
    DAX_TRY(checkFileLeft(size));
    next = filePos + size;
    if (size & 1) {
        // Only strict callers charge the pad byte to the container; the others accept a last chunk
        // whose pad was left out.
        if (strict) DAX_TRY(checkDataLeft(remaining, 1));
        next += 1;
    }
    return nullptr;
}

// --- Plain reads ---

ErrorChain* CWaveFile::readBytes(void* dest, int64_t n)
{
    uint8_t* p = static_cast<uint8_t*>(dest);
    while (n > 0) {
        // The stream is given a 32-bit count, so larger requests go out in pieces of at most 1
        // GiB.
        const int32_t part = int32_t(std::min<int64_t>(n, 1 << 30));
        DAX_TRY(stream->read(p, part));
        p += part;
        n -= part;
    }
    return nullptr;
}

ErrorChain* CWaveFile::readU16(uint16_t& v, bool little)
{
    uint8_t b[2];
    DAX_TRY(readBytes(b, 2));
    v = loadU16(b, little);
    return nullptr;
}

ErrorChain* CWaveFile::readU32(uint32_t& v, bool little)
{
    uint8_t b[4];
    DAX_TRY(readBytes(b, 4));
    v = little ? loadU32LE(b) : loadU32BE(b);
    return nullptr;
}

ErrorChain* CWaveFile::readU64(uint64_t& v, bool little)
{
    uint32_t a, b;
    DAX_TRY(readU32(a, little));
    DAX_TRY(readU32(b, little));
    // The first word read is the low half in little-endian files and the high half in big-endian
    // ones.
    v = little ? (uint64_t(b) << 32 | a) : (uint64_t(a) << 32 | b);
    return nullptr;
}

ErrorChain* CWaveFile::readGUID(WaveGUID& guid)
{
    uint8_t b[16];
    DAX_TRY(readBytes(b, 16));
    // The first three fields are little-endian whatever isLittleEndian says, and the last eight
    // bytes are kept in file order. The constants above are laid out to match.
    guid.data1 = loadU32LE(b);
    guid.data2 = loadU16LE(b + 4);
    guid.data3 = loadU16LE(b + 6);
    std::memcpy(guid.data4, b + 8, 8);
    return nullptr;
}

ErrorChain* CWaveFile::seekTo(int64_t pos)
{
    DAX_TRY(stream->setPosition(pos));
    return nullptr;
}

// --- Opening ---

ErrorChain* CWaveFile::openFile(const CString& path)
{
    DAX_TRY(fileReader.open(path, false));
    DAX_TRY(openFile(static_cast<CPosInputStream*>(&fileReader)));
    return nullptr;
}

// The caller keeps ownership of input and must keep it alive while reading; close only forgets the
// pointer.
ErrorChain* CWaveFile::openFile(CPosInputStream* input)
{
    stream = input;
    isWave64 = formatFound = dataFound = isRF64 = rf64SizesDeferred = ds64Found = isDataCut = false;
    isLittleEndian = isUnsigned8 = true;
    ds64DataSize = 0;
    readReady = false;
    bufferedFrames = usedFrames = 0;

    // Every size in the file is checked against what the stream really holds;
    // a stream that cannot tell its size gets a bound no real file reaches.
    streamLength = kUnknownStreamLength;
    int64_t length = 0;
    if (ErrorChain* e = stream->getSize(length)) freeErrorChain(e);
    else streamLength = length;

    uint8_t magicBytes[4];
    DAX_TRY(readBytes(magicBytes, 4));
    const uint32_t magic = loadU32LE(magicBytes);
    if (magic == waveFourCC("RIFF") || magic == waveFourCC("RF64")) {
        uint32_t size;
        DAX_TRY(readU32(size, true));
        filePos = 8;
        isRF64 = magic == waveFourCC("RF64");
        // In RF64 a 32-bit size of all ones is a placeholder, and the real 64-bit sizes stand in
        // the ds64 chunk.
        rf64SizesDeferred = isRF64 && size == 0xFFFFFFFFu;
        int64_t remaining = size;
        DAX_TRY(readWAVE(remaining));
    } else if (magic == waveFourCC("FORM")) {
        uint32_t size;
        DAX_TRY(readU32(size, false));
        filePos = 8;
        isLittleEndian = false;
        // AIFF stores 8-bit samples signed, whereas WAVE stores them unsigned.
        isUnsigned8 = false;
        int64_t remaining = size;
        DAX_TRY(readAIFF(remaining));
    } else if (magic == waveFourCC("riff")) {
        // The four bytes already read are the beginning of a 16-byte GUID, so it is read again
        // from the start. If the GUID turns out to be another one, nothing is parsed and the check
        // for format and data below reports the file.
        DAX_TRY(seekTo(0));
        WaveGUID guid;
        DAX_TRY(readGUID(guid));
        if (guidEquals(guid, kWave64GuidRiff)) {
            uint64_t size;
            DAX_TRY(readU64(size, true));
            // A size beyond the signed range is no size at all.
            if (size > uint64_t(INT64_MAX))
                return DAX_NEW_ERROR("@daxstr_CWaveFile_openFile_SizeError Invalid 64-bit size '%1'.",
                                     waveUnsignedText(size));
            // A Wave64 size counts its own header of 16 GUID bytes and 8 size bytes: 1024 leaves
            // 1000 for the chunks. The RIFF size above leaves its first 8 bytes out, so nothing is
            // subtracted there.
            int64_t remaining = int64_t(size) - 24;
            filePos = 24;
            isWave64 = true;
            DAX_TRY(readWAVE(remaining));
        }
    } else {
        return DAX_NEW_ERROR("@daxstr_CWaveFile_openFile_UnrecognizedFileType Unrecognized file type '%1'.",
                             waveUnsignedText(magic));
    }

    if (!formatFound || !dataFound)
        return DAX_NEW_ERROR("@daxstr_CWaveFile_openFile_InvalidFile File lacks recognized PCM sound data.");

    // Up to here start and offset are byte counts; with a blockAlign of 4, byte 400 becomes frame
    // 100.
    for (WaveMarker* m : markers) {
        m->start /= blockAlign;
        m->offset /= blockAlign;
    }
    // The division drops an incomplete last frame: 1003 bytes at 4 bytes per frame give 250
    // frames.
    frameCount = dataSize / blockAlign;
    DAX_TRY(setSamplePos(0));
    return nullptr;
}

// formatFound is set only when every test has passed, and openFile and setSamplePos depend on it.
// Integer samples may use fewer bits than they occupy: 20 real bits in 24 physical ones pass, 24
// in 16 do not. Physical depths are whole bytes, which readSamples needs when it divides by 8.
ErrorChain* CWaveFile::checkFormat()
{
    if (isFloat) {
        if (realBits != 32 && realBits != 64)
            return DAX_NEW_ERROR("@daxstr_CWaveFile_checkFormat_BitDepthIEEEError Unsupported IEEE floating point bit depth '%1'.",
                                 waveNumberText(realBits));
        if (realBits != physicalBits)
            return DAX_NEW_ERROR("@daxstr_CWaveFile_checkFormat_BitDepthMismatch Real bit depth '%1' is not equal to physical bit depth '%2'.",
                                 waveNumberText(realBits), waveNumberText(physicalBits));
    } else {
        if (physicalBits != 8 && physicalBits != 16 && physicalBits != 24 && physicalBits != 32)
            return DAX_NEW_ERROR("@daxstr_CWaveFile_checkFormat_BitDepthError Unsupported physical bit depth '%1'.",
                                 waveNumberText(physicalBits));
        if (realBits < 1 || realBits > 32 || realBits > physicalBits)
            return DAX_NEW_ERROR("@daxstr_CWaveFile_checkFormat_RealBitDepthError Unsupported real bit depth '%1' (physical '%2').",
                                 waveNumberText(realBits), waveNumberText(physicalBits));
    }
    formatFound = true;
    return nullptr;
}

// --- Sample access ---

ErrorChain* CWaveFile::setSamplePos(int64_t frame)
{
    if (frame < 0 || frame > frameCount)
        return DAX_NEW_ERROR("@daxstr_CWaveFile_setSamplePos_BeyondEndError Changing read position (%1) beyond available sample data (%2) is not allowed.",
                             waveNumberText(frame), waveNumberText(frameCount));
    if (!formatFound || !dataFound || !stream)
        return DAX_NEW_ERROR("@daxstr_CWaveFile_setSamplePos_NotOpen No audio file is open for reading.");
    // The buffer holds 16384 frames, or the whole file when it is shorter:
    // the format chunk alone never decides how much memory a file takes.
    const int64_t frames = std::max<int64_t>(1, std::min<int64_t>(kBufferFrames, frameCount));
    const uint32_t bytes = uint32_t(blockAlign * frames);
    if (frameBuffer.size < bytes) byteBufAllocate(frameBuffer, bytes);
    bufferedFrames = usedFrames = 0;
    nextFrame = frame;
    // Cleared before the seek so that a failure leaves reading refused instead of continuing from
    // an unknown position.
    readReady = false;
    DAX_TRY(stream->setPosition(dataStart + frame * blockAlign));
    readReady = true;
    return nullptr;
}

// Fills outputs from the buffer, loading it again as often as needed. From the start of a
// 20000-frame file, a request for 30000 copies 16384 frames, then 3616, and delivers 20000; the
// next call delivers -1, the sign for the end. On a read error delivered stays 0, even if earlier
// rounds already wrote to outputs.
ErrorChain* CWaveFile::readSamples(double* const* outputs, int32_t wanted, int32_t& delivered)
{
    delivered = 0;
    // A negative request delivers nothing; the position stays.
    if (wanted < 0) return nullptr;
    if (!readReady)
        return DAX_NEW_ERROR("@daxstr_CWaveFile_readSamples_NotOpen No audio file is open for reading.");
    const WaveSampleLayout layout{isFloat, physicalBits, isLittleEndian, isUnsigned8};
    const int32_t sampleBytes = physicalBits / 8;
    int32_t got = 0;
    for (;;) {
        // This comes before the test for a finished request, so a request that ends exactly at the
        // buffer's end already loads the next part. It also means that a request for 0 frames
        // gives -1 at the end of the data and 0 elsewhere.
        if (usedFrames == bufferedFrames) {
            usedFrames = 0;
            bufferedFrames = int32_t(std::min<int64_t>(frameCount - nextFrame, kBufferFrames));
            if (bufferedFrames <= 0) {
                bufferedFrames = 0;
                delivered = got ? got : -1;
                return nullptr;
            }
            if (ErrorChain* e = readBytes(frameBuffer.data, int64_t(bufferedFrames) * blockAlign)) {
                // Nothing of a failed read is ever delivered.
                bufferedFrames = 0;
                readReady = false;
                return DAX_PASS_ERROR(e);
            }
            nextFrame += bufferedFrames;
        }
        if (got == wanted) {
            delivered = got;
            return nullptr;
        }
        const int32_t n = std::min(wanted - got, bufferedFrames - usedFrames);
        const uint8_t* frames = frameBuffer.data + int64_t(usedFrames) * blockAlign;
        // Channels are interleaved: each starts sampleBytes after the one before and advances by
        // blockAlign per frame.
        for (int32_t c = 0; c < channelCount; ++c)
            waveDecodeSamples(layout, frames + c * sampleBytes, blockAlign, n, outputs[c] + got);
        usedFrames += n;
        got += n;
    }
}

// Uses up buffered frames first and moves the stream only for the rest. With 100 frames buffered
// and nextFrame at 16384, skipping 250 takes those 100 and moves the stream to frame 16534. The
// end is reported as in readSamples: a short count first, then -1.
ErrorChain* CWaveFile::skipSamples(int32_t wanted, int32_t& skipped)
{
    skipped = 0;
    if (wanted < 0) return nullptr;
    if (!readReady)
        return DAX_NEW_ERROR("@daxstr_CWaveFile_skipSamples_NotOpen No audio file is open for reading.");
    int32_t counted = 0;
    while (usedFrames != bufferedFrames) {
        if (wanted == 0) {
            skipped = counted;
            return nullptr;
        }
        const int32_t n = std::min(wanted, bufferedFrames - usedFrames);
        usedFrames += n;
        counted += n;
        wanted -= n;
    }
    if (nextFrame >= frameCount) {
        skipped = counted ? counted : -1;
        return nullptr;
    }
    // The buffer is used up at this point, so the next readSamples loads it from the new
    // nextFrame.
    const int32_t n = int32_t(std::min<int64_t>(wanted, frameCount - nextFrame));
    // An absolute move lands where a relative skip would, without a byte
    // count that could overflow 32 bits for wide frames.
    if (ErrorChain* e = stream->setPosition(dataStart + (nextFrame + n) * blockAlign)) {
        readReady = false;
        return DAX_PASS_ERROR(e);
    }
    nextFrame += n;
    skipped = counted + n;
    return nullptr;
}

// --- Copies and reset ---

namespace {

// value x ratio rounded half away from zero, kept inside the 64-bit range.
int64_t rescale(int64_t value, double ratio)
{
    const double r = std::round(double(value) * ratio);
    // Written as a negated comparison so that NaN lands here too and becomes 0. The limit of
    // 9.2e18 lies just below 2^63, which keeps the cast at the end within range.
    if (!(r > -9.2e18)) return r != r ? 0 : INT64_MIN;
    if (r > 9.2e18) return INT64_MAX;
    return int64_t(r);
}

WaveMarker* copyMarker(const WaveMarker& src)
{
    WaveMarker* m = new WaveMarker;
    m->id = src.id;
    m->position = src.position;
    m->chunkId = src.chunkId;
    m->start = src.start;
    m->offset = src.offset;
    m->length = src.length;
    m->name = src.name;
    return m;
}

} // namespace

// Copies the description of the samples only; the stream, the read position and frameCount stay as
// they are.
void CWaveFile::copyFormat(const CWaveFile& source)
{
    sampleRate = source.sampleRate;
    channelCount = source.channelCount;
    isFloat = source.isFloat;
    blockAlign = source.blockAlign;
    physicalBits = source.physicalBits;
    realBits = source.realBits;
    channelMask = source.channelMask;
}

void CWaveFile::copyTexts(const CWaveFile& source)
{
    title = source.title;
    author = source.author;
    copyright = source.copyright;
    comment = source.comment;
    software = source.software;
    infoTexts = source.infoTexts;
}

// Positions are converted from the source's sample rate to this object's, so sampleRate must be
// set beforehand: from 44100 to 48000, position 441 becomes 480. The source must be another
// object, because the markers here are deleted before the source's are read.
void CWaveFile::copyMarkers(const CWaveFile& source)
{
    double ratio = sampleRate / source.sampleRate;
    // Without two usable rates the positions are taken over unchanged.
    if (!std::isfinite(ratio) || ratio <= 0) ratio = 1.0;

    freeMarkers();
    for (const WaveMarker* src : source.markers) {
        WaveMarker* m = copyMarker(*src);
        m->position = uint64_t(rescale(int64_t(m->position), ratio));
        m->start = rescale(m->start, ratio);
        m->offset = rescale(m->offset, ratio);
        m->length = rescale(m->length, ratio);
        markers.append(m);
    }
    // A sampler or broadcast record that the source lacks leaves the one already held here in
    // place.
    if (source.samplerInfo) {
        delete samplerInfo;
        samplerInfo = new WaveSamplerInfo(*source.samplerInfo);
        for (WaveSampleLoop& loop : samplerInfo->loops) {
            loop.start = uint64_t(rescale(int64_t(loop.start), ratio));
            loop.end = uint64_t(rescale(int64_t(loop.end), ratio));
        }
    }
    if (source.broadcastInfo) {
        delete broadcastInfo;
        broadcastInfo = new WaveBroadcastInfo(*source.broadcastInfo);
        broadcastInfo->timeReference = uint64_t(rescale(int64_t(broadcastInfo->timeReference), ratio));
    }
}

// An error from closing the reader is kept and returned at the end, so that the rest is still
// released and reset. Without a stream, setSamplePos refuses to work until a file is opened again.
ErrorChain* CWaveFile::close()
{
    ErrorChain* error = nullptr;
    // A stream handed in by the caller is not closed here.
    if (stream == &fileReader) {
        if (ErrorChain* e = fileReader.close()) error = DAX_PASS_ERROR(e);
    }
    stream = nullptr;
    readReady = false;
    abandonWrittenFile();
    writeFailed = false;
    title = emptyString;
    author = emptyString;
    copyright = emptyString;
    comment = emptyString;
    software = emptyString;
    infoTexts.clear();
    freeMarkers();
    freeRecords();
    return error;
}

} // namespace dax
