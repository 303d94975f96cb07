/*
 * Walks from a directory up through its parents and judges the .svn met at each level. One that is
 * no directory or lacks a database is noted and the walk goes on; a link, an irregular wc.db or a
 * foreign owner ends it with ignored set.
 */
#include "working_copy.h"

WorkingCopyTest findWorkingCopy(const nativeString& directory)
{
	WorkingCopyTest test{false, nativeString(), {nativeString(), ""}, {}};
	for (nativeString at = directory;; at = parentOf(at)) {
		const nativeString administrative = joined(at, NATIVE(".svn"));
		const Entry entry = entryOf(administrative);
		// The client follows a link, and would read what it leads to.
		if (entry.exists && entry.isLink) {
			test.ignored = {administrative, "a link"};
			return test;
		}
		if (entry.exists) {
			const Entry database = entryOf(joined(administrative, NATIVE("wc.db")));
			if (!entry.isDirectory) {
				test.passedOver.push_back({administrative, "no directory"});
			} else if (!database.exists) {
				test.passedOver.push_back({administrative, "without a working copy's database (wc.db)"});
			} else if (!database.isRegular) {
				test.ignored = {administrative, "a directory whose wc.db is no regular file"};
				return test;
			} else if (entry.owner != entryOf(at).owner && !isSystemOwner(entry.owner)) {
				test.ignored = {administrative, "another user's"};
				return test;
			} else {
				test.found = true;
				test.decided = administrative;
				return test;
			}
		}
		// The root is its own parent: the walk ends there with found false and ignored empty.
		if (parentOf(at) == at)
			return test;
	}
}
