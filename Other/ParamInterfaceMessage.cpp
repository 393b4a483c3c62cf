/*
 * Builds and reads the flat messages of the command channel. A sender names the command in the
 * constructor, appends the fields with the put calls and takes the bytes out with finish. On the
 * other end dispatchParamInterfaceMessage reads the name and runs the event, whose handler reads
 * the fields. No field carries a type or tag, so reads must follow the order and widths of the
 * writes exactly.
 */
#include "Other/ParamInterfaceMessage.h"

#include "Core/System/Log.h"
#include "Core/Text/NumberText.h"
#include "Core/Objects/Object.h"
#include "Core/Text/StringUtils.h"

namespace dax {

uint32_t makeParamInterfaceId(int32_t clientId, uint32_t& counter, const char* kind)
{
    if (clientId < 0 || clientId > kParamInterfaceMaxClientId) {
        writeLogLineF("No %s id for client %d: client ids run from 0 to 65535.", kind, int(clientId));
        return 0;
    }
    // Tested before the counter is raised, so a used-up counter stays at 65535 and every later
    // call fails too.
    if (counter >= kParamInterfaceMaxCounter) {
        writeLogLineF("No %s id left for client %d: its 65535 ids are used up.", kind, int(clientId));
        return 0;
    }
    ++counter;
    // Client 2 with its counter at 4 gets (2 << 16) + 5 = 131077. The counter is at least 1 here,
    // so even client 0 never gets the id 0.
    return (uint32_t(clientId) << 16) + counter;
}

// ---------------------------------------------------------------- writing

CParamInterfaceMessage::CParamInterfaceMessage(const char* command)
{
    buffer.writeString(CString(command));
}

void CParamInterfaceMessage::putU32(uint32_t value)
{
    buffer.write(&value, 4);
}

void CParamInterfaceMessage::putI32(int32_t value)
{
    buffer.write(&value, 4);
}

void CParamInterfaceMessage::putF64(double value)
{
    buffer.write(&value, 8);
}

void CParamInterfaceMessage::putFlag(bool value)
{
    putU32(value ? 1u : 0u);
}

void CParamInterfaceMessage::putString(const CString& text)
{
    // A UTF-8 character takes at most 4 bytes: only long texts need counting.
    if (uint32_t(text.length()) > kParamInterfaceMaxStringBytes / 4) {
        // Encodes the text into a scratch buffer just to learn its size in UTF-8; the message
        // itself is still untouched when the text is refused.
        CWriteSeqBuffer utf8;
        if (text.isWide())
            utf8.writeText32(text.chars32(), false);
        else
            utf8.writeText8(text.c_str(), false);
        if (uint32_t(utf8.getSize()) > kParamInterfaceMaxStringBytes) {
            writeLogLineF("Message string of %d bytes refused: at most %u bytes travel.", int(utf8.getSize()),
                unsigned(kParamInterfaceMaxStringBytes));
            // Never reset: later fields are still appended, but finish will discard them all.
            refused = true;
            return;
        }
    }
    noteWriteError(buffer.writeString(text));
}

void CParamInterfaceMessage::noteWriteError(ErrorChain* error)
{
    if (!error)
        return;
    logAndFree(error);
}

bool CParamInterfaceMessage::finish(ByteBuffer& block)
{
    if (refused) {
        byteBufRelease(block);
        return false;
    }
    buffer.moveToBuffer(block);
    return true;
}

// ---------------------------------------------------------------- reading

ErrorChain* readMessageU32(CInputStream& in, uint32_t& value)
{
    DAX_TRY(in.read(&value, 4));
    return nullptr;
}

ErrorChain* readMessageI32(CInputStream& in, int32_t& value)
{
    DAX_TRY(in.read(&value, 4));
    return nullptr;
}

ErrorChain* readMessageF64(CInputStream& in, double& value)
{
    DAX_TRY(in.read(&value, 8));
    return nullptr;
}

ErrorChain* readMessageFlag(CInputStream& in, bool& value)
{
    // Any nonzero number counts as true, and value is assigned only after a successful read.
    uint32_t v = 0;
    DAX_TRY(in.read(&v, 4));
    value = v != 0;
    return nullptr;
}

ErrorChain* readMessageString(CInputStream& in, CString& text)
{
    DAX_TRY(in.readStringStrict(text));
    return nullptr;
}

ErrorChain* dispatchParamInterfaceMessage(CObject* target, CMemoryReader& reader, const uint8_t* data, int32_t size)
{
    // runEvent is given only the name, so the target's handlers must read from this same reader,
    // which by then stands at the first field.
    reader.setData(data, size);
    CString command;
    DAX_TRY(readMessageString(reader, command));
    DAX_TRY(target->runEvent(command));
    return nullptr;
}

} // namespace dax
