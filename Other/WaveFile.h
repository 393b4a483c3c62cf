#pragma once
// The audio file object: reads WAVE (RIFF or RF64), Wave64, AIFF and AIFC
// files holding integer PCM or IEEE float samples and delivers their frames as
// 64-bit floating-point values, one array per channel; writes WAVE files,
// promoted to RF64 when they outgrow 32-bit sizes. Beside the samples it keeps
// the descriptive metadata: texts, markers, the sampler and broadcast records.
//
// Reading: openFile (a path or a positioned stream standing at the file's
// start), then any sequence of setSamplePos, readSamples and skipSamples.
// Writing: set the format (or copyFormat), optionally copyTexts and
// copyMarkers, then createFile, writeSamples as often as needed, finishFile.
// One object serves one file; close() empties it for reuse.
#include "Core/Memory/CheckedObject.h"
#include "Core/System/ErrorChain.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Memory/RBTree.h"
#include "Core/Text/String.h"
#include "Core/Memory/ByteBuffer.h"
#include "Core/Streams/File.h"
#include "Core/Streams/InputStream.h"
#include "Core/Streams/OutputStream.h"
#include "Core/Text/StringList.h"
#include "Other/WaveSampleCodec.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace dax {

class CWriteSeqBuffer;

// A 16-byte GUID as stored in files: data1..data3 least significant byte
// first, data4 as 8 bytes in file order.
struct WaveGUID {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
};

// Sub-formats of an extensible WAVE format chunk.
extern const WaveGUID kWaveSubFormatPCM;
extern const WaveGUID kWaveSubFormatFloat;
// Wave64 chunk ids.
extern const WaveGUID kWave64GuidRiff;
extern const WaveGUID kWave64GuidWave;
extern const WaveGUID kWave64GuidFmt;
extern const WaveGUID kWave64GuidData;
extern const WaveGUID kWave64GuidBext;
extern const WaveGUID kWave64GuidSummaryList;
extern const WaveGUID kWave64GuidMarker;

// A cue point ("cue " with its "labl" and "ltxt") or a Wave64 marker.
struct WaveMarker : CDaxMemAllocator {
    uint64_t id = 0;        // cue point id or Wave64 marker id
    uint64_t position = 0;  // play-order position as stored
    uint64_t chunkId = 0;   // four-character code of the chunk pointed into ("data")
    int64_t start = 0;      // frame of the block start
    int64_t offset = 0;     // sample offset in frames
    int64_t length = 0;     // region length in frames; 0 for a plain marker
    CString name;
};

struct WaveSampleLoop {
    uint64_t cuePointId = 0;
    uint64_t type = 0;
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t fraction = 0;
    uint64_t playCount = 0;
};

// A growable array of plain records (loops, sampler bytes, dither states) in
// a pooled block; capacity grows by capacity x 10 / 16 + 1 until the need is
// met. Copies are deep.
template <class T>
class WaveArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    WaveArray() = default;
    WaveArray(const WaveArray& other) { assign(other); }
    WaveArray& operator=(const WaveArray& other)
    {
        if (this != &other) assign(other);
        return *this;
    }
    ~WaveArray() { clear(); }

    int32_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    T* data() { return m_items; }
    const T* data() const { return m_items; }
    T& operator[](int32_t i) { return m_items[i]; }
    const T& operator[](int32_t i) const { return m_items[i]; }
    T* begin() { return m_items; }
    T* end() { return m_items + m_count; }
    const T* begin() const { return m_items; }
    const T* end() const { return m_items + m_count; }

    // New elements are zero.
    void resize(int32_t count)
    {
        if (count > m_capacity) {
            int32_t capacity = m_capacity;
            while (capacity < count) capacity += capacity * 10 / 16 + 1;
            m_items = static_cast<T*>(reallocPoolBlock(m_items, size_t(capacity) * sizeof(T)));
            m_capacity = capacity;
        }
        if (count > m_count) std::memset(static_cast<void*>(m_items + m_count), 0, size_t(count - m_count) * sizeof(T));
        m_count = count;
    }
    void clear()
    {
        if (m_items) freePoolBlock(m_items);
        m_items = nullptr;
        m_capacity = m_count = 0;
    }

private:
    void assign(const WaveArray& other)
    {
        m_count = 0;
        resize(other.m_count);
        if (m_count) std::memcpy(static_cast<void*>(m_items), other.m_items, size_t(m_count) * sizeof(T));
    }

    T* m_items = nullptr;
    int32_t m_capacity = 0;
    int32_t m_count = 0;
};

// The "smpl" chunk: each u32 of the file in a 64-bit field.
struct WaveSamplerInfo : CDaxMemAllocator {
    uint64_t manufacturer = 0;
    uint64_t product = 0;
    uint64_t samplePeriod = 0;
    uint64_t midiUnityNote = 0;
    uint64_t midiPitchFraction = 0;
    uint64_t smpteFormat = 0;
    uint64_t smpteOffset = 0;
    WaveArray<WaveSampleLoop> loops;
    WaveArray<uint8_t> samplerData;   // the sampler-specific bytes
};

