#pragma once
// Where settings live on this system, and which bundle holds our code.
#include <string>

namespace dax::platform {

// The user's preferences folder with a trailing "/": $XDG_CONFIG_HOME when it
// is an absolute path, else $HOME/.config (the home folder of the user's
// account when HOME is not set). Empty when no home folder is known.
std::string userPreferencesFolder();

// The machine-wide preferences folder, "/etc/xdg/".
std::string localPreferencesFolder();

// The file of the shared object or program that holds `symbol`, as an
// absolute path where it can be resolved; empty when the address belongs to
// no loaded module.
std::string modulePathOf(const void* symbol);

// The bundle that holds a module: the folder that holds the nearest
// "Contents" folder above the module file (for
// "/x/Varnelle.vst3/Contents/x86_64-linux/Varnelle.so" that is
// "/x/Varnelle.vst3"), without a trailing "/". Empty when the module does not
// lie inside a "Contents" folder.
std::string bundlePathOfModule(const std::string& modulePath);

// The bundle that holds this library's code (see bundlePathOfModule).
std::string thisBundlePath();

} // namespace dax::platform
