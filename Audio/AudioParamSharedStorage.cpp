/*
 * Reads and checks the three attributes that define a shared parameter: parameter name, item name
 * and storage type. Initialisation stops with an error at the first one that is empty or unknown,
 * so success means both names are filled and the store pointer is set.
 */
#include "Audio/AudioParamSharedStorage.h"

#include "Core/App/AppData.h"

namespace dax {

ErrorChain* CAudioParamSharedStorage::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    paramName = getAttrString("param");
    if (paramName.isEmpty())
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
                           "@daxstr_CAudioParamSharedStorage_init_InvalidParamName Invalid parameter name specified.");
    dataName = getAttrString("data-name");
    if (dataName.isEmpty())
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
                           "@daxstr_CAudioParamSharedStorage_init_InvalidDataName Invalid shared data name "
                           "specified.");
    // The store pointer refers to an object obtained from one of three accessors and is not
    // deleted here. It stays null when no type matches, and the error then quotes the given text.
    const CString& type = getAttrString("storage-type");
    // Compared exactly: "Local" is not a storage type.
    if (type == CString("local"))
        store = &appDataLocal();
    else if (type == CString("group"))
        store = &appDataGroup();
    else if (type == CString("global"))
        store = &appDataGlobal();
    else
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
                           "@daxstr_CAudioParamSharedStorage_init_InvalidStorageType Invalid storage type \"%1\" "
                           "specified.",
                           type);
    return nullptr;
}

} // namespace dax
