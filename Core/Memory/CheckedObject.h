#pragma once
// The common root of the framework's class family (objects, notifiers,
// listeners, references, streams, threads). It carries nothing: it only lets
// code name "any framework object" with one type.

namespace dax {

class CCheckedObject {};

} // namespace dax
