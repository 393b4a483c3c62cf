// The WAVE writer of CWaveFile. The file is built under a temporary name
// beside the target and renamed over it only when complete, so a failed
// write never leaves a partial file under the caller's name.
#include "Other/WaveFile.h"

#include "Other/WaveFileInternal.h"

#include "Core/Text/NumberText.h"
#include "Core/Memory/Random.h"
#include "Core/Streams/WriteSeqBuffer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace dax {

namespace {

ErrorChain* writeU16(COutputStream& out, uint32_t v)
{
    uint8_t b[2];
    storeU16LE(b, v);
    return out.write(b, 2);
}

// Together with writeU16 this fixes the byte order of the header and chunk numbers as
// little-endian, as RIFF requires, whatever the machine's own order.
ErrorChain* writeU32(COutputStream& out, uint32_t v)
{
    uint8_t b[4];
    storeU32LE(b, v);
    return out.write(b, 4);
}

// The low half goes first, so the two little-endian halves make one little-endian 64-bit number.
ErrorChain* writeU64(COutputStream& out, uint64_t v)
{
    DAX_TRY(writeU32(out, uint32_t(v)));
    DAX_TRY(writeU32(out, uint32_t(v >> 32)));
    return nullptr;
}

// Taking an array of exactly five chars makes the compiler refuse an id that is not four
// characters long; the closing NUL is not written.
ErrorChain* writeId(COutputStream& out, const char (&id)[5]) { return out.write(id, 4); }

// The sample rate as the file's u32: rounded half away from zero, held to the
// field's range.
uint32_t roundedRate(double rate)
{
    const double r = std::round(rate);
    // Written as a negated comparison so that NaN, which fails every comparison, also gives 0.
    if (!(r > 0)) return 0;
    // The upper bound is tested before the cast, because converting a double outside the range of
    // uint32_t is undefined. 44100.5 gives 44101.
    return r >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(r);
}

// A frame position as written: 0 when negative, else at most the last frame.
int64_t clampedFrame(int64_t value, int64_t frames)
{
    // The upper bound must come first: with no frames it yields -1, which the next test lifts to
    // 0. With 1000 frames, position 5000 becomes 999.
    if (value > frames - 1) value = frames - 1;
    if (value < 0) value = 0;
    return value;
}

// A position field of the metadata chunks holds 32 bits: past 4 GiB of audio
// a position would wrap to a wrong place, so it is refused instead.
ErrorChain* writePosition(COutputStream& out, int64_t value, const char* what, uint64_t id)
{
    if (value < 0 || value > int64_t(0xFFFFFFFFu))
        return DAX_NEW_ERROR("@daxstr_CWaveFile_writeMetadataChunks_PositionError The %1 of marker %2 (%3) does "
                             "not fit the 32-bit position of a WAVE file.",
                             CString(what), waveUnsignedText(id), waveNumberText(value));
    return writeU32(out, uint32_t(value));
}

// The bytes a text is written with: 8-bit texts as stored, texts held in
// 32-bit characters as UTF-8 (so they are kept rather than dropped).
void textBytes(const CString& text, CWriteSeqBuffer& bytes)
{
    bytes.clear();
    // No NUL is added here; callers that need one write it themselves and count it in their chunk
    // size.
    if (text.isWide()) bytes.writeText32(text.chars32(), false);
    else bytes.write(text.chars8(), text.length());
}

// The path as the NUL-terminated UTF-8 bytes the system takes.
WaveArray<char> nativePath(const CString& path)
{
    CWriteSeqBuffer bytes;
    if (path.isWide()) bytes.writeText32(path.chars32(), true);
    else bytes.writeText8(path.c_str(), true);
    WaveArray<char> out;
    out.resize(bytes.getSize());
    bytes.copyTo(out.data());
    return out;
}

} // namespace

// --- Format and header ---

ErrorChain* CWaveFile::writeZeros(COutputStream& out, int64_t n)
{
    static const uint8_t zeros[256] = {};
    while (n > 0) {
        const int32_t part = int32_t(std::min<int64_t>(n, sizeof zeros));
        DAX_TRY(out.write(zeros, part));
        n -= part;
    }
    return nullptr;
}

