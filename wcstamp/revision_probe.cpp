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

// The character set that the client takes from its environment is C or
// POSIX: no LC_CTYPE or LANG (LC_ALL has been moved by then), or one of
// them says so.  The client then cannot convert a non-ASCII path.
static bool clientCharacterSetIsPlain()
{
	const nativeChar* ctype = getEnvironment(NATIVE("LC_CTYPE"));
	if (ctype == NULL || *ctype == '\0')
		ctype = getEnvironment(NATIVE("LANG"));
	if (ctype == NULL || *ctype == '\0')
		return true;
	const nativeString name(ctype);
	return name == NATIVE("C") || name == NATIVE("POSIX");
}

nativeString absoluteSearchPath(const nativeString& path)
{
	nativeString kept;
	size_t start = 0;
	for (;;) {
		const size_t end = path.find(searchPathSeparator, start);
		const nativeString entry = path.substr(start, end == nativeString::npos ? end : end - start);
		if (isAbsolutePath(entry)) {
			if (!kept.empty())
				kept += searchPathSeparator;
			kept += entry;
		}
		if (end == nativeString::npos)
			return kept;
		start = end + 1;
	}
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
	// Without any, the command interpreter's default search path is used.
	const nativeChar* path = getEnvironment(NATIVE("PATH"));
	if (path != NULL) {
		const nativeString absolute = absoluteSearchPath(path);
		if (absolute.empty())
			unsetEnvironment(NATIVE("PATH"));
		else if (absolute != path)
			setEnvironment(NATIVE("PATH"), absolute.c_str());
	}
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
