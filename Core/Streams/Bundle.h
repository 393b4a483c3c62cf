#pragma once
// Where the plug-in bundle lies. Filled by locateBundle at start-up; read by
// the application-data stores, which look for settings folders beside it.
#include "Core/Text/String.h"

namespace dax {

// The bundle's path ("/x/VST3/Varnelle.vst3"), no trailing "/"; empty until
// located or when our code lies in no bundle.
extern CString bundlePath;
// The folder that holds the bundle, with a trailing "/" ("/x/VST3/"); empty
// when the bundle is unknown.
extern CString bundleFolder;

// Sets bundlePath to the bundle that holds this library (the folder above
// its "Contents" folder) and, when bundleFolder is still empty, bundleFolder
// to the folder that holds it.
void locateBundle();

// The second half of locateBundle: bundlePath = path and, when bundleFolder
// is still empty, bundleFolder = path up to its last "/" (kept); a path
// without "/" leaves bundleFolder empty.
void setBundlePath(const CString& path);

} // namespace dax