// The first three fields are numbers and go out little-endian, while the last eight bytes keep
// their stored order.
ErrorChain* CWaveFile::writeGUID(COutputStream& out, const WaveGUID& guid)
{
    uint8_t b[16];
    storeU32LE(b, guid.data1);
    storeU16LE(b + 4, guid.data2);
    storeU16LE(b + 6, guid.data3);
    std::memcpy(b + 8, guid.data4, 8);
    DAX_TRY(out.write(b, 16));
    return nullptr;
}

// Fills a field of exactly width bytes. A shorter text is followed by zeros, so 8 bytes in a
// 32-byte field bring 24 zeros; a text of width bytes or more is cut and gets no terminator. The
// length counts encoded bytes, not characters.
ErrorChain* CWaveFile::writeBWFString(COutputStream& out, const CString& text, int32_t width)
{
    CWriteSeqBuffer bytes;
    textBytes(text, bytes);
    const int32_t n = bytes.getSize();
    if (n >= width) {
        // Sized for the widest field that writeWAVEbext asks for, 256 bytes; a wider field would
        // need a larger array here.
        uint8_t field[256];
        WaveArray<uint8_t> all;
        // copyTo takes no length, so the whole text goes into an array of its own size before the
        // part that fits is taken.
        all.resize(n);
        bytes.copyTo(all.data());
        std::memcpy(field, all.data(), size_t(std::min(width, 256)));
        DAX_TRY(out.write(field, width));
        return nullptr;
    }
    DAX_TRY(bytes.writeToStream(out));
    DAX_TRY(writeZeros(out, width - n));
    return nullptr;
}

ErrorChain* CWaveFile::writeWAVEFormat(COutputStream& out)
{
    // Valid bits fewer than the container (24 in 32, 20 in 24) only the
    // extensible format can say: a plain header's bit count is taken as the
    // sample width by other readers, which then misread every frame.
    const bool extensible = channelMask != 0 || (!isFloat && realBits < physicalBits);
    // The rounded rate serves both the rate field and the byte rate, so the two agree even when
    // sampleRate has a fraction.
    const uint32_t rate = roundedRate(sampleRate);
    DAX_TRY(writeId(out, "fmt "));
    // The plain body is 2+2+4+4+2+2 = 16 bytes. The extensible one adds a 2-byte extension size
    // and the 22 bytes it announces: valid bits (2), channel mask (4) and sub-format GUID (16), 40
    // in all.
    DAX_TRY(writeU32(out, extensible ? 40 : 16));
    // 1 is integer PCM, 3 is IEEE float, and 0xFFFE says that the real format is in the GUID at
    // the end of the chunk.
    DAX_TRY(writeU16(out, extensible ? 0xFFFE : (isFloat ? 3 : 1)));
    DAX_TRY(writeU16(out, uint32_t(channelCount)));
    DAX_TRY(writeU32(out, rate));
    // Multiplied in 64 bits and then cut to the field's 32. 44100 Hz with 6-byte frames gives
    // 264600 bytes per second.
    DAX_TRY(writeU32(out, uint32_t(uint64_t(rate) * uint32_t(blockAlign))));
    DAX_TRY(writeU16(out, uint32_t(blockAlign)));
    // An extensible format names its container size here and the valid bits
    // below; other readers take this field as the sample's byte width, so
    // the valid bits alone would make them misread every frame.
    DAX_TRY(writeU16(out, uint32_t(extensible ? physicalBits : realBits)));
    if (extensible) {
        DAX_TRY(writeU16(out, 22));
        DAX_TRY(writeU16(out, uint32_t(realBits)));
        DAX_TRY(writeU32(out, uint32_t(channelMask)));
        DAX_TRY(writeGUID(out, isFloat ? kWaveSubFormatFloat : kWaveSubFormatPCM));
    }
    return nullptr;
}

// Adds one line to the history held in broadcastInfo itself, for example
// "A=PCM,F=48000,W=24,M=stereo" and a line end. It must run before writeWAVEbext, which writes out
// that history, and needs broadcastInfo to be set.
void CWaveFile::appendCodingHistory()
{
    CString line = "A=PCM,F=";
    line += strConstructFromInt64(roundedRate(sampleRate));
    line += ",W=";
    line += strConstructFromInt64(physicalBits);
    line += channelCount == 1 ? ",M=mono" : channelCount == 2 ? ",M=stereo" : ",M=multi";
    if (!software.isEmpty()) {
        line += ",T=";
        line += software;
    }
    line += "\r\n";
    broadcastInfo->codingHistory += line;
}

