// The files the step writes, the build's copy and its record: each made
// whole under a name of the step's own beside it and moved into place, so
// that builds at once each replace it whole, and nothing is written through
// a link.
#ifndef WCSTAMP_STEP_OWN_FILES_H
#define WCSTAMP_STEP_OWN_FILES_H

#include <cstddef>
#include <functional>
#include <string>

#include "system.h"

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

// Writes content whole to a file of this step's own beside path and moves it
// over path (a link there replaced, never followed); returns what went
// wrong, with nothing left behind, or an empty text.
std::string putWhole(const nativeString& path, const std::string& content);

// Replaces copy with content unless it holds that already, so that its time
// stamp moves only when the revision does; returns what went wrong, or an
// empty text.  The new bytes go to a file of this step's own beside it, so
// that builds at once each replace it whole.  Nothing is written through a
// link, and a copy that cannot be written whole stays as it was.
std::string refreshCopy(const nativeString& copy, const std::string& content);

#endif
