// Asks the Subversion client for the revision of the working copy in the
// current directory and picks it out of the client's output.
#ifndef WCSTAMP_REVISION_PROBE_H
#define WCSTAMP_REVISION_PROBE_H

#include <cstdio>
#include <string>

// A chunk is at most lineBufferSize - 1 characters plus the terminating zero.
const int lineBufferSize = 256;

// The query's command line.
extern const char* const queryCommand;

// Starts the query through the command interpreter, in the environment
// that prepareClientEnvironment gives it, and returns its standard output,
// or NULL when the command cannot be started in it.
FILE* startQuery();
// Starts command, the query or another of the client's (svnversion, say),
// in this process's environment as it stands: the build step gives itself
// the client's environment once, before it reads what the record holds.
FILE* startClientCommand(const char* command);

// Reads the query chunk by chunk until one that starts a line holds
// "Revision: ", which is left in line; a chunk that continues a line longer
// than the buffer is passed over.  The rest of the output stays unread.
// False at the end of the output or on a read error.
bool scanForRevision(FILE* query, char line[lineBufferSize]);

// text without the characters of trimString (blanks, tabs, vertical tabs
// and line ends) at either end: the revision's trimming, which the build
// step uses for the client's other answers too.
std::string trimmed(const std::string& text);

// Cuts the revision out of the chunk that scanForRevision found: its second
// field when split at colons (colons at its start skipped, a run of colons
// one separator), trimmed of blanks, tabs, vertical tabs and line ends.
// Consumes line.
std::string extractRevision(char line[lineBufferSize]);

#endif