// Lays out the body of the bext chunk without its id and size, which writeHeader adds. The fields
// before the history take a fixed 602 bytes, so their order and widths must not change; the
// history then runs to the end of the chunk.
ErrorChain* CWaveFile::writeWAVEbext(COutputStream& out)
{
    const WaveBroadcastInfo& b = *broadcastInfo;
    DAX_TRY(writeBWFString(out, b.description, 256));
    DAX_TRY(writeBWFString(out, b.originator, 32));
    DAX_TRY(writeBWFString(out, b.originatorReference, 32));
    DAX_TRY(writeBWFString(out, b.originationDate, 10));
    DAX_TRY(writeBWFString(out, b.originationTime, 8));
    DAX_TRY(writeU64(out, b.timeReference));
    // Version 1 of the bext layout, the one in which the 64 bytes that follow hold the UMID and
    // 190 reserved bytes come after it.
    DAX_TRY(writeU16(out, 1));
    DAX_TRY(out.write(b.umid, 64));
    DAX_TRY(writeZeros(out, 190));
    CWriteSeqBuffer history;
    textBytes(b.codingHistory, history);
    DAX_TRY(history.writeToStream(out));
    return nullptr;
}

// Prepares what convertChannel needs for integer samples. For float output the state list stays
// empty, which is why convertChannel passes no state then.
void CWaveFile::initDither()
{
    ditherStates.clear();
    if (isFloat) return;
    // Half the range of the valid bits, 32768 for 16 bits. The pad shift below is the count of
    // unused container bits, 8 for 24 bits in 32.
    ditherFullScale = int64_t(1) << (realBits - 1);
    padShift = physicalBits - realBits;
    ditherStates.resize(channelCount);
    // Each channel of each file draws its own seed from the process-wide
    // state; the generator takes the value before the draw's increment.
    for (WaveDitherState& state : ditherStates) waveSeedDither(state, drawRandomValue() - 1);
}

// Starts a file from the format members, which must be set beforehand. A file still being written
// is abandoned first, and an earlier write failure is forgotten. After success come any number of
// writeSamples calls and then finishFile.
ErrorChain* CWaveFile::createFile(const CString& path)
{
    abandonWrittenFile();
    writeFailed = false;
    // The writer trusts no format it cannot lay out: a block align that does
    // not hold every channel's container would write past the frame buffer.
    const bool formatOk =
        channelCount >= 1 && channelCount <= 256 &&
        (isFloat ? (physicalBits == 32 || physicalBits == 64) && realBits == physicalBits
                 : (physicalBits == 8 || physicalBits == 16 || physicalBits == 24 || physicalBits == 32) &&
                       realBits >= 1 && realBits <= physicalBits) &&
        blockAlign == channelCount * physicalBits / 8;
    if (!formatOk)
        return DAX_NEW_ERROR("@daxstr_CWaveFile_createFile_FormatError Unsupported output format (channels %1, bits %2 of %3, block align %4).",
                             waveNumberText(channelCount), waveNumberText(realBits), waveNumberText(physicalBits),
                             waveNumberText(blockAlign));

    targetPath = path;
    tempPath = path;
    tempPath += ".";
    // The mask keeps 47 bits, so the number is never negative; being random, it keeps writers with
    // the same target apart.
    tempPath += strConstructFromInt64(int64_t(drawRandomValue() & 0x7FFFFFFFFFFFull), 0, 36);
    tempPath += ".tmp";
    DAX_TRY(fileWriter.open(tempPath, false));
    // Set only once the open has succeeded, since abandonWrittenFile closes and deletes a file
    // only while this flag is set.
    writing = true;
    if (ErrorChain* e = writeHeader()) {
        abandonWrittenFile();
        return DAX_PASS_ERROR(e);
    }
    return nullptr;
}