// The broadcast extension ("bext").
struct WaveBroadcastInfo : CDaxMemAllocator {
    CString description;
    CString originator;
    CString originatorReference;
    CString originationDate;
    CString originationTime;
    uint64_t timeReference = 0;
    uint16_t version = 0;
    uint8_t umid[64] = {};
    uint8_t loudnessAndReserved[190] = {};   // five 16-bit loudness values and 180 reserved bytes
    CString codingHistory;
};

class CWaveFileBase : public CCheckedObject {
public:
    virtual ~CWaveFileBase() = default;
};

class CWaveFile : public CWaveFileBase, public CDaxMemAllocator {
public:
    // Frames held by the sample buffer of the reader and of the writer.
    static constexpr int32_t kBufferFrames = 16384;
    // Longest text, label or sampler field accepted from a file.
    static constexpr int64_t kMaxTextBytes = 0x20000;
    static constexpr int64_t kMaxSamplerDataBytes = 0x100000;
    static constexpr int64_t kMaxLoops = 8192;

    CWaveFile();
    ~CWaveFile() override;
    CWaveFile(const CWaveFile&) = delete;
    CWaveFile& operator=(const CWaveFile&) = delete;

    // --- Reading ---
    ErrorChain* openFile(const CString& path);
    // The stream stays the caller's and must stand at the start of the file.
    ErrorChain* openFile(CPosInputStream* input);
    ErrorChain* setSamplePos(int64_t frame);
    // outputs: channelCount arrays of at least `wanted` doubles. delivered is
    // the count of frames stored, -1 at the end of the data; a wanted count of
    // 0 or less delivers 0 and leaves the position as it was.
    virtual ErrorChain* readSamples(double* const* outputs, int32_t wanted, int32_t& delivered);
    // Same counting as readSamples, without converting anything.
    ErrorChain* skipSamples(int32_t wanted, int32_t& skipped);
    ErrorChain* checkFormat();
    // remaining -= required when enough is left; otherwise a data error and
    // remaining stays.
    static ErrorChain* checkDataLeft(int64_t& remaining, int64_t required);

    // --- Writing ---
    ErrorChain* createFile(const CString& path);
    ErrorChain* writeSamples(const double* const* inputs, int32_t count);
    ErrorChain* finishFile();
    void copyFormat(const CWaveFile& source);
    void copyTexts(const CWaveFile& source);
    void copyMarkers(const CWaveFile& source);
    // Closes a file opened by path (and abandons an unfinished written file)
    // and empties every text, marker and record.
    ErrorChain* close();

    // --- Metadata helpers ---
    WaveMarker* addMarker();
    void setInfoText(const CString& key, const CString& text);
    static bool guidEquals(const WaveGUID& a, const WaveGUID& b);

    // --- Format ---
    double sampleRate = 0;
    int32_t channelCount = 0;
    int64_t frameCount = 0;
    bool isFloat = false;
    int32_t blockAlign = 0;
    int32_t physicalBits = 0;
    int32_t realBits = 0;
    uint64_t channelMask = 0;

    // --- Texts and markers ---
    CString title;       // INFO "INAM", AIFF "NAME"
    CString author;      // INFO "IENG", AIFF "AUTH"
    CString copyright;   // INFO "ICOP", AIFF "(c) "
    CString comment;     // INFO "ICMT", AIFF "ANNO"
    CString software;    // INFO "ISFT"
    CStringMap infoTexts;   // every other INFO text, keyed by its chunk id
    CInlineArray<WaveMarker*> markers;   // owned, in file order
    WaveSamplerInfo* samplerInfo = nullptr;
    WaveBroadcastInfo* broadcastInfo = nullptr;

    // --- Container and parser state ---
    int64_t dataStart = 0;
    int64_t dataSize = 0;
    bool isLittleEndian = true;
    bool isUnsigned8 = true;
    bool formatFound = false;
    bool dataFound = false;
    bool isRF64 = false;
    bool rf64SizesDeferred = false;
    bool ds64Found = false;
    bool isWave64 = false;
    // The sample data was declared longer than the file: what the file holds
    // is read (a truncated recording, or sizes never written after streaming).
    bool isDataCut = false;

    CFileReader fileReader;
    CPosInputStream* stream = nullptr;
    int64_t filePos = 0;
    int64_t nextFrame = 0;
    ByteBuffer frameBuffer;
    int32_t bufferedFrames = 0;
    int32_t usedFrames = 0;

