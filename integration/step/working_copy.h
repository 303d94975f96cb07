// Where a directory's working copy is: the .svn that the client would take,
// and those it passes over on the way.
#ifndef WCSTAMP_STEP_WORKING_COPY_H
#define WCSTAMP_STEP_WORKING_COPY_H

#include <string>
#include <vector>

#include "system.h"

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

#endif
