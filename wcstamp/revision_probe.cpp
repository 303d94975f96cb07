#include "revision_probe.h"

#include <cstring>

#include "platform.h"

// Whether the system knows locale; the tool's own locale is put back.
static bool systemHasLocale(const nativeChar* locale)
{
	const nativeString own(setLocale(LC_CTYPE, NULL));
	const bool known = setLocale(LC_CTYPE, locale) != NULL;
	setLocale(LC_CTYPE, own.c_str());
	return known;
}

// The client cannot convert a non-ASCII path with the character set that
// its environment names (LC_ALL has been moved to LC_CTYPE by then): none,
// C or POSIX, or a locale this system does not have, which leaves it in C.
static bool clientCharacterSetIsPlain()
{
	const nativeChar* ctype = getEnvironment(NATIVE("LC_CTYPE"));
	if (ctype == NULL || *ctype == '\0')
		ctype = getEnvironment(NATIVE("LANG"));
	if (ctype == NULL || *ctype == '\0')
		return true;
	const nativeString name(ctype);
	return name == NATIVE("C") || name == NATIVE("POSIX") || !systemHasLocale(name.c_str());
}

nativeString absoluteSearchPath(const nativeString& path)
{
	nativeString kept, entry;
	bool quoted = false;
	for (size_t i = 0; i <= path.size(); ++i) {
		if (i < path.size() && (quoted || path[i] != searchPathSeparator)) {
			if (searchPathQuote != '\0' && path[i] == searchPathQuote)
				quoted = !quoted;
			entry += path[i];
			continue;
		}
		if (isAbsolutePath(entry)) {
			if (!kept.empty())
				kept += searchPathSeparator;
			kept += entry;
		}
		entry.clear();
	}
	return kept;
}

FILE* startQuery()
{
	// The marker is English.  Keep the client's messages untranslated without
	// touching its character set: LC_ALL=C would make it refuse working copies
	// whose path is not ASCII, and a set LC_ALL would override LC_MESSAGES.
	// An empty LC_ALL overrides nothing and stays as it is.
	const nativeChar* all = getEnvironment(NATIVE("LC_ALL"));
	if (all != NULL && *all != '\0') {
		const nativeString ctype(all);
		setEnvironment(NATIVE("LC_CTYPE"), ctype.c_str());
		unsetEnvironment(NATIVE("LC_ALL"));
	}
	setEnvironment(NATIVE("LC_MESSAGES"), NATIVE("C"));
	// A bare environment (cron, a stock container) gives the client no
	// character set: give it UTF-8, the only one in which any path converts.
	if (utf8Locale != NULL && clientCharacterSetIsPlain() && systemHasLocale(utf8Locale))
		setEnvironment(NATIVE("LC_CTYPE"), utf8Locale);

	// The query runs inside the working copy, which may carry an "svn" of its
	// own: only the client found through PATH's absolute entries may run.
	// Without any, the system's standard path, never none: bash, unlike dash,
	// would then search the current directory.
	const nativeChar* path = getEnvironment(NATIVE("PATH"));
	nativeString absolute = path != NULL ? absoluteSearchPath(path) : nativeString();
	if (absolute.empty())
		absolute = standardSearchPath();
	if (absolute.empty())
		unsetEnvironment(NATIVE("PATH"));
	else if (path == NULL || absolute != path)
		setEnvironment(NATIVE("PATH"), absolute.c_str());
	keepCommandSearchOutOfCurrentDirectory();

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
