#pragma once
// Messages of the command channel between an instance's audio side and its
// editors: one flat byte block that starts with the command name (a u32 byte
// count and UTF-8 bytes) and carries the command's fields after it, all
// little-endian, with no padding and no other framing. The receiver reads the
// name and runs the event of that name on its end of the channel, whose
// handler reads the fields in order.
//
// CParamInterfaceMessage builds one message (on whatever thread sends it: the
// audio thread included, it allocates only from the pooled allocator); the
// read helpers below are used by the handlers, on the thread that delivers.
// Ids that name listeners and undo entries are client-scoped: the client's id
// in the upper 16 bits, a per-client counter in the lower 16.
#include "Core/Memory/ByteBuffer.h"
#include "Core/System/ErrorChain.h"
#include "Core/Streams/InputStream.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/Text/String.h"
#include "Core/Streams/WriteSeqBuffer.h"

#include <cstdint>

namespace dax {

class CObject;

// The client id that addresses every client.
constexpr int32_t kParamInterfaceAllClients = -1;
// Largest client id and largest per-client counter: both must fit 16 bits,
// or ids of one client would run into the next client's range.
constexpr int32_t kParamInterfaceMaxClientId = 0xFFFF;
constexpr uint32_t kParamInterfaceMaxCounter = 0xFFFF;
// Longest string a message carries, in UTF-8 bytes (what a reader accepts).
constexpr uint32_t kParamInterfaceMaxStringBytes = CInputStream::kMaxStringBytes;

// The next id of one kind for a client: (client id << 16) + the counter after
// it is raised. 0, with a log line naming kind, when the counter would pass
// 0xFFFF or the client id is outside 0 .. 0xFFFF; 0 names nothing anywhere.
uint32_t makeParamInterfaceId(int32_t clientId, uint32_t& counter, const char* kind);
// The client whose listener or entry an id names.
inline int32_t paramInterfaceClientOf(uint32_t id)
{
    return int32_t(id >> 16);
}

class CParamInterfaceMessage {
public:
    // Starts a message with the command name.
    explicit CParamInterfaceMessage(const char* command);
    CParamInterfaceMessage(const CParamInterfaceMessage&) = delete;
    CParamInterfaceMessage& operator=(const CParamInterfaceMessage&) = delete;

    void putU32(uint32_t value);
    void putI32(int32_t value);
    void putF64(double value);
    // A flag travels as a u32 0 or 1.
    void putFlag(bool value);
    // A string longer than kParamInterfaceMaxStringBytes is refused, and so
    // is the message: its reader would take the rest of it for other fields.
    void putString(const CString& text);

    // The stream for records that write themselves (updates, infos,
    // presets, banks, visualisation bodies).
    COutputStream& stream() { return buffer; }
    // Logs and frees the error of such a writer; the message is still sent,
    // and its reader reports what it cannot read.
    void noteWriteError(ErrorChain* error);

    // Bytes written so far.
    int32_t size() const { return buffer.getSize(); }
    bool isRefused() const { return refused; }
    // Moves the bytes into block. False, leaving block empty, when a field
    // was refused; the reason was logged then.
    bool finish(ByteBuffer& block);

private:
    CWriteSeqBuffer buffer;
    bool refused = false;
};

// Field readers of the handlers. Each fails with the reader's error when the
// block ends before the field.
ErrorChain* readMessageU32(CInputStream& in, uint32_t& value);
ErrorChain* readMessageI32(CInputStream& in, int32_t& value);
ErrorChain* readMessageF64(CInputStream& in, double& value);
ErrorChain* readMessageFlag(CInputStream& in, bool& value);
// Refuses a byte count above kParamInterfaceMaxStringBytes (a count with the
// top bit set included) and one beyond the bytes left, before it allocates.
// text is left empty on every failure.
ErrorChain* readMessageString(CInputStream& in, CString& text);

// Points reader at the block, reads the command name and runs the event of
// that name on target; the event's handler reads the fields from reader.
ErrorChain* dispatchParamInterfaceMessage(CObject* target, CMemoryReader& reader, const uint8_t* data, int32_t size);

} // namespace dax
