// The rules of the build step that refreshes a build's copy of a working
// copy's stamp, apart from its main line so that the tests can call them.
#ifndef WCSTAMP_STEP_STEP_H
#define WCSTAMP_STEP_STEP_H

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "system.h"

// What a build asks for: the working copy, the build's copy of its stamp,
// what a tree that gives no revision number gets (CLEAN is REQUIRED, and
// the tree must be at that one revision with no local change), and whether
// the stamp may be kept while the working copy's database is unchanged.
struct Settings {
	nativeString directory, copy;
	enum Mode { Plain, Fallback, Required, Clean } mode;
	std::string fallback;  // UTF-8
	bool keep;
};

// How messages name the mode, REQUIRED, CLEAN or FALLBACK (and its text).
std::string settingOf(const Settings& settings);

// Whether directory (a real path) is in a working copy, as the client finds
// one: the nearest .svn in it or above it that holds the working copy's
// database (wc.db, a regular file) decides, and counts only when it is a
// directory, not a link, owned by the owner of the directory that holds it
// or by the system.  Another user can make a .svn above a tree of this
// user's (in /tmp, say): that is not a working copy of this tree.  A .svn
// without a database is passed over, as the client passes it.
struct WorkingCopyTest {
	struct Met {
		nativeString path;
		std::string why;  // what it is instead of a working copy's
	};
	bool found;
	nativeString decided;        // the .svn that holds the working copy, when found
	Met ignored;                 // the .svn that decides nothing, where the search ended
	std::vector<Met> passedOver; // those without a database, nearest first
};
WorkingCopyTest findWorkingCopy(const nativeString& directory);

// Whether text is UTF-8: shortest forms, no surrogates, nothing past
// U+10FFFF.
bool isUtf8(const std::string& text);
// Whether a revision text is a revision number: digits only.
bool isRevisionNumber(const std::string& revision);

// The arguments that a settings file holds, one to a line in hexadecimal, so
// that any byte reaches the step whatever the build tool's command lines
// can carry.  False when text is not such a file.
bool decodeSettings(const std::string& text, std::vector<std::string>& arguments);
// The arguments that a file of text lines holds, one to a line, as MSBuild's
// WriteLinesToFile writes them (UTF-8, with or without a byte order mark,
// LF or CR LF line ends): MSBuild has no way to write hexadecimal.  False
// when text is not UTF-8 or holds a NUL.
bool decodeArgumentLines(const std::string& text, std::vector<std::string>& arguments);

// What the client answered: whether its output held a revision line, and
// the revision text cut out of it.
struct Answer {
	bool found;
	std::string revision;
};
Answer readAnswer(FILE* query);

// The copy's content that settings give for what the client answered about
// the working copy named, and said on its standard error; or why the build
// fails, and the copy is left as it is.
struct Verdict {
	std::string failure, content;
};
Verdict verdictOf(const Settings& settings, const std::string& named, const Answer& answer, const std::string& said);

// The first line that stream gives, its line end kept, or its first limit
// bytes when the line is longer; the rest stays unread.
std::string readLine(FILE* stream, size_t limit);

// What svnversion answered about a tree, as it prints it: a revision, or
// the lowest and highest of a tree at mixed revisions ("13:14"), then M for
// local modifications, S for switched subtrees, P for a sparse checkout, in
// that order.  form is false for any other answer ("Unversioned directory",
// "Uncommitted local addition, copy or move", nothing at all).  Blanks and
// line ends around the answer are not its.
struct TreeVersion {
	bool form;
	std::string low, high;  // high is empty at one revision
	bool modified, switched, sparse;
};
TreeVersion readTreeVersion(const std::string& answer);

// Why a CLEAN build of the working copy named fails, "svn info" having given
// it revision and svnversion having answered answer (and said on its
// standard error said): one line for each thing wrong, mixed revisions
// first, then local modifications, then switched subtrees, joined so that
// each reads as one of the step's messages.  Empty when the tree is at
// revision alone, unmodified and unswitched; a sparse checkout is that too.
std::string uncleanTree(const std::string& named, const std::string& revision, const std::string& answer,
                        const std::string& said);

// A name beside base for a file of this step's own: no other step running
// at once makes it (process is the step's number), and attempt moves on
// from one a killed step left.
nativeString temporaryName(const nativeString& base, unsigned long process, unsigned attempt);
// Makes a file of this step's own under such a name with make, which is
// given a name that must not exist and sets taken when something has it;
// names a killed step left are passed over.  Sets name to the one made;
// false, with why set, when none can be made.
bool makeOwnFile(const nativeString& base,
                 const std::function<bool(const nativeString& name, bool& taken, std::string& why)>& make,
                 nativeString& name, std::string& why);

// Up to limit bytes of the regular file at path, whole, read without
// following a link; false when there is no such file or it is larger.
bool readWhole(const nativeString& path, size_t limit, std::string& content);
// Writes content whole to a new file of this step's own beside path
// (makeOwnFile), named in fresh, for the caller to move over path; returns
// what went wrong, with nothing left behind, or an empty text.
std::string writeOwnFile(const nativeString& path, const std::string& content, nativeString& fresh);

// Replaces copy with content unless it holds that already, so that its time
// stamp moves only when the revision does; returns what went wrong, or an
// empty text.  The new bytes go to a file of this step's own beside it, so
// that builds at once each replace it whole.  Nothing is written through a
// link, and a copy that cannot be written whole stays as it was.
std::string refreshCopy(const nativeString& copy, const std::string& content);

#endif
