// What the tests that take wcstamp as its users do have in common: CMake,
// and wcstamp's build tree installed into a prefix of their own.  The build
// defines CMAKE_COMMAND and WCSTAMP_BUILD_DIR for them.
#ifndef WCSTAMP_TESTS_ADOPTION_H
#define WCSTAMP_TESTS_ADOPTION_H

#include <string>

#include "sandbox.h"

inline std::string cmake(const std::string& arguments)
{
	return quote(CMAKE_COMMAND) + " " + arguments;
}

// cmake --install of wcstamp's build tree into prefix.
inline Outcome installWcstamp(const std::string& prefix)
{
	return run(cmake("--install " + quote(WCSTAMP_BUILD_DIR) + " --prefix " + quote(prefix)));
}

#endif
