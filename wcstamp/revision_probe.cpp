#include "revision_probe.h"

#include <cstring>

#include "client_environment.h"
#include "platform.h"

FILE* startQuery()
{
	if (!prepareClientEnvironment())
		return NULL;
	return openCommand("svn info", "r");
}

bool scanForRevision(FILE* query, char line[lineBufferSize])
{
	while (fgets(line, lineBufferSize, query) != NULL) {
		if (strstr(line, "Revision: ") != NULL)
			return true;
		memset(line, 0, lineBufferSize);
	}
	return false;
}

std::string extractRevision(char line[lineBufferSize])
{
	static const std::string trimString(" \r\n\t\v");

	strtok(line, ":");
	const char* field = strtok(NULL, ":");
	if (field == NULL)  // not after a successful scan: the marker holds ": "
		return std::string();

	std::string revision(field);
	revision.erase(0, revision.find_first_not_of(trimString));
	revision.erase(revision.find_last_not_of(trimString) + 1);
	return revision;
}
