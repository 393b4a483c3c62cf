/*
 * Collects parameter-name remappings into one owned list. Initialisation runs the base class's
 * child setup first, then reads one pair from the object's own attributes and more from the
 * "content" children. A malformed entry or an empty result becomes an error that is passed up with
 * this object's name.
 */
#include "Audio/AudioParamRemapDef.h"

#include "Core/Text/StringList.h"
#include "Core/Text/StringUtils.h"

namespace dax {

ParamRemapPair& ParamRemapList::append()
{
    return *pairs.append(new ParamRemapPair());
}

void ParamRemapList::clear()
{
    for (int32_t k = pairs.count - 1; k >= 0; --k)
        delete pairs[k];
    pairs.count = 0;
}

ErrorChain* CAudioParamRemapDef::initChilds()
{
    if (ErrorChain* e = CObject::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = readRemaps())
        return createError(e, __FILE__, __LINE__, getFullName(), emptyString);
    return nullptr;
}

ErrorChain* CAudioParamRemapDef::readRemaps()
{
    // The attribute pair counts only when both names are given; with one of them empty it adds
    // nothing.
    const CString& orig = getAttrString("orig");
    const CString& repl = getAttrString("new");
    if (!orig.isEmpty() && !repl.isEmpty()) {
        ParamRemapPair& p = remaps.append();
        p.origName = orig;
        p.newName = repl;
    }
    for (int32_t c = 0; c < children.count; ++c) {
        CObject* child = children[c];
        if (!child || !(child->tag == "content"))
            continue;
        const CString value = child->getAttrString("value");
        if (value.isEmpty())
            continue;
        CStringList parts;
        // One semicolon anywhere makes semicolons the separator, otherwise spaces are. So "a=b
        // c=d" gives two pairs, and "a = b; c = d" does too, because the sides are trimmed below.
        strSplit(value, parts, strFind(value, CString(";"), 0) >= 0 ? U';' : U' ', true, true);
        for (int32_t k = 0; k < parts.count(); ++k) {
            CStringList sides;
            strSplit(parts[k], sides, U'=', true, true);
            // Pairs appended before a bad entry stay in the list.
            if (sides.count() != 2)
                return DAX_NEW_ERROR("@daxstr_CAudioParamRemapDef_init_InvalidRemap Invalid remapping string '%1' "
                                     "defined.",
                                     value);
            ParamRemapPair& p = remaps.append();
            p.origName = strConstructTrimmed(sides[0]);
            p.newName = strConstructTrimmed(sides[1]);
        }
    }
    if (remaps.count() == 0)
        return DAX_NEW_ERROR("@daxstr_CAudioParamRemapDef_init_NoRemapsDefined No remappings defined.");
    return nullptr;
}

} // namespace dax
