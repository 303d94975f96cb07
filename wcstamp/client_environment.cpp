#include "client_environment.h"

#include <cstring>

#include "platform.h"

// How each system's command interpreter reads the environment it is given.
#ifdef _WIN32
const nativeChar searchPathSeparator = L';';
// cmd takes a PATH entry in double quotes whole, separators and all.
const nativeChar searchPathQuote = L'"';
// A drive and its root ("C:\", "C:/") or a network share ("\\server\share");
// "C:bin" and "\bin" depend on the current drive's directory.
static bool isAbsolutePath(const nativeString& path)
{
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
// Without PATH, cmd finds only its own commands: nothing to put in its place.
static nativeString standardSearchPath() { return nativeString(); }
#else
const nativeChar searchPathSeparator = ':';
const nativeChar searchPathQuote = '\0';  // POSIX shells take entries as they stand
static bool isAbsolutePath(const nativeString& path) { return !path.empty() && path[0] == '/'; }
// The shell looks in the current directory only through PATH's empty and
// relative entries.
const nativeChar* const currentDirectorySearchSwitch = NULL;
// The client takes its character set from LC_CTYPE: this locale gives it UTF-8.
const nativeChar* const utf8Locale = "C.UTF-8";
// The system's standard utility path, where every POSIX system keeps its
// installed commands, or these when it is configured with none.
static nativeString standardSearchPath()
{
	const nativeString configured = configuredSearchPath();
	return !configured.empty() ? configured : nativeString("/bin:/usr/bin");
}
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

// Whether a search list's entry names an absolute directory.  A PATH entry
// may be quoted whole; one with any other quote is not kept, whatever cmd
// would make of it.
static bool isAbsoluteEntry(const nativeString& entry, nativeChar quote)
{
	nativeString path = entry;
	if (quote != '\0' && path.size() >= 2 && path.front() == quote && path.back() == quote)
		path = path.substr(1, path.size() - 2);
	if (quote != '\0' && path.find(quote) != nativeString::npos)
		return false;
	return isAbsolutePath(path);
}

// Hands each entry of a search list whose entries are separated by any of
// separators (and may be quoted whole with quote, unless that is '\0') to
// each, as it is written.  No list is built: the tool splits PATH and the
// loader's lists on every run.
template <typename Each>
static void forEachEntry(const nativeString& list, const nativeString& separators, nativeChar quote, Each each)
{
	bool quoted = false;
	for (size_t i = 0, start = 0; i <= list.size(); ++i) {
		if (i < list.size()) {
			const nativeChar c = list[i];
			if (quote != '\0' && c == quote)
				quoted = !quoted;
			bool separator = false;
			for (const nativeChar s : separators)
				separator = separator || c == s;
			if (quoted || !separator)
				continue;
		}
		each(list.substr(start, i - start));
		start = i + 1;
	}
}

std::vector<nativeString> searchPathEntries(const nativeString& list)
{
	std::vector<nativeString> entries;
	forEachEntry(list, nativeString(1, searchPathSeparator), searchPathQuote,
	             [&](const nativeString& entry) { entries.push_back(entry); });
	return entries;
}

nativeString unquotedEntry(const nativeString& entry)
{
	if (searchPathQuote != '\0' && entry.size() >= 2 && entry.front() == searchPathQuote && entry.back() == searchPathQuote)
		return entry.substr(1, entry.size() - 2);
	return entry;
}

// The absolute entries of such a list, in their order, joined by the first
// separator; empty when there are none.
static nativeString absoluteEntries(const nativeString& list, const nativeString& separators, nativeChar quote)
{
	nativeString kept;
	forEachEntry(list, separators, quote, [&](const nativeString& entry) {
		if (isAbsoluteEntry(entry, quote)) {
			if (!kept.empty())
				kept += separators[0];
			kept += entry;
		}
	});
	return kept;
}

#ifdef _WIN32
// The client's configuration is found through the system, not HOME.
static bool userConfigurationOnly() { return true; }
#else
// The client's configuration is the user's (~/.subversion), which it would
// make where HOME says: an empty or relative HOME is the working copy's,
// where the client runs.  Without one, it takes the user's home from the
// system's user database.
static bool userConfigurationOnly()
{
	const nativeChar* home = getEnvironment("HOME");
	return home == NULL || isAbsolutePath(home) || unsetEnvironment("HOME") == 0;
}
#endif

#ifdef _WIN32
// Only the system's own programs may start the client.  _popen starts the
// interpreter that COMSPEC names, and it looks for one named without its
// directory (or started as "cmd" when COMSPEC is unset) in the current
// directory first: the working copy.
static bool systemProgramsOnly()
{
	if (isAbsolutePath(environmentValue(L"COMSPEC")))
		return true;
	const nativeString root = environmentValue(L"SystemRoot");
	return isAbsolutePath(root) && setEnvironment(L"COMSPEC", (root + L"\\System32\\cmd.exe").c_str()) == 0;
}
#else
// Gives the variable name only the absolute entries of its search list, or
// removes it when none is left; false when the environment cannot be
// changed.
static bool keepAbsoluteEntries(const nativeChar* name, const nativeString& separators)
{
	const nativeChar* value = getEnvironment(name);
	if (value == NULL)
		return true;
	const nativeString absolute = absoluteEntries(value, separators, '\0');
	if (absolute.empty())
		return unsetEnvironment(name) == 0;
	return absolute == value || setEnvironment(name, absolute.c_str()) == 0;
}

// Only the system's own programs may start the client: the search lists of
// the dynamic loader and the C library take an empty or relative entry from
// the current directory, the working copy, so a library there would run in
// the client, a locale or converter there be read by it.  LOCPATH is read
// by the tool's own setlocale calls as well.  The loader takes ';' between
// LD_LIBRARY_PATH's entries too, and blanks between LD_PRELOAD's; LD_AUDIT's
// libraries are loaded as LD_PRELOAD's are.
static bool systemProgramsOnly()
{
	return keepAbsoluteEntries("LD_LIBRARY_PATH", ":;") && keepAbsoluteEntries("LD_PRELOAD", ": ") &&
	       keepAbsoluteEntries("LD_AUDIT", ": ") && keepAbsoluteEntries("GCONV_PATH", ":") &&
	       keepAbsoluteEntries("LOCPATH", ":");
}
#endif

bool prepareClientEnvironment()
{
	// Before the locale is looked at below, which reads LOCPATH.
	if (!systemProgramsOnly() || !userConfigurationOnly())
		return false;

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
	// which any path converts.  When that is the user's already, there is
	// nothing to find out: working or not, it stays (and the probe would be
	// a fifth of the tool's work).
	if (utf8Locale != NULL && characterSet != utf8Locale && !convertsAnyPath(characterSet) &&
	    convertsAnyPath(utf8Locale) && setEnvironment(NATIVE("LC_CTYPE"), utf8Locale) != 0)
		return false;

	// The query runs inside the working copy, which may carry an "svn" of its
	// own: only the client found through PATH's absolute entries may run.
	// Without any, the system's standard path, never none: bash, unlike dash,
	// would then search the current directory.
	const nativeChar* path = getEnvironment(NATIVE("PATH"));
	nativeString absolute = path != NULL ? absoluteEntries(path, nativeString(1, searchPathSeparator), searchPathQuote)
	                                     : nativeString();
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

// Those that prepareClientEnvironment changes or reads, then those read as
// they stand: by the client (its configuration, its translations, APR's
// character sets), by the loader, and by the command interpreter (the
// extensions cmd tries; what sh and bash run first, and bash's exported
// functions, which a name that ends in "_" stands for, as it does for the
// locale's categories).
static const char* const clientVariables[] = {
	"LD_LIBRARY_PATH", "LD_PRELOAD", "LD_AUDIT", "GCONV_PATH", "LOCPATH", "COMSPEC", "SystemRoot", "LC_ALL",
	"LC_CTYPE", "LC_MESSAGES", "LANG", "PATH", "NoDefaultCurrentDirectoryInExePath",
	"HOME", "APPDATA", "LANGUAGE", "LC_", "APR_ICONV_PATH",
	"DYLD_LIBRARY_PATH", "DYLD_FALLBACK_LIBRARY_PATH", "DYLD_INSERT_LIBRARIES",
	"PATHEXT", "ENV", "BASH_ENV", "BASH_FUNC_",
};

bool isSearchPath(const std::string& name)
{
	return name.size() == 4 && (name[0] | 0x20) == 'p' && (name[1] | 0x20) == 'a' && (name[2] | 0x20) == 't' &&
	       (name[3] | 0x20) == 'h';
}

bool isClientVariable(const std::string& name)
{
	// Without regard to case, and without making a string: the step asks
	// this of every variable of its environment.
	const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
	for (const char* known : clientVariables) {
		const size_t length = strlen(known);
		const bool prefix = known[length - 1] == '_';
		if (prefix ? name.size() < length : name.size() != length)
			continue;
		size_t at = 0;
		while (at < length && upper(name[at]) == upper(known[at]))
			++at;
		if (at == length)
			return true;
	}
	return false;
}