    // --- Writer ---
    CFileWriter fileWriter;
    WaveArray<WaveDitherState> ditherStates;
    int64_t ditherFullScale = 0;
    int64_t padShift = 0;

protected:
    // Chunk parsers of the RIFF family (WAVE, RF64, Wave64).
    ErrorChain* readWAVE(int64_t& remaining);
    // topLevel: the file's own chunk walk, where an RF64 "data" chunk may
    // take its size from "ds64".
    ErrorChain* readChunkHeader(int64_t& remaining, uint64_t& id, int64_t& size, int64_t& next,
                                bool strict, bool topLevel);
    ErrorChain* readWAVEFormat(int64_t size);
    ErrorChain* readWAVEds64(int64_t size, int64_t& riff64, int64_t& data64);
    ErrorChain* readWAVEcue(int64_t size);
    ErrorChain* readWAVELIST(int64_t size);
    ErrorChain* readWAVEListADTLlabl(int64_t size);
    ErrorChain* readWAVEListADTLltxt(int64_t size);
    ErrorChain* readWAVEsmpl(int64_t size);
    ErrorChain* readWAVEbext(int64_t size);
    ErrorChain* readWAVE64Summary(int64_t size);
    ErrorChain* readWAVE64Markers(int64_t size);
    // Chunk parsers of AIFF and AIFC.
    ErrorChain* readAIFF(int64_t& remaining);
    ErrorChain* readAIFFChunkHeader(int64_t& remaining, uint64_t& id, int64_t& size, int64_t& next,
                                    bool strict);
    ErrorChain* readAIFFFormat(int64_t size, uint32_t formType);
    ErrorChain* readExtended80(double& value);

    // Text readers.
    ErrorChain* readText(CString& text, int64_t n);
    ErrorChain* readBWFString(CString& text, int64_t n, int64_t& remaining);
    ErrorChain* readUnicodeString(CString& text, int64_t n, int64_t& remaining);

    // Plain reads from `stream`.
    ErrorChain* readBytes(void* dest, int64_t n);
    ErrorChain* readU16(uint16_t& v, bool little);
    ErrorChain* readU32(uint32_t& v, bool little);
    ErrorChain* readU64(uint64_t& v, bool little);
    ErrorChain* readGUID(WaveGUID& guid);
    ErrorChain* seekTo(int64_t pos);
    // Moves to the next chunk; a missing pad byte after the file's last chunk
    // is no error.
    ErrorChain* seekToChunkEnd(int64_t next);
    // A chunk body of `required` bytes must also lie within the file itself,
    // so a size that the stream cannot back is refused before it is used.
    ErrorChain* checkFileLeft(int64_t required) const;
    // Past a chunk's 8-byte header (RIFF and AIFF): the body must lie within
    // the enclosing data and the file; an odd body is followed by a pad byte
    // that only a strict walk requires. next becomes the following chunk.
    ErrorChain* enterPaddedChunk(int64_t& remaining, int64_t size, int64_t& next, bool strict);
    // The sample data chunk's body (filePos at its start) ends at the file's
    // end at the latest: a longer size is cut there, logged and marked.
    void cutSampleDataAtFileEnd(int64_t& remaining, int64_t& size);

    // Writer helpers.
    ErrorChain* writeGUID(COutputStream& out, const WaveGUID& guid);
    ErrorChain* writeBWFString(COutputStream& out, const CString& text, int32_t width);
    static ErrorChain* writeZeros(COutputStream& out, int64_t n);
    ErrorChain* writeWAVEFormat(COutputStream& out);
    ErrorChain* writeWAVEbext(COutputStream& out);
    ErrorChain* writeInfoText(CWriteSeqBuffer& out, const char* id, const CString& text);
    void appendCodingHistory();
    void initDither();
    void convertChannel(int32_t channel, const double* source, uint8_t* destination, int32_t n);
    ErrorChain* writeHeader();
    ErrorChain* flushFrameBuffer();
    // Everything of finishFile up to closing the temporary file.
    ErrorChain* finishBody();
    ErrorChain* writeMetadataChunks(int64_t framesWritten);
    // Writes the final RIFF and data sizes of a file of fileSize bytes; above
    // the 32-bit range the file becomes RF64 with a "ds64" chunk.
    ErrorChain* writeFinalSizes(int64_t fileSize, int64_t framesWritten);
    void abandonWrittenFile();

    // Length of the stream being read; a stream that cannot tell gets a bound
    // far beyond any real file, which keeps every offset sum inside 64 bits.
    static constexpr int64_t kUnknownStreamLength = INT64_MAX / 4;
    int64_t streamLength = kUnknownStreamLength;
    // Set by a successful setSamplePos: the buffer is sized and the stream
    // stands where nextFrame says.
    bool readReady = false;
    // The data size of a "ds64" chunk, used only for the "data" chunk of an
    // RF64 file whose 32-bit sizes are deferred.
    int64_t ds64DataSize = 0;
    // Writer: the file is built under tempPath and renamed to targetPath by
    // finishFile, so a failed write never leaves a partial file under the
    // caller's name.
    CString targetPath;
    CString tempPath;
    bool writing = false;
    // A write of samples failed: the file was abandoned, and later writes and
    // finishFile report it until the next createFile.
    bool writeFailed = false;
    ErrorChain* failedWriteError() const;
    // During an "adtl" list: the first marker of each cue id read so far, so
    // that labels and regions find their marker without a scan per entry.
    CRBTree<uint64_t, WaveMarker*> markerById;

private:
    void freeMarkers();
    void freeRecords();
};

} // namespace dax
