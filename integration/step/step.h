// The rules of the build step that refreshes a build's copy of a working
// copy's stamp, apart from its main line so that the tests can call them.
#ifndef WCSTAMP_STEP_STEP_H
#define WCSTAMP_STEP_STEP_H

#include <cstddef>
#include <string>
#include <vector>

#include "system.h"

// The most a stamp can hold.  The tool writes two short lines around a
// revision of at most one line of the client's output; 64 KiB leaves room
// for any revision text while bounding what a stray file in the working
// copy can make the step read.
const size_t stampLimit = 65536;

// Whether directory (a real path) is in a working copy: the nearest .svn in
// it or above it decides, as it does for the client, and counts only when it
// is a directory, not a link, of the directory's owner.  Another user can
// make a .svn above a tree of this user's (in /tmp, say): that is not a
// working copy of this tree.
struct WorkingCopyTest {
	bool found;
	nativeString ignored;  // a .svn that was met and does not count
	std::string why;       // what it is instead
};
WorkingCopyTest findWorkingCopy(const nativeString& directory);

// Whether text is UTF-8: shortest forms, no surrogates, nothing past
// U+10FFFF.
bool isUtf8(const std::string& text);
// Whether a stamp's literal is a revision number: digits only.
bool isRevisionNumber(const std::string& literal);
// Sets literal to the revision literal of content, as the file holds it,
// when content has a stamp's two lines (with either line end).
bool stampRevision(const std::string& content, std::string& literal);

// The arguments that a settings file holds, one to a line in hexadecimal, so
// that any byte reaches the step whatever the build tool's command lines
// can carry.  False when text is not such a file.
bool decodeSettings(const std::string& text, std::vector<std::string>& arguments);

// How reading the stamp went: read, not a stamp (not a regular file, empty,
// or too large), or changed while it was read by another writer.
enum class StampRead { Read, NotAStamp, Changed };
StampRead readStamp(const File& stamp, std::string& content);

// Replaces copy with content unless it holds that already, so that its time
// stamp moves only when the revision does; returns what went wrong, or an
// empty text.  Nothing is written through a link, and a copy that cannot be
// written whole stays as it was.
std::string refreshCopy(const nativeString& copy, const std::string& content);

#endif
