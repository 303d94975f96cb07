// Windows programs run under Wine, in the prefix the Windows tests share;
// the build defines WINE_PREFIX_SCRIPT and WINE_PREFIX.
#ifndef WCSTAMP_TESTS_WINE_H
#define WCSTAMP_TESTS_WINE_H

#include <string>

#include "sandbox.h"

// The command that runs program (quoted) with arguments (already quoted).
inline std::string underWine(const std::string& program, const std::string& arguments = "")
{
	return quote(WINE_PREFIX_SCRIPT) + " run " + quote(WINE_PREFIX) + " " + quote(program) + " " + arguments;
}

#endif
