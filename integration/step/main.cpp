// wcstamp-refresh: the build step that CMake, make and Meson builds run on
// every build.  It runs wcstamp on a working copy under a lock on the
// working copy's svninfo.cpp, checks the stamp, and refreshes the build's
// copy of it only when its bytes change, so that a build at the same
// revision compiles and links nothing.
//
// FALLBACK <text>: a tree that is no working copy gets <text> as its
// revision, with no tool run and nothing written into it.  REQUIRED: such a
// tree fails the build.  With either, a working copy whose client gives no
// revision number fails the build.
#include <cstdio>
#include <string>
#include <vector>

#include "stamp_file.h"
#include "step.h"

namespace {

const char usage[] =
	"usage: wcstamp-refresh <wcstamp> <working copy> <copy> [FALLBACK <text> | FALLBACK-FROM <variable> | REQUIRED]\n"
	"       wcstamp-refresh --settings <file> <wcstamp>\n";

int fail(const std::string& message)
{
	fprintf(stderr, "wcstamp: %s\n", message.c_str());
	return 1;
}

// text without the line ends and blanks it ends with.
std::string trimmed(std::string text)
{
	text.erase(text.find_last_not_of(" \t\r\n") + 1);
	return text;
}

struct Settings {
	nativeString tool, directory, copy;
	enum { Plain, Fallback, Required } mode;
	std::string fallback;  // UTF-8
};

// Takes the mode from the arguments after the copy.
bool takeMode(const std::vector<std::string>& rest, Settings& settings)
{
	settings.mode = Settings::Plain;
	if (rest.empty())
		return true;
	if (rest.size() == 1 && rest[0] == "REQUIRED") {
		settings.mode = Settings::Required;
		return true;
	}
	if (rest.size() == 2 && rest[0] == "FALLBACK" && !rest[1].empty()) {
		settings.mode = Settings::Fallback;
		settings.fallback = rest[1];
		return true;
	}
	// From the environment, which carries any text where a build tool's
	// command line would not (make's ends at a line end, Meson's turns
	// backslashes into slashes).
	if (rest.size() == 2 && rest[0] == "FALLBACK-FROM" && !rest[1].empty() &&
	    rest[1].find('=') == std::string::npos) {
		const nativeChar* text = getEnvironment(fromUtf8(rest[1]).c_str());
		if (text == NULL || *text == 0) {
			fprintf(stderr, "wcstamp: FALLBACK-FROM %s: no such variable in the environment, or it is empty\n",
			        rest[1].c_str());
			return false;
		}
		settings.mode = Settings::Fallback;
		settings.fallback = printable(text);
		return true;
	}
	return false;
}

// The settings from the command line, or from the file it names.  Returns
// 0, or the status to end with.
int takeSettings(int argc, nativeChar* argv[], Settings& settings)
{
	std::vector<std::string> rest;
	if (argc == 4 && argv[1] == nativeString(NATIVE("--settings"))) {
		File file;
		std::string why, text;
		// Two hexadecimal digits a byte, for texts of a stamp's size.
		const size_t limit = 4 * stampLimit;
		if (!file.openExisting(argv[2], why) || !file.readFromStart(limit + 1, text))
			return fail("cannot read the settings " + printable(argv[2]) + ": " + (why.empty() ? "not a file" : why));
		if (text.size() > limit)
			return fail("the settings " + printable(argv[2]) + " are larger than " + std::to_string(limit) + " bytes");
		std::vector<std::string> arguments;
		if (!decodeSettings(text, arguments) || arguments.size() < 2)
			return fail("the settings " + printable(argv[2]) + " are not the step's");
		settings.tool = argv[3];
		settings.directory = fromUtf8(arguments[0]);
		settings.copy = fromUtf8(arguments[1]);
		rest.assign(arguments.begin() + 2, arguments.end());
	} else if (argc >= 4) {
		settings.tool = argv[1];
		settings.directory = argv[2];
		settings.copy = argv[3];
		for (int at = 4; at < argc; ++at)
			rest.push_back(printable(argv[at]));
	} else {
		fputs(usage, stderr);
		return 2;
	}
	if (!takeMode(rest, settings)) {
		fputs(usage, stderr);
		return 2;
	}
	return 0;
}

// How messages name the mode.
std::string settingOf(const Settings& settings)
{
	return settings.mode == Settings::Required ? "REQUIRED" : "FALLBACK \"" + settings.fallback + "\"";
}

std::string changed(const nativeString& stamp)
{
	return printable(stamp) + " changed while it was read; build again";
}

// Refreshes copy with content; the status to end with.
int refreshed(const nativeString& copy, const std::string& content)
{
	const std::string failure = refreshCopy(copy, content);
	return failure.empty() ? 0 : fail(failure);
}

std::string notAStamp(const nativeString& stamp)
{
	return printable(stamp) + " is not a stamp: not a regular file, or empty, or larger than " +
	       std::to_string(stampLimit) + " bytes; remove it and build again";
}

// How long a build waits for the lock: far longer than any build's step
// holds it, but not for ever, since anyone who can read the stamp can lock
// it too.
const int lockWaitSeconds = 300;

// Locks stamp, open in file, waiting for another build that holds it;
// returns what went wrong, or an empty text.  Whatever was put in the
// stamp's place meanwhile is opened and locked instead.
std::string lockStamp(File& file, const nativeString& stamp, const std::string& named)
{
	bool said = false;
	for (int pause = 0; pause < lockWaitSeconds * 20; ++pause) {
		if (file.tryLock()) {
			if (file.isAt(stamp))
				return "";
			std::string why;
			FileState state;
			File again;
			if (!again.openOrCreate(stamp, why) || !again.state(state) || !state.regular)
				return changed(stamp);
			file.swap(again);
			continue;
		}
		if (!said) {
			printf("wcstamp: waiting for another build of %s\n", named.c_str());
			fflush(stdout);
			said = true;
		}
		pauseBriefly();
	}
	return "cannot lock " + printable(stamp) + " to stamp " + named + ": held by another process for " +
	       std::to_string(lockWaitSeconds) + " seconds (a build that hangs, or anyone who can read the file)";
}

}  // namespace

