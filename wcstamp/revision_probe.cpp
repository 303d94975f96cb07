#include "revision_probe.h"

#include <cstring>

#include "platform.h"

FILE* startQuery()
{
	// The marker is English.  Keep the client's messages untranslated without
	// touching its character set: LC_ALL=C would make it refuse working copies
	// whose path is not ASCII, and a set LC_ALL would override LC_MESSAGES.
	// An empty LC_ALL overrides nothing and stays as it is.
	const char* all = getenv("LC_ALL");
	if (all != NULL && *all != '\0') {
		const std::string ctype(all);
		setEnvironment("LC_CTYPE", ctype.c_str());
		unsetEnvironment("LC_ALL");
	}
	setEnvironment("LC_MESSAGES", "C");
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
