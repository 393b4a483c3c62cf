#pragma once
// Where a test finds its data and the build's outputs. CTest sets
// DAX_TEST_DATA and DAX_BUILD_DIR; a test program run by hand, from any
// working folder, falls back to the folders its build was configured with.
#include <cstdlib>
#include <string>

namespace daxtest {

// The shared test data folder (tests/data).
inline std::string testDataDir()
{
    if (const char* dir = std::getenv("DAX_TEST_DATA"))
        return dir;
    return DAX_TEST_DATA_DEFAULT;
}

// The build folder (compiled definitions, tools, the bundle).
inline std::string buildDir()
{
    if (const char* dir = std::getenv("DAX_BUILD_DIR"))
        return dir;
    return DAX_BUILD_DIR_DEFAULT;
}

// The source folder of the tests (tests/).
inline std::string testSourceDir() { return DAX_TEST_SOURCE_DIR; }

} // namespace daxtest