// Writes everything that precedes the samples and resets the frame counters. The RIFF and data
// sizes are left at 0 because they are known only at the end; writeFinalSizes returns to fill them
// in.
ErrorChain* CWaveFile::writeHeader()
{
    isWave64 = false;
    isLittleEndian = true;
    isUnsigned8 = true;

    // The junk chunk reserves room: its 8-byte header and 28 zero bytes cover offsets 12 to 47,
    // exactly the 36 bytes of the ds64 chunk that writeFinalSizes puts there when the file
    // outgrows 32-bit sizes.
    uint8_t head[48] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'j', 'u', 'n', 'k', 28};
    DAX_TRY(fileWriter.write(head, 48));

    if (broadcastInfo) {
        appendCodingHistory();
        // The body is built in memory first because its size has to stand before it and the
        // history's length varies.
        CWriteSeqBuffer body;
        DAX_TRY(writeWAVEbext(body));
        const int32_t size = body.getSize();
        DAX_TRY(writeId(fileWriter, "bext"));
        DAX_TRY(writeU32(fileWriter, uint32_t(size)));
        DAX_TRY(body.writeToStream(fileWriter));
        // RIFF chunks start at even offsets; the pad byte is not counted in the size just written.
        if (size & 1) DAX_TRY(writeZeros(fileWriter, 1));
    }
    DAX_TRY(writeWAVEFormat(fileWriter));
    // This is the offset of the "data" id, not of the first sample; the size field lies 4 bytes
    // further on.
    DAX_TRY(fileWriter.getPosition(dataStart));
    nextFrame = 0;
    DAX_TRY(writeId(fileWriter, "data"));
    DAX_TRY(writeU32(fileWriter, 0));

    const uint32_t bytes = uint32_t(blockAlign) * kBufferFrames;
    // The buffer only grows here, so a later file with smaller frames reuses it.
    if (frameBuffer.size < bytes) byteBufAllocate(frameBuffer, bytes);
    usedFrames = 0;
    initDither();
    return nullptr;
}

// --- Samples ---

void CWaveFile::convertChannel(int32_t channel, const double* source, uint8_t* destination, int32_t n)
{
    const WaveEncodeLayout layout{isFloat, physicalBits, ditherFullScale, int32_t(padShift)};
    // Interleaves the channels: each starts at its own offset within the frame and steps by a
    // whole frame. In 16-bit stereo, channel 1 fills bytes 2-3, 6-7 and so on.
    waveEncodeSamples(layout, source, n, destination + channel * (physicalBits / 8), blockAlign,
                      isFloat ? nullptr : &ditherStates[channel]);
}

// nextFrame counts the frames handed to the file and usedFrames those still waiting in the buffer.
// Both change only after the write succeeded, so nextFrame ends up as the frame total that
// finishBody relies on.
ErrorChain* CWaveFile::flushFrameBuffer()
{
    if (usedFrames <= 0) return nullptr;
    DAX_TRY(fileWriter.write(frameBuffer.data, usedFrames * blockAlign));
    nextFrame += usedFrames;
    usedFrames = 0;
    return nullptr;
}

ErrorChain* CWaveFile::failedWriteError() const
{
    return DAX_NEW_ERROR("@daxstr_CWaveFile_writeSamples_Failed Writing '%1' failed; the file was abandoned.",
                         targetPath);
}

// Takes one array per channel, each with count samples, and collects encoded frames until the
// buffer is full. Up to a buffer's worth may stay in memory after success, so a disk error can
// surface in a later call or in finishFile. A count of zero or less succeeds even when no file is
// open.
ErrorChain* CWaveFile::writeSamples(const double* const* inputs, int32_t count)
{
    if (count <= 0) return nullptr;
    if (!writing) {
        if (writeFailed) return failedWriteError();
        return DAX_NEW_ERROR("@daxstr_CWaveFile_writeSamples_NotCreated No audio file is being written.");
    }
    int32_t done = 0;
    while (done < count) {
        // Takes what is left or what still fits. With room for 100 frames and 250 to write, the
        // first pass takes 100 and flushes, and the rest follows in later passes.
        const int32_t n = std::min(count - done, kBufferFrames - usedFrames);
        uint8_t* frames = frameBuffer.data + int64_t(usedFrames) * blockAlign;
        for (int32_t c = 0; c < channelCount; ++c) convertChannel(c, inputs[c] + done, frames, n);
        usedFrames += n;
        done += n;
        // A buffer that is not full means the input is used up, so the loop ends. A full one is
        // flushed at once, so each pass finds room for at least one frame.
        if (usedFrames < kBufferFrames) continue;
        // Part of the buffer may have reached the file before the failure:
        // nothing written after it could be placed right, so the file fails.
        if (ErrorChain* e = flushFrameBuffer()) {
            abandonWrittenFile();
            // Remembered so that further writeSamples and finishFile calls report the failed
            // write, rather than that no file was created; createFile clears it.
            writeFailed = true;
            return DAX_PASS_ERROR(e);
        }
    }
    return nullptr;
}

