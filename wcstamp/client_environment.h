// The environment the Subversion client is started with: untranslated
// messages, a character set in which any path converts, and search paths
// (for the client, its libraries and, on Windows, the command interpreter)
// that cannot lead into the working copy.
#ifndef WCSTAMP_CLIENT_ENVIRONMENT_H
#define WCSTAMP_CLIENT_ENVIRONMENT_H

// Changes this process's environment, which the client inherits; the tool's
// own locale is left as it was.  False when the environment cannot be
// changed: the client must not run then, as it could be found in the
// working copy.
bool prepareClientEnvironment();

#endif
