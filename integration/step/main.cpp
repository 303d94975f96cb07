// wcstamp-refresh: the build step that CMake, make and Meson builds run on
// every build.  It asks the Subversion client for the working copy's
// revision as wcstamp does, and refreshes the build's copy of the stamp
// only when its bytes change, so that a build at the same revision compiles
// and links nothing.  It writes nothing into the working copy, which may be
// read-only or another user's.
//
// FALLBACK <text>: a tree that is no working copy gets <text> as its
// revision, with no client run.  REQUIRED: such a tree fails the build.
// With either, a working copy whose client gives no revision number fails
// the build.  CLEAN: REQUIRED, and the tree must be at that one revision,
// with no local change and no switched subtree, as svnversion says.
//
// While the working copy's database is unchanged since the client last
// answered, the copy is left and no client runs (record.h); NO-KEEP asks on
// every build, as REQUIRED and CLEAN always do.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform.h"
#include "record.h"
#include "revision_probe.h"
#include "stamp_file.h"
#include "step.h"

namespace {

const char usage[] =
	"usage: wcstamp-refresh --working-copy <directory> <copy> [FALLBACK <text> | FALLBACK-FROM <variable> | "
	"REQUIRED | CLEAN] [NO-KEEP]\n"
	"       wcstamp-refresh --settings <file>\n"
	"       wcstamp-refresh --argument-lines <file>\n";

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

// Takes the mode, and NO-KEEP, from the arguments after the copy: each at
// most once, in any order.
bool takeMode(const std::vector<std::string>& rest, Settings& settings)
{
	settings.mode = Settings::Plain;
	settings.keep = true;
	bool moded = false;
	for (size_t at = 0; at < rest.size(); ++at) {
		const std::string& word = rest[at];
		const bool text = at + 1 < rest.size() && !rest[at + 1].empty();
		if (word == "NO-KEEP" && settings.keep) {
			settings.keep = false;
			continue;
		}
		if (moded)
			return false;
		moded = true;
		if (word == "REQUIRED") {
			settings.mode = Settings::Required;
		} else if (word == "CLEAN") {
			settings.mode = Settings::Clean;
		} else if (word == "FALLBACK" && text) {
			settings.mode = Settings::Fallback;
			settings.fallback = rest[++at];
		} else if (word == "FALLBACK-FROM" && text && rest[at + 1].find('=') == std::string::npos) {
			// From the environment, which carries any text where a build
			// tool's command line would not (make's ends at a line end,
			// Meson's turns backslashes into slashes).
			const std::string name = rest[++at];
			const nativeChar* value = getEnvironment(fromUtf8(name).c_str());
			if (value == NULL || *value == 0) {
				fprintf(stderr, "wcstamp: FALLBACK-FROM %s: no such variable in the environment, or it is empty\n",
				        name.c_str());
				return false;
			}
			settings.mode = Settings::Fallback;
			settings.fallback = printable(value);
		} else {
			return false;
		}
	}
	return true;
}

// The most a settings file holds: two hexadecimal digits a byte, for texts
// far longer than any path or FALLBACK.
const size_t settingsLimit = 262144;

// The settings from the command line, or from the file it names.  The forms
// that 0.3.0's builds run, which name a wcstamp before the working copy
// (wcstamp-refresh <wcstamp> <directory> <copy> ..., --settings <file>
// <wcstamp>), are taken too, the wcstamp left unused.  Returns 0, or the
// status to end with.
int takeSettings(int argc, nativeChar* argv[], Settings& settings)
{
	const auto is = [&](int at, const nativeChar* word) { return at < argc && argv[at] == nativeString(word); };
	std::vector<std::string> rest;
	const bool lines = argc == 3 && is(1, NATIVE("--argument-lines"));
	if (lines || ((argc == 3 || argc == 4) && is(1, NATIVE("--settings")))) {
		File file;
		std::string why, text;
		if (!file.openExisting(argv[2], why) || !file.readFromStart(settingsLimit + 1, text))
			return fail("cannot read the settings " + printable(argv[2]) + ": " + (why.empty() ? "not a file" : why));
		if (text.size() > settingsLimit)
			return fail("the settings " + printable(argv[2]) + " are larger than " + std::to_string(settingsLimit) +
			            " bytes");
		std::vector<std::string> arguments;
		if (!(lines ? decodeArgumentLines(text, arguments) : decodeSettings(text, arguments)) || arguments.size() < 2)
			return fail("the settings " + printable(argv[2]) + " are not the step's");
		settings.directory = fromUtf8(arguments[0]);
		settings.copy = fromUtf8(arguments[1]);
		rest.assign(arguments.begin() + 2, arguments.end());
	} else if (argc >= 4 && (is(1, NATIVE("--working-copy")) || argv[1][0] != NATIVE('-'))) {
		// --working-copy, or the wcstamp of 0.3.0's form: the working copy
		// and the copy follow either.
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

// Runs a program of the client's, started by start in the working copy
// named (the current directory) as wcstamp starts "svn info": through the
// command interpreter, with the client's environment the tool gives it.
// Its standard output is handed to read; what it says on its standard error
// is kept, to be shown with the step's own message, and its first 64 KiB
// set in said.  Returns 0, or the status to end with.
int runClient(const std::string& program, const std::function<FILE*()>& start, const std::string& named,
              const nativeString& copy, const std::function<void(FILE*)>& read, std::string& said)
{
	// Named apart from the new copies: on Windows the name stays while
	// anything the client left running holds the file.
	ErrorCapture errors;
	nativeString kept;
	std::string why;
	const auto capture = [&](const nativeString& name, bool& taken, std::string& failure) {
		return errors.start(name, taken, failure);
	};
	if (!makeOwnFile(copy + NATIVE(".said"), capture, kept, why))
		return fail("cannot keep what the client says beside " + printable(copy) + ": " + why);
	FILE* output = start();
	if (output != NULL) {
		read(output);
		closeCommand(output);  // waits for the client; its exit status is not looked at
	}
	said = trimmed(errors.stop(65536));
	if (output == NULL)
		return fail("failed to execute " + program + " in " + named + (said.empty() ? "" : ": " + said));
	return 0;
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
	// The client runs in the working copy; the copy is named from here.
	const nativeString copy = absolutePath(settings.copy);
	if (copy.empty())
		return fail("cannot tell the current directory, from which the copy " + printable(settings.copy) +
		            " is named");

	const WorkingCopyTest test = findWorkingCopy(real);
	for (const WorkingCopyTest::Met& met : test.passedOver)
		fprintf(stderr, "wcstamp: %s is passed over, as the client passes it: it is %s\n",
		        printable(met.path).c_str(), met.why.c_str());
	const bool ignored = !test.ignored.path.empty();
	const bool release = settings.mode == Settings::Required || settings.mode == Settings::Clean;
	if (!test.found && release) {
		const std::string but =
			ignored ? " but " + printable(test.ignored.path) + ", which is " + test.ignored.why : "";
		return fail(named + " is no working copy (no .svn in it or above it" + but + "), and its stamp is " +
		            settingOf(settings));
	}
	// The client is not asked: it would read the .svn that does not count,
	// or one that another user puts in place meanwhile.  The tree gets its
	// FALLBACK, or the empty stamp, as it would outside any working copy.
	if (!test.found && ignored)
		fprintf(stderr, "wcstamp: %s is built with %s: %s, which is %s, is not its working copy\n", named.c_str(),
		        settings.mode == Settings::Fallback ? "its FALLBACK text" : "no revision",
		        printable(test.ignored.path).c_str(), test.ignored.why.c_str());
	if (!test.found) {
		const std::string failure =
			refreshCopy(copy, stampText(settings.mode == Settings::Fallback ? settings.fallback : ""));
		return failure.empty() ? 0 : fail(failure);
	}
	// The client prints the path in lines of their own before the revision's:
	// a line end in it could make a line that reads as the revision.
	if (named.find_first_of("\r\n") != std::string::npos) {
		if (settings.mode != Settings::Plain)
			return fail("the working copy " + named + " has a line end in its path, which the client's answer "
			            "cannot carry apart from its revision, and its stamp is " + settingOf(settings) + "; move it");
		fprintf(stderr, "wcstamp: %s is built with no revision: it has a line end in its path\n", named.c_str());
		const std::string failure = refreshCopy(copy, stampText(""));
		return failure.empty() ? 0 : fail(failure);
	}

	// Nothing runs while what the client's answer depends on is as it was
	// recorded (record.h).
	const KeptStamp kept(settings, real, test, copy);
	if (kept.kept())
		return 0;

	// As wcstamp asks it: "svn info" through the command interpreter, in the
	// working copy, with the client's environment the tool gives it.  What
	// the client says on its standard error is kept, to be shown with the
	// step's own message.
	if (changeDirectory(real.c_str()) != 0)
		return fail("cannot enter the working copy " + named + ": " + strerror(errno));
	Answer answer{false, ""};
	std::string client;
	const auto readRevision = [&](FILE* query) { answer = readAnswer(query); };
	if (const int status = runClient("svn", startQuery, named, copy, readRevision, client))
		return status;

	const Verdict verdict = verdictOf(settings, named, answer, client);
	if (!verdict.failure.empty())
		return fail(verdict.failure);
	if (!client.empty())
		fprintf(stderr, "%s\n", client.c_str());
	// CLEAN: the tree at that one revision, with no local change and no
	// switched subtree, as svnversion finds it by walking the whole tree;
	// no other mode runs it.
	if (settings.mode == Settings::Clean) {
		std::string said, version;
		const auto start = [] { return startClientCommand("svnversion"); };
		const auto read = [&](FILE* output) { version = readLine(output, lineBufferSize); };
		if (const int status = runClient("svnversion", start, named, copy, read, said))
			return status;
		const std::string unclean = uncleanTree(named, answer.revision, version, said);
		if (!unclean.empty())
			return fail(unclean);
		if (!said.empty())
			fprintf(stderr, "%s\n", said.c_str());
	}
	const std::string failure = refreshCopy(copy, verdict.content);
	if (!failure.empty())
		return fail(failure);
	kept.record(answer, client, verdict.content);
	return 0;
}