// --- Metadata and finishing ---

ErrorChain* CWaveFile::writeInfoText(CWriteSeqBuffer& out, const char* id, const CString& text)
{
    if (text.isEmpty()) return nullptr;
    CWriteSeqBuffer bytes;
    textBytes(text, bytes);
    const int32_t n = bytes.getSize();
    DAX_TRY(out.write(id, 4));
    // The size counts the text and its NUL but not the pad byte.
    DAX_TRY(writeU32(out, uint32_t(n + 1)));
    DAX_TRY(bytes.writeToStream(out));
    // One zero ends the text, and a second pads when text and NUL make an odd count: 4 bytes of
    // text get two zeros, 5 bytes get one.
    DAX_TRY(writeZeros(out, (n % 2 == 0) ? 2 : 1));
    return nullptr;
}

// Builds the chunks that follow the audio in memory, since each size precedes its content, and
// writes them in one go. Positions are checked against frames, the final count, so this runs after
// the last flush. Any position that does not fit fails the whole file.
ErrorChain* CWaveFile::writeMetadataChunks(int64_t frames)
{
    CWriteSeqBuffer out;
    if (markers.count > 0) {
        DAX_TRY(writeId(out, "cue "));
        // Each cue point takes six 32-bit fields, 24 bytes, after the 4-byte count: two markers
        // make 52.
        DAX_TRY(writeU32(out, uint32_t(4 + 24 * markers.count)));
        DAX_TRY(writeU32(out, uint32_t(markers.count)));
        for (const WaveMarker* m : markers) {
            // A position beyond the signed range is past any file's end.
            const int64_t position = m->position > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(m->position);
            DAX_TRY(writeU32(out, uint32_t(m->id)));
            DAX_TRY(writePosition(out, clampedFrame(position, frames), "position", m->id));
            DAX_TRY(writeU32(out, uint32_t(m->chunkId)));
            DAX_TRY(writeU32(out, 0));
            // Here and in the next field the frame count is turned into bytes, so 100 frames of 4
            // bytes give 400; the position above stays in frames.
            DAX_TRY(writePosition(out, int64_t(blockAlign) * m->start, "block start", m->id));
            DAX_TRY(writePosition(out, int64_t(blockAlign) * m->offset, "sample offset", m->id));
        }

        CWriteSeqBuffer adtl;
        const bool anyRegion =
            std::any_of(markers.begin(), markers.end(), [](const WaveMarker* m) { return m->length >= 1; });
        if (anyRegion) {
            for (const WaveMarker* m : markers) {
                // A marker without length is a plain point, named by its labl entry alone.
                if (m->length == 0) continue;
                DAX_TRY(writeId(adtl, "ltxt"));
                // The id, length and purpose take 4 bytes each, and the 8 zeros stand for country,
                // language, dialect and code page.
                DAX_TRY(writeU32(adtl, 20));
                DAX_TRY(writeU32(adtl, uint32_t(m->id)));
                DAX_TRY(writePosition(adtl, m->length, "region length", m->id));
                DAX_TRY(writeId(adtl, "rgn "));
                DAX_TRY(writeZeros(adtl, 8));
            }
        }
        for (const WaveMarker* m : markers) {
            CWriteSeqBuffer name;
            textBytes(m->name, name);
            const int32_t n = name.getSize();
            DAX_TRY(writeId(adtl, "labl"));
            // Counts the 4-byte marker id, the name and its NUL, but not the pad. An empty name
            // still gets an entry, of size 5.
            DAX_TRY(writeU32(adtl, uint32_t(n + 5)));
            DAX_TRY(writeU32(adtl, uint32_t(m->id)));
            DAX_TRY(name.writeToStream(adtl));
            DAX_TRY(writeZeros(adtl, (n % 2 == 0) ? 2 : 1));
        }
        DAX_TRY(writeId(out, "LIST"));
        // The 4 is the "adtl" type. Unlike a sub-chunk's own size, this one includes the pad bytes
        // inside, so the list always has even length and needs none of its own.
        DAX_TRY(writeU32(out, uint32_t(4 + adtl.getSize())));
        DAX_TRY(writeId(out, "adtl"));
        DAX_TRY(adtl.writeToStream(out));
    }

    CWriteSeqBuffer info;
    DAX_TRY(writeInfoText(info, "INAM", title));
    DAX_TRY(writeInfoText(info, "IENG", author));
    DAX_TRY(writeInfoText(info, "ICOP", copyright));
    DAX_TRY(writeInfoText(info, "ICMT", comment));
    DAX_TRY(writeInfoText(info, "ISFT", software));
    for (CStringMap::Node* n = infoTexts.first(); n; n = CStringMap::next(n)) {
        // The key is the sub-chunk id: four characters, cut or padded.
        char id[5] = "    ";
        // A key "ABC" becomes "ABC " and "ABCDE" becomes "ABCD", so keys sharing their first four
        // characters give the same id.
        for (int32_t i = 0; i < 4 && i < n->key.length(); ++i) id[i] = char(n->key.charAt(i));
        DAX_TRY(writeInfoText(info, id, n->value));
    }
    if (info.getSize() > 0) {
        DAX_TRY(writeId(out, "LIST"));
        DAX_TRY(writeU32(out, uint32_t(4 + info.getSize())));
        DAX_TRY(writeId(out, "INFO"));
        DAX_TRY(info.writeToStream(out));
    }

    if (samplerInfo) {
        const WaveSamplerInfo& s = *samplerInfo;
        const uint32_t loops = uint32_t(s.loops.size());
        const uint32_t dataBytes = uint32_t(s.samplerData.size());
        DAX_TRY(writeId(out, "smpl"));
        // Nine 32-bit fields make the 36 bytes, each loop adds six more, and the sampler data
        // follows; its pad byte is left out.
        DAX_TRY(writeU32(out, 36 + 24 * loops + dataBytes));
        for (uint64_t v : {s.manufacturer, s.product, s.samplePeriod, s.midiUnityNote, s.midiPitchFraction,
                           s.smpteFormat, s.smpteOffset})
            DAX_TRY(writeU32(out, uint32_t(v)));
        DAX_TRY(writeU32(out, loops));
        DAX_TRY(writeU32(out, dataBytes));
        for (const WaveSampleLoop& l : s.loops) {
            DAX_TRY(writeU32(out, uint32_t(l.cuePointId)));
            DAX_TRY(writeU32(out, uint32_t(l.type)));
            // Without this bound a huge unsigned value would turn negative in the cast and be
            // clamped to frame 0 instead of the last frame.
            const int64_t start = l.start > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(l.start);
            const int64_t end = l.end > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(l.end);
            DAX_TRY(writePosition(out, clampedFrame(start, frames), "loop start", l.cuePointId));
            DAX_TRY(writePosition(out, clampedFrame(end, frames), "loop end", l.cuePointId));
            DAX_TRY(writeU32(out, uint32_t(l.fraction)));
            DAX_TRY(writeU32(out, uint32_t(l.playCount)));
        }
        if (dataBytes) DAX_TRY(out.write(s.samplerData.data(), int32_t(dataBytes)));
        if (dataBytes & 1) DAX_TRY(writeZeros(out, 1));
    }
    DAX_TRY(out.writeToStream(fileWriter));
    return nullptr;
}

