// Windows programs run under Wine, in the prefix the Windows tests share;
// the build defines WINE_PREFIX_SCRIPT and WINE_PREFIX.
#ifndef WCSTAMP_TESTS_WINE_H
#define WCSTAMP_TESTS_WINE_H

#include <string>

#include "sandbox.h"

// Wine's command interpreter, named whole so that Wine starts it itself, as
// a build tool's CreateProcess does: named "cmd", it is started by
// start.exe through ShellExecuteEx, one more process to start (and, where a
// start fails, "ShellExecuteEx failed" in place of the program's output).
const char* const commandInterpreter = "C:\\windows\\system32\\cmd.exe";

// The command that runs program (quoted) with arguments (already quoted).
inline std::string underWine(const std::string& program, const std::string& arguments = "")
{
	return quote(WINE_PREFIX_SCRIPT) + " run " + quote(WINE_PREFIX) + " " + quote(program) + " " + arguments;
}

#endif
