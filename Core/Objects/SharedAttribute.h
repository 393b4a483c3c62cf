#pragma once
// A shared attribute (tag "core:shared-attribute") binds one attribute of
// itself to a text item of an application-data store: a user setting that
// outlives the host's process and is shared live by every open instance and
// window of the product (or of all the vendor's products, by the store
// chosen). Other objects read the attribute through scheme references and
// write it through storeValue; every save reloads every bound object, on the
// thread of its tree's event bridge.
#include "Core/Objects/Object.h"
#include "Core/Memory/UpdateNotifier.h"

namespace dax {

class CAppData;
class CSharedAttribute;

// Hears the store's saves of the item and posts "update" to its owner.
class CSharedAttributeListener : public CAppDataListener<CSharedAttribute> {
public:
    using CAppDataListener<CSharedAttribute>::CAppDataListener;
    ~CSharedAttributeListener() override;
    void onUpdate(const UpdateRecord* record) override;
};

class CSharedAttribute : public CObject {
public:
    CSharedAttribute();
    ~CSharedAttribute() override;

    // Reads "storage-type", "attribute", "data-name" and "def-value",
    // listens to the store for the item and loads it into the attribute.
    ErrorChain* init() override;
    void uninit() override;
    // Loads the item (or its default) into the attribute, handlers run.
    virtual ErrorChain* onUpdate();
    // Saves text as the item; the attribute follows when the store's
    // announcement comes back. Never fails.
    ErrorChain* storeValue(const CString& text);

    // The event "update" besides those of CObject.
    static void initClassInfo(CClassInfo& info);

    // Fields, in record order.
    CSharedAttributeListener listener;
    CAppData* store = nullptr;
    CString attributeName;
    CString dataName;
    CString defaultValue;
};

} // namespace dax
