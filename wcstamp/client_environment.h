// The environment the Subversion client is started with: untranslated
// messages, a character set in which any path converts, and search paths
// (for the client, its libraries and, on Windows, the command interpreter)
// that cannot lead into the working copy.
#ifndef WCSTAMP_CLIENT_ENVIRONMENT_H
#define WCSTAMP_CLIENT_ENVIRONMENT_H

#include <string>
#include <vector>

#include "platform.h"

// Changes this process's environment, which the client inherits; the tool's
// own locale is left as it was.  False when the environment cannot be
// changed: the client must not run then, as it could be found in the
// working copy.
bool prepareClientEnvironment();

// Whether the variable name (in any case, as Windows takes names) is one of
// the client's environment: one that prepareClientEnvironment changes or
// reads, or that the client, its loader or the command interpreter reads
// as it stands (HOME, the client's configuration; BASH_ENV, what the
// interpreter runs first).  A record of the client's answer keeps these.
bool isClientVariable(const std::string& name);

// Whether name (in any case) is the command interpreter's search path, PATH.
bool isSearchPath(const std::string& name);

// The entries of a search list (PATH) as the command interpreter splits it:
// at each separator, one in double quotes taken whole on Windows, quotes
// and empty entries kept as written.
std::vector<nativeString> searchPathEntries(const nativeString& list);
// An entry of such a list as the interpreter reads it: without the quotes
// it may be written in whole.
nativeString unquotedEntry(const nativeString& entry);

#endif