// Goes back to fill in the sizes left open by writeHeader, or turns the file into RF64 when they
// exceed 32 bits. fileSize must be the length after all chunks are written. The data size leaves
// out the pad byte.
ErrorChain* CWaveFile::writeFinalSizes(int64_t fileSize, int64_t frames)
{
    const int64_t riffSize = fileSize - 8;
    const int64_t dataBytes = int64_t(blockAlign) * frames;
    DAX_TRY(fileWriter.setPosition(4));
    // 0xFFFFFFFF is excluded because RF64 uses it to mean "see the ds64 chunk". The data is
    // smaller than the RIFF content around it, so its size fits whenever this one does.
    if (riffSize <= 0xFFFFFFFEll) {
        DAX_TRY(writeU32(fileWriter, uint32_t(riffSize)));
        DAX_TRY(fileWriter.setPosition(dataStart + 4));
        DAX_TRY(writeU32(fileWriter, uint32_t(dataBytes)));
        return nullptr;
    }
    DAX_TRY(writeU32(fileWriter, 0xFFFFFFFFu));
    DAX_TRY(fileWriter.setPosition(dataStart + 4));
    DAX_TRY(writeU32(fileWriter, 0xFFFFFFFFu));
    DAX_TRY(fileWriter.setPosition(0));
    DAX_TRY(writeId(fileWriter, "RF64"));
    // Offset 12 is where the junk chunk starts; the 36 bytes written there replace it exactly, so
    // nothing after it moves.
    DAX_TRY(fileWriter.setPosition(12));
    uint8_t ds64[36];
    std::memcpy(ds64, "ds64", 4);
    storeU32LE(ds64 + 4, 28);
    // Each 64-bit value is stored low half first: 5000000000 becomes 705032704 and then 1.
    storeU32LE(ds64 + 8, uint32_t(riffSize));
    storeU32LE(ds64 + 12, uint32_t(uint64_t(riffSize) >> 32));
    storeU32LE(ds64 + 16, uint32_t(dataBytes));
    storeU32LE(ds64 + 20, uint32_t(uint64_t(dataBytes) >> 32));
    storeU32LE(ds64 + 24, uint32_t(frames));
    storeU32LE(ds64 + 28, uint32_t(uint64_t(frames) >> 32));
    // The count of entries in the table of further chunk sizes; no such table follows.
    storeU32LE(ds64 + 32, 0);
    DAX_TRY(fileWriter.write(ds64, 36));
    return nullptr;
}

