// The environments a build runs in, none of which may get a file of the
// step's or stop it: a desktop's or an ssh login's, a cache directory of its
// own, no usable home (a file, missing, read-only in a mount namespace of
// the build's own), no TMPDIR, and what once took a lock's place in the
// temporary directory (another user's directory, one open to all, a link, a
// file).  One table: step_test runs the step in each, step_routes_test
// builds through each route in one of them.
#ifndef WCSTAMP_TESTS_BUILD_ENVIRONMENTS_H
#define WCSTAMP_TESTS_BUILD_ENVIRONMENTS_H

#include <unistd.h>

#include <string>
#include <vector>

#include "sandbox.h"

struct BuildEnvironment {
	std::string label;
	std::string environment;  // env's words; "-u TMPDIR" first where TMPDIR is unset
	std::string plant;        // what is left in the temporary directory "$T" first
	std::string prefix;       // what goes before the command (a mount namespace)
	bool asRoot;              // only root can set it up
};

// The rows, and in scratch the directories they name: tmp (the temporary
// directory, open to all), runtime, read-only, cache, own-home and no-home
// (a desktop's runtime directory, a home made read-only, a cache, a home of
// the build's own, and the one in the real home's place where HOME is
// empty), and file, a file.
inline std::vector<BuildEnvironment> buildEnvironments(const Scratch& scratch)
{
	const std::string tmp = scratch.path("tmp"), cache = scratch.path("cache"), runtime = scratch.path("runtime"),
	                  file = scratch.path("file"), readOnly = scratch.path("read-only"), own = scratch.path("own-home");
	run("mkdir -m 1777 " + quote(tmp) + " && mkdir -m 700 " + quote(runtime) + " " + quote(readOnly) + " " +
	    quote(cache) + " " + quote(own) + " && touch " + quote(file));
	const std::string old = "\"$T/wcstamp-" + std::to_string(geteuid()) + "\"";
	const std::string usual = "HOME=" + quote(own) + " ";
	// HOME on a disk that takes nothing, in a mount namespace of the build's own.
	const std::string readOnlyHome =
		privateMounts() + "sh -c " +
		quote("mount --bind " + quote(readOnly) + " " + quote(readOnly) + " && mount -o remount,bind,ro " +
		      quote(readOnly) + " " + quote(readOnly) + " && exec \"$@\"") + " sh ";
	// No HOME: the client takes the user's home from the system, and so the
	// user's real one, which a mount namespace of the build's own replaces
	// with one of scratch's, so that the test writes nothing there.
	const std::string noHome = scratch.path("no-home");
	run("mkdir -m 777 " + quote(noHome));
	const std::string realHomeHidden =
		privateMounts() + "sh -c " +
		quote("mount --bind " + quote(noHome) + " \"$(getent passwd \"$(id -u)\" | cut -d: -f6)\" && exec \"$@\"") +
		" sh ";
	return {
		{"a desktop's", usual + "XDG_RUNTIME_DIR=" + quote(runtime) + " XDG_CACHE_HOME=", "", "", false},
		{"over ssh", usual + "XDG_CACHE_HOME=", "", "", false},
		{"XDG_CACHE_HOME", usual + "XDG_CACHE_HOME=" + quote(cache), "", "", false},
		{"a relative XDG_CACHE_HOME", usual + "XDG_CACHE_HOME=cache", "", "", false},
		{"HOME a file", "HOME=" + quote(file) + " XDG_CACHE_HOME=", "", "", false},
		{"HOME missing", "HOME=" + quote(scratch.path("nosuch")) + " XDG_CACHE_HOME=", "", "", false},
		{"no HOME", "HOME= XDG_CACHE_HOME=", "", realHomeHidden, false},
		{"HOME read-only", "HOME=" + quote(readOnly) + " XDG_CACHE_HOME=", "", readOnlyHome, false},
		{"no HOME, TMPDIR relative", "HOME= XDG_CACHE_HOME= TMPDIR=tmp", "", realHomeHidden, false},
		{"no HOME, TMPDIR unset", "-u TMPDIR HOME= XDG_CACHE_HOME=", "", realHomeHidden, false},
		{"an old lock directory open to all", "HOME=", "mkdir -m 777 " + old, realHomeHidden, false},
		{"an old lock directory a link", "HOME=", "ln -s " + quote(runtime) + " " + old, realHomeHidden, false},
		{"an old lock directory a file", "HOME=", ": >" + old, realHomeHidden, false},
		{"an old lock directory another user's", "HOME=", "mkdir -m 700 " + old + " && chown 65534 " + old,
		 realHomeHidden, true},
	};
}

// Why row cannot be had here, or empty.
inline std::string refusedHere(const BuildEnvironment& row)
{
	if (!row.prefix.empty() && !privateMountsRefused().empty())
		return privateMountsRefused();
	if (row.asRoot && geteuid() != 0)
		return "only root can give a directory to another user";
	return "";
}

// Empties scratch's temporary directory and leaves there what row plants.
inline Outcome plant(const BuildEnvironment& row, const Scratch& scratch)
{
	const std::string tmp = scratch.path("tmp");
	run("rm -rf " + quote(tmp) + "/* " + quote(tmp) + "/.[!.]*");
	return run("T=" + quote(tmp) + "; " + row.plant);
}

// What goes before a command to run it in row, with searchFirst (a
// directory and a colon, or empty) before PATH; TMPDIR is scratch's tmp
// unless the row says otherwise, and XDG_RUNTIME_DIR unset unless it sets it.
inline std::string inEnvironment(const BuildEnvironment& row, const Scratch& scratch, const std::string& searchFirst)
{
	// "-u TMPDIR" first, where env takes its options.
	const bool unsetTemporary = row.environment.compare(0, 9, "-u TMPDIR") == 0;
	return row.prefix + "env -u XDG_RUNTIME_DIR " +
	       (unsetTemporary ? "-u TMPDIR " : "TMPDIR=" + quote(scratch.path("tmp")) + " ") + "PATH=" +
	       quote(searchFirst) + "\"$PATH\" " + (unsetTemporary ? row.environment.substr(9) : row.environment) + " ";
}

// What the rows' directories hold; what the client keeps in a home of the
// build's own is the client's.
inline std::string environmentListing(const Scratch& scratch)
{
	return run("cd " + quote(scratch.dir) + " && find tmp own-home cache read-only runtime 2>/dev/null | "
	           "grep -v '^own-home/.subversion' | LC_ALL=C sort").out;
}

#endif
