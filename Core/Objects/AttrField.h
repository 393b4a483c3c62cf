#pragma once
// Attribute handlers for the attributes a class only keeps: one handler made
// from the field, instead of a method each that stores the value and can
// never fail. DAX_ATTR_FIELD(Class, field) stores the value read as the
// field's type (a flag, a whole number, a decimal number);
// DAX_ATTR_FIELD_AS(Class, field, convert) stores convert(the value read as
// a decimal number). Written in the class header's initClassInfo, beside
// DAX_ATTR_THUNK (Core/Objects/ClassInfo.h), whose handlers they stand in for.
//
// Ownership: none; the field is the object's. Threads: those of the
// object's attribute handling.
#include "Core/Objects/AttrValue.h"
#include "Core/System/ErrorChain.h"
#include "Core/Objects/Object.h"

#include <type_traits>

namespace dax::detail {

template <class T, auto Field>
ErrorChain* storeAttrField(CObject* object, CAttrValue& value)
{
    auto& field = static_cast<T*>(object)->*Field;
    using Type = std::remove_cvref_t<decltype(field)>;
    if constexpr (std::is_same_v<Type, bool>)
        field = value.getBool();
    else if constexpr (std::is_integral_v<Type>)
        field = value.getInt();
    else {
        static_assert(std::is_floating_point_v<Type>, "a field of a flag, a whole or a decimal number");
        field = value.getDouble();
    }
    return nullptr;
}

template <class T, auto Field, auto Convert>
ErrorChain* storeConvertedAttrField(CObject* object, CAttrValue& value)
{
    static_cast<T*>(object)->*Field = Convert(value.getDouble());
    return nullptr;
}

} // namespace dax::detail

#define DAX_ATTR_FIELD(Class, field) (&::dax::detail::storeAttrField<Class, &Class::field>)
#define DAX_ATTR_FIELD_AS(Class, field, convert) \
    (&::dax::detail::storeConvertedAttrField<Class, &Class::field, &Class::convert>)