// The order matters: the flush makes nextFrame final, the metadata is clamped to it, the size is
// read once everything is appended, and only then are the header fields overwritten. Closing here
// lets finishFile rename a complete file.
ErrorChain* CWaveFile::finishBody()
{
    DAX_TRY(flushFrameBuffer());
    const int64_t frames = nextFrame;
    // Three mono 24-bit frames make 9 bytes, so one zero brings the next chunk to an even offset.
    if ((int64_t(blockAlign) * frames) & 1) DAX_TRY(writeZeros(fileWriter, 1));
    DAX_TRY(writeMetadataChunks(frames));
    int64_t fileSize = 0;
    DAX_TRY(fileWriter.getSize(fileSize));
    DAX_TRY(writeFinalSizes(fileSize, frames));
    DAX_TRY(fileWriter.close());
    return nullptr;
}

// Completes the file and gives it the target name. On failure the temporary file is removed and
// writing ends, so a retry has to begin again with createFile.
ErrorChain* CWaveFile::finishFile()
{
    if (!writing) {
        if (writeFailed) return failedWriteError();
        return DAX_NEW_ERROR("@daxstr_CWaveFile_finishFile_NotCreated No audio file is being written.");
    }
    if (ErrorChain* e = finishBody()) {
        abandonWrittenFile();
        return DAX_PASS_ERROR(e);
    }
    // The path arrays are temporaries that live until the end of this full expression, so their
    // pointers hold for the whole call.
    if (std::rename(nativePath(tempPath).data(), nativePath(targetPath).data()) != 0) {
        // Saved first, because closing and removing the file may overwrite errno.
        const int error = errno;
        abandonWrittenFile();
        return DAX_NEW_ERROR("@daxstr_CWaveFile_finishFile_RenameError Unable to rename '%1' to '%2' (error %3).",
                             tempPath, targetPath, waveNumberText(error));
    }
    // Cleared only after the rename, so that until then abandonWrittenFile still deletes the
    // temporary file.
    writing = false;
    return nullptr;
}

// Drops the file being written and does nothing when there is none, so createFile can call it
// unconditionally. It leaves writeFailed alone; writeSamples sets that itself.
void CWaveFile::abandonWrittenFile()
{
    if (!writing) return;
    writing = false;
    // The file is closed before it is deleted. A close error is logged and freed here, as the
    // content is being discarded and the caller already has its own error to return.
    logAndFree(fileWriter.close());
    std::remove(nativePath(tempPath).data());
}

} // namespace dax