int WCSTAMP_MAIN(int argc, nativeChar* argv[])
{
	Settings settings;
	if (const int status = takeSettings(argc, argv, settings))
		return status;
	// A compiler reads a string literal's text as UTF-8.
	if (settings.mode == Settings::Fallback && !isUtf8(settings.fallback))
		return fail("the FALLBACK text is not UTF-8");

	nativeString real;
	std::string why;
	if (!realDirectory(settings.directory, real, why))
		return fail("cannot enter the working copy " + printable(settings.directory) + ": " + why);
	const std::string named = printable(real);

	const WorkingCopyTest test = findWorkingCopy(real);
	if (!test.found && settings.mode == Settings::Required) {
		const std::string ignored =
			test.ignored.empty() ? "" : " but " + printable(test.ignored) + ", which is " + test.why;
		return fail(named + " is no working copy (no .svn in it or above it" + ignored +
		            "), and its stamp is REQUIRED");
	}
	if (!test.found && settings.mode == Settings::Fallback) {
		return refreshed(settings.copy, stampText(settings.fallback));
	}
	// The client would read the .svn that does not count; a plain build gets
	// the empty stamp instead, as it would outside any working copy.
	if (!test.found && !test.ignored.empty()) {
		fprintf(stderr, "wcstamp: %s is built with no revision: %s, which is %s, is not its working copy\n",
		        named.c_str(), printable(test.ignored).c_str(), test.why.c_str());
		return refreshed(settings.copy, stampText(""));
	}

	// Every build of the working copy, whatever its route, user or
	// environment, locks the stamp itself: the tool truncates it before it
	// writes it, so running it and taking the copy must not interleave with
	// another build's.  The tool rewrites the file in place, so the locked
	// file stays the one it writes, unless something puts another in its
	// place (an editor, an update), which is checked.  A stamp that is a link
	// or no regular file is left to the tool, which refuses it and says why.
	const nativeString stamp = joined(real, NATIVE("svninfo.cpp"));
	const bool wasThere = entryOf(stamp).exists;
	File locked;
	bool isLocked = false;
	if (!locked.openOrCreate(stamp, why)) {
		if (!entryOf(stamp).exists)
			return fail("cannot lock " + printable(stamp) + " to stamp " + named + ": " + why);
	} else if (FileState state; locked.state(state) && state.regular) {
		const std::string failure = lockStamp(locked, stamp, named);
		if (!failure.empty())
			return fail(failure);
		isLocked = true;
	}

	const ToolRun ran = runTool(settings.tool, real);
	const std::string said = trimmed(ran.said);
	if (!ran.started) {
		// Nothing of this step's is left in the working copy.
		if (!wasThere && isLocked)
			removeFile(stamp);
		return fail("could not run " + printable(settings.tool) + " to stamp " + named + ": " + ran.why);
	}
	if (!ran.exited || ran.status != 0) {
		const std::string how = ran.exited ? "status " + std::to_string(ran.status)
		                                   : "signal " + std::to_string(ran.status);
		fprintf(stderr, "wcstamp could not stamp %s (%s): %s\n", named.c_str(), how.c_str(), said.c_str());
		return 1;
	}
	if (isLocked && !locked.isAt(stamp))
		return fail(changed(stamp));

	File unlocked;
	if (!isLocked && !unlocked.openExisting(stamp, why))
		return fail(notAStamp(stamp));
	const File& reading = isLocked ? locked : unlocked;
	std::string content;
	switch (readStamp(reading, content)) {
	case StampRead::NotAStamp:
		return fail(notAStamp(stamp));
	case StampRead::Changed:
		return fail(changed(stamp));
	case StampRead::Read:
		break;
	}

	std::string literal;
	stampRevision(content, literal);
	if (settings.mode != Settings::Plain && !isRevisionNumber(literal)) {
		// A directory added and not yet committed gives no complaint at all.
		const std::string client = said.empty() ? "the client said nothing" : "the client said: " + said;
		return fail("the svn client gave no revision number for the working copy " + named + " (the stamp holds \"" +
		            literal + "\"), and its stamp is " + settingOf(settings) + "; " + client);
	}
	if (!said.empty())
		fprintf(stderr, "%s\n", said.c_str());
	return refreshed(settings.copy, content);
}
