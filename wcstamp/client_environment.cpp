#include "client_environment.h"

#include "platform.h"

// How each system's command interpreter reads the environment it is given.
#ifdef _WIN32
const nativeChar searchPathSeparator = L';';
// cmd takes a PATH entry in double quotes whole, separators and all.
const nativeChar searchPathQuote = L'"';
// A drive and its root ("C:\", "C:/") or a network share ("\\server\share");
// "C:bin" and "\bin" depend on the current drive's directory.  An entry may
// be quoted whole; one with any other quote is not kept, whatever cmd would
// make of it.
static bool isAbsolutePath(const nativeString& entry)
{
	nativeString path = entry;
	if (path.size() >= 2 && path.front() == searchPathQuote && path.back() == searchPathQuote)
		path = path.substr(1, path.size() - 2);
	if (path.find(searchPathQuote) != nativeString::npos)
		return false;
	const auto slash = [](nativeChar c) { return c == L'\\' || c == L'/'; };
	const bool drive = path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
	                   path[1] == L':' && slash(path[2]);
	return drive || (path.size() >= 2 && slash(path[0]) && slash(path[1]));
}
// cmd looks for a command in the current directory before PATH unless this
// is set (to any value).
const nativeChar* const currentDirectorySearchSwitch = L"NoDefaultCurrentDirectoryInExePath";
// The client takes its character set from the system, not the environment.
const nativeChar* const utf8Locale = NULL;
#else
const nativeChar searchPathSeparator = ':';
const nativeChar searchPathQuote = '\0';  // POSIX shells take entries as they stand
static bool isAbsolutePath(const nativeString& entry) { return !entry.empty() && entry[0] == '/'; }
// The shell looks in the current directory only through PATH's empty and
// relative entries.
const nativeChar* const currentDirectorySearchSwitch = NULL;
// The client takes its character set from LC_CTYPE: this locale gives it UTF-8.
const nativeChar* const utf8Locale = "C.UTF-8";
#endif

// A variable's value; empty when it is unset.
static nativeString environmentValue(const nativeChar* name)
{
	const nativeChar* value = getEnvironment(name);
	return value != NULL ? nativeString(value) : nativeString();
}

// Whether a client whose character set comes from locale can convert a
// non-ASCII path: not when locale is empty, C or POSIX, or one this system
// does not have, which leaves the client in C.  The tool's own locale is put
// back.
static bool convertsAnyPath(const nativeString& locale)
{
	if (locale.empty() || locale == NATIVE("C") || locale == NATIVE("POSIX"))
		return false;
	const nativeString own(setLocale(LC_CTYPE, NULL));
	const bool known = setLocale(LC_CTYPE, locale.c_str()) != NULL;
	setLocale(LC_CTYPE, own.c_str());
	return known;
}

// The absolute entries of a PATH value, in their order; empty when there are
// none.
static nativeString absoluteSearchPath(const nativeString& path)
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

bool prepareClientEnvironment()
{
	// The marker is English.  Keep the client's messages untranslated without
	// touching its character set: LC_ALL=C would make it refuse working copies
	// whose path is not ASCII, and a set LC_ALL would override LC_MESSAGES.
	// An empty LC_ALL overrides nothing and stays as it is.
	const nativeString all = environmentValue(NATIVE("LC_ALL"));
	const nativeString ctype = environmentValue(NATIVE("LC_CTYPE"));
	const nativeString characterSet = !all.empty() ? all : !ctype.empty() ? ctype : environmentValue(NATIVE("LANG"));
	if (!all.empty() && (setEnvironment(NATIVE("LC_CTYPE"), all.c_str()) != 0 ||
	                     unsetEnvironment(NATIVE("LC_ALL")) != 0))
		return false;
	if (setEnvironment(NATIVE("LC_MESSAGES"), NATIVE("C")) != 0)
		return false;
	// A bare environment (cron, a stock container) or a locale this system
	// lacks gives the client no character set: give it UTF-8, the only one in
	// which any path converts.
	if (utf8Locale != NULL && !convertsAnyPath(characterSet) && convertsAnyPath(utf8Locale) &&
	    setEnvironment(NATIVE("LC_CTYPE"), utf8Locale) != 0)
		return false;

	// The query runs inside the working copy, which may carry an "svn" of its
	// own: only the client found through PATH's absolute entries may run.
	// Without any, the system's standard path, never none: bash, unlike dash,
	// would then search the current directory.
	const nativeChar* path = getEnvironment(NATIVE("PATH"));
	nativeString absolute = path != NULL ? absoluteSearchPath(path) : nativeString();
	if (absolute.empty())
		absolute = standardSearchPath();
	int changed = 0;
	if (absolute.empty())
		changed = unsetEnvironment(NATIVE("PATH"));
	else if (path == NULL || absolute != path)
		changed = setEnvironment(NATIVE("PATH"), absolute.c_str());
	if (changed != 0)
		return false;
	return currentDirectorySearchSwitch == NULL || setEnvironment(currentDirectorySearchSwitch, NATIVE("1")) == 0;
}
