#pragma once
// Serial numbers for records that wait in a table until something claims
// them by number (posted events, open file dialogs). The counter is 32-bit
// unsigned and wraps around; after the wrap a number still in use is passed
// over, so a waiting record is never replaced by a newer one. 0 is never
// handed out: callers may use it for "none".
//
// Not locked: the owner calls take() under the lock that guards its table.
#include <cstdint>

namespace dax {

class CSerialCounter {
public:
    // The next number for which inUse(number) is false.
    template <class InUse>
    uint32_t take(InUse inUse)
    {
        for (;;) {
            const uint32_t serial = m_next++;
            if (m_next == 0)
                m_next = 1;
            if (serial != 0 && !inUse(serial))
                return serial;
        }
    }

    // The number take() tries first.
    uint32_t peek() const { return m_next; }
    // Where take() starts (tests of the wrap); 0 counts as 1.
    void reset(uint32_t next) { m_next = next == 0 ? 1 : next; }

private:
    uint32_t m_next = 1;
};

} // namespace dax
