#include "revision_probe.h"

#include <cstring>

#include "client_environment.h"
#include "platform.h"

const char* const queryCommand = "svn info";

FILE* startQuery()
{
	if (!prepareClientEnvironment())
		return NULL;
	return startClientCommand(queryCommand);
}

FILE* startClientCommand(const char* command)
{
	return openCommand(command, "r");
}

bool scanForRevision(FILE* query, char line[lineBufferSize])
{
	// The client starts its "Revision:" line with the marker; the later
	// chunks of a longer line hold only the rest of it, such as a path the
	// repository named, and are passed over.
	bool startsLine = true;
	memset(line, 0, lineBufferSize);
	while (fgets(line, lineBufferSize, query) != NULL) {
		if (startsLine && strstr(line, "Revision: ") != NULL)
			return true;
		// fgets stops at the first line feed, and the buffer was empty: one
		// anywhere in it, past a zero byte too, ended this chunk.
		startsLine = memchr(line, '\n', lineBufferSize - 1) != NULL;
		memset(line, 0, lineBufferSize);
	}
	return false;
}

std::string trimmed(const std::string& text)
{
	static const std::string trimString(" \r\n\t\v");

	std::string kept(text);
	kept.erase(0, kept.find_first_not_of(trimString));
	kept.erase(kept.find_last_not_of(trimString) + 1);
	return kept;
}

std::string extractRevision(char line[lineBufferSize])
{
	strtok(line, ":");
	const char* field = strtok(NULL, ":");
	if (field == NULL)  // not after a successful scan: the marker holds ": "
		return std::string();

	return trimmed(field);
}
