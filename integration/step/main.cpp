// wcstamp-refresh: the build step that CMake, make, Meson and MSBuild builds
// run on every build, once for all the stamps of a build.  For each stamp it
// asks the Subversion client for the working copy's revision as wcstamp
// does, and refreshes the build's copy of the stamp only when its bytes
// change, so that a build at the same revision compiles and links nothing;
// stamps of one directory ask the client once.  It writes nothing into the
// working copy, which may be read-only or another user's.  The data flows
// top to bottom: the settings (settings.h), the working copy
// (working_copy.h), the record (keep.h), the client's answer and what it
// gives the copy (answer.h) and the templates (templates.h), the copy, the
// templates' outputs and the record written (own_files.h, keep.h).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "answer.h"
#include "client_environment.h"
#include "keep.h"
#include "own_files.h"
#include "platform.h"
#include "revision_probe.h"
#include "settings.h"
#include "stamp_file.h"
#include "templates.h"
#include "working_copy.h"

namespace {

int fail(const std::string& message)
{
	fprintf(stderr, "wcstamp: %s\n", message.c_str());
	return 1;
}

// Says, with WCSTAMP_VERBOSE set (not empty), why the step does what it does.
void note(const std::string& named, const std::string& what)
{
	const nativeChar* verbose = getEnvironment(NATIVE("WCSTAMP_VERBOSE"));
	if (verbose != NULL && *verbose != 0)
		fprintf(stderr, "wcstamp: %s %s\n", named.c_str(), what.c_str());
}

// What the client says on its standard error: it is shown with the step's
// own message, its first 64 KiB.
struct Said {
	std::string text;
	bool whole;  // all of it was kept (ErrorCapture::whole)
};

// Runs command, one of the client's, in the working copy named (the current
// directory) as wcstamp starts "svn info": through the command interpreter,
// in the client's environment.  Its standard output is handed to read; what
// it says is set in said.  Returns 0, or the status to end with.
int runClient(const char* command, const std::string& named, const nativeString& copy,
              const std::function<void(FILE*)>& read, Said& said)
{
	// Named apart from the new copies: on Windows the name stays while
	// anything the client left running holds the file.
	ErrorCapture errors;
	nativeString kept;
	std::string why;
	const auto capture = [&](const nativeString& name, bool& taken, std::string& failure) {
		return errors.start(name, 65536, taken, failure);
	};
	if (!makeOwnFile(copy + NATIVE(".said"), capture, kept, why))
		return fail("cannot keep what the client says beside " + printable(copy) + ": " + why);
	FILE* output = startClientCommand(command);
	if (output != NULL) {
		read(output);
		closeCommand(output);  // waits for the client; its exit status is not looked at
	}
	said = Said{trimmed(errors.stop()), errors.whole()};
	const std::string program(command, strcspn(command, " "));
	if (output == NULL)
		return fail("failed to execute " + program + " in " + named + (said.text.empty() ? "" : ": " + said.text));
	if (!said.whole)
		fprintf(stderr, "wcstamp: what %s said about %s may be cut short: neither the temporary directory nor the "
		        "copy's has room to keep it\n", program.c_str(), named.c_str());
	return 0;
}

// The command line refused: why, then the usage where it is the words.
int refuse(const CommandLine& line)
{
	if (!line.message.empty())
		fail(line.message);
	if (line.status == 2)
		fputs(usage, stderr);
	return line.status;
}

// The tree a build stamps: the working copy's directory, by its real path
// and as messages name it, the copy named from where the step started, and
// the .svn that decides.
struct Tree {
	nativeString real, copy;
	std::string named;
	WorkingCopyTest test;
	std::vector<TemplateText> templates;
};

// Finds the tree of settings, saying which .svn it passes over; 0, or the
// status to end with.
int locate(const Settings& settings, Tree& tree)
{
	// A compiler reads a string literal's text as UTF-8.
	if (settings.mode == Settings::Fallback && !isUtf8(settings.fallback))
		return fail("the FALLBACK text is not UTF-8");
	std::string why;
	if (!realDirectory(settings.directory, tree.real, why))
		return fail("cannot enter the working copy " + printable(settings.directory) + ": " + why);
	tree.named = printable(tree.real);
	// The client runs in the working copy; the copy is named from here.
	tree.copy = absolutePath(settings.copy);
	if (tree.copy.empty())
		return fail("cannot tell the current directory, from which the copy " + printable(settings.copy) +
		            " is named");
	// A template that cannot be filled fails the build before anything is
	// asked or written.
	// Each named from here too, as the copy is.
	for (const Template& given : settings.templates) {
		const Template names{absolutePath(given.source), absolutePath(given.output)};
		if (names.source.empty() || names.output.empty())
			return fail("cannot tell the current directory, from which the template " + printable(given.source) +
			            " and its output are named");
		tree.templates.push_back(TemplateText{});
		const std::string refused = readTemplate(names, tree.templates.back());
		if (!refused.empty())
			return fail(refused);
	}
	tree.test = findWorkingCopy(tree.real);
	for (const WorkingCopyTest::Met& met : tree.test.passedOver)
		fprintf(stderr, "wcstamp: %s is passed over, as the client passes it: it is %s\n",
		        printable(met.path).c_str(), met.why.c_str());
	return 0;
}

// Fills tree's templates with values, then gives the copy content and each
// output its filling, each written only where its bytes change; nothing is
// written when any template cannot be filled.  Sets filled for the record;
// 0, or the status to end with.
int writeAll(const Settings& settings, const Tree& tree, const Values& values, const std::string& content,
             std::vector<TemplateRecord>& filled)
{
	const bool strict = settings.mode == Settings::Required || settings.mode == Settings::Clean;
	for (const TemplateText& text : tree.templates) {
		filled.push_back(TemplateRecord{text.names.source, text.bytes, text.names.output, ""});
		std::vector<std::string> empty;
		const std::string failure =
			fillTemplate(text, values, strict ? settingOf(settings) : "", filled.back().filled, empty);
		if (!failure.empty())
			return fail(failure);
		std::string named;
		for (size_t at = 0; at < empty.size(); ++at)
			named += (at == 0 ? "@" : at + 1 < empty.size() ? ", @" : " and @") + empty[at] + "@";
		if (!named.empty())
			fprintf(stderr, "wcstamp: %s is filled with %s empty: nothing gave %s for %s\n",
			        printable(text.names.output).c_str(), named.c_str(), empty.size() == 1 ? "it" : "them",
			        tree.named.c_str());
	}
	std::string failure = refreshCopy(tree.copy, content);
	for (size_t at = 0; failure.empty() && at < filled.size(); ++at)
		failure = refreshCopy(filled[at].output, filled[at].filled);
	return failure.empty() ? 0 : fail(failure);
}

// The copy, and the templates, given revision, with no client asked.
int stampWithout(const Settings& settings, const Tree& tree, const std::string& revision)
{
	std::vector<TemplateRecord> filled;
	return writeAll(settings, tree, Values{revision, "", "", "", "", false, "", false, false, false},
	                stampText(revision), filled);
}

// Whether the client is to be asked about tree.  Where it is not, the copy
// gets the FALLBACK text or the empty stamp, or the build fails, and status
// is how the step ends.
bool asking(const Settings& settings, const Tree& tree, int& status)
{
	const WorkingCopyTest& test = tree.test;
	const bool ignored = !test.ignored.path.empty();
	if (!test.found && (settings.mode == Settings::Required || settings.mode == Settings::Clean)) {
		status = fail(tree.named + " is no working copy (no .svn in it or above it" +
		              (ignored ? " but " + printable(test.ignored.path) + ", which is " + test.ignored.why : "") +
		              "), and its stamp is " + settingOf(settings));
		return false;
	}
	// The client is not asked: it would read the .svn that does not count,
	// or one that another user puts in place meanwhile.  The tree gets its
	// FALLBACK, or the empty stamp, as it would outside any working copy.
	if (!test.found && ignored)
		fprintf(stderr, "wcstamp: %s is built with %s: %s, which is %s, is not its working copy\n",
		        tree.named.c_str(), settings.mode == Settings::Fallback ? "its FALLBACK text" : "no revision",
		        printable(test.ignored.path).c_str(), test.ignored.why.c_str());
	else if (!test.found && settings.mode == Settings::Plain)
		fprintf(stderr, "wcstamp: %s is built with no revision: it is in no working copy (no .svn in it or above "
		        "it)\n", tree.named.c_str());
	if (!test.found) {
		status = stampWithout(settings, tree, settings.mode == Settings::Fallback ? settings.fallback : "");
		return false;
	}
	// The client prints the path in lines of their own before the revision's:
	// a line end in it could make a line that reads as the revision.
	if (tree.named.find_first_of("\r\n") == std::string::npos)
		return true;
	if (settings.mode != Settings::Plain) {
		status = fail("the working copy " + tree.named + " has a line end in its path, which the client's answer "
		              "cannot carry apart from its revision, and its stamp is " + settingOf(settings) + "; move it");
		return false;
	}
	fprintf(stderr, "wcstamp: %s is built with no revision: it has a line end in its path\n", tree.named.c_str());
	status = stampWithout(settings, tree, "");
	return false;
}

// What the client answered about one directory, asked at most once however
// many of the build's stamps name it: svn info, and svnversion once a stamp
// needs it.  A status is 0, or what every stamp that needs the run ends
// with (the run's failure is said once, when it happens).
struct Asked {
	bool queried, versioned;
	int status, versionStatus;
	Answer answer;
	Info info;
	Said said, versionSaid;
	std::string version;
	bool saidShown, versionSaidShown;  // said once, by the first stamp that goes on with it
};

// Runs svn info in tree's working copy as wcstamp starts it, reading the
// whole answer when whole (a stamp of the directory fills templates: the
// stamp's revision and each template's fields come from the same bytes),
// else only up to the revision, as wcstamp reads it: the rest, and whatever
// the client leaves running with its output open, is not waited for.
int query(const Tree& tree, bool whole, Asked& asked)
{
	if (changeDirectory(tree.real.c_str()) != 0)
		return fail("cannot enter the working copy " + tree.named + ": " + strerror(errno));
	Output output{"", true};
	const auto readQuery = [&](FILE* out) {
		if (whole)
			output = readOutput(out, infoLimit);
		else
			asked.answer = readAnswer(out);
	};
	if (const int status = runClient(queryCommand, tree.named, tree.copy, readQuery, asked.said))
		return status;
	if (!output.whole)
		return fail("the svn client's answer about " + tree.named + " is longer than " + std::to_string(infoLimit) +
		            " bytes, more than the step reads of it");
	asked.info = Info{asked.answer, "", "", "", ""};
	std::string why;
	if (whole && !readInfo(output.text, asked.info, why))
		return fail("cannot read the svn client's answer about " + tree.named + ": " + why);
	asked.answer = asked.info.answer;
	return 0;
}

// What the client answered about tree, as wcstamp asks it, and svnversion
// too for CLEAN or for a template that uses its keywords, judged for
// settings: sets the copy's content for it and the templates' values.  0,
// or the status to end with.
int ask(const Settings& settings, const Tree& tree, bool whole, Asked& asked, std::string& content, Values& values)
{
	if (!asked.queried) {
		asked.queried = true;
		asked.status = query(tree, whole, asked);
	}
	if (asked.status != 0)
		return asked.status;
	const Answer& answer = asked.answer;
	const Verdict verdict = verdictOf(settings, tree.named, answer, asked.said.text);
	if (!verdict.failure.empty())
		return fail(verdict.failure);
	if (!asked.said.text.empty() && !asked.saidShown)
		fprintf(stderr, "%s\n", asked.said.text.c_str());
	asked.saidShown = true;
	// A working copy that gives no revision (a directory added and not yet
	// committed) is built so, and the build says it.
	if (verdict.content == stampText(""))
		fprintf(stderr, "wcstamp: %s is built with no revision: the svn client gave none\n", tree.named.c_str());
	content = verdict.content;
	const Info& info = asked.info;
	values = Values{answer.found ? answer.revision : "", info.lastChangedRevision, info.lastChangedDate, info.url,
	                info.relativeUrl, false, "", false, false, false};
	// CLEAN: the tree at that one revision, with no local change and no
	// switched subtree, as svnversion finds it by walking the whole tree;
	// it runs for that, or for a template that tells the tree's state, and
	// one run serves both, and every stamp of the directory.
	if (settings.mode != Settings::Clean && !anyUsesTree(tree.templates))
		return 0;
	if (!asked.versioned) {
		asked.versioned = true;
		const auto readVersion = [&](FILE* out) { asked.version = readLine(out, lineBufferSize); };
		asked.versionStatus = runClient("svnversion", tree.named, tree.copy, readVersion, asked.versionSaid);
	}
	if (asked.versionStatus != 0)
		return asked.versionStatus;
	const std::string& version = asked.version;
	if (settings.mode == Settings::Clean) {
		const std::string unclean = uncleanTree(tree.named, answer.revision, version, asked.versionSaid.text);
		if (!unclean.empty())
			return fail(unclean);
	}
	if (!asked.versionSaid.text.empty() && !asked.versionSaidShown)
		fprintf(stderr, "%s\n", asked.versionSaid.text.c_str());
	asked.versionSaidShown = true;
	const TreeVersion state = readTreeVersion(version);
	if (state.form)
		values = Values{values.revision, values.lastChangedRevision, values.lastChangedDate, values.url,
		                values.relativeUrl, true, trimmed(version), state.modified, !state.high.empty(),
		                state.switched};
	return 0;
}

// Whether the client's environment is given to this process, done once, by
// the first stamp whose record is read: the record's facts are the client's.
bool clientEnvironmentReady()
{
	static const bool prepared = prepareClientEnvironment();
	return prepared;
}

// Whether one stamp, found in tree, is to be asked about: its record is
// checked (keep), before any client runs for any stamp, so that the facts
// it records were read before the answer it is given, however many stamps
// share that answer.  0, or the status to end with.
int check(const Settings& settings, const Tree& tree, Keep& keep, bool& asks)
{
	int status = 0;
	if (!asking(settings, tree, status))
		return status;
	const bool prepared = clientEnvironmentReady();
	// Nothing runs while what the client's answer depends on is as it was
	// recorded (record.h).
	keep = checkRecord(settings, tree.real, tree.test, tree.copy, tree.templates);
	if (keep.kept) {
		note(tree.named, "keeps its stamp: its working copy's database is unchanged since the client last answered");
		return 0;
	}
	note(tree.named, (keep.always ? "asks the client on every build: " : "asks the client: ") + keep.why);
	// Without the client's environment the client could be the working
	// copy's own.
	if (!prepared)
		return fail("failed to execute svn in " + tree.named);
	asks = true;
	return 0;
}

// Refreshes one stamp whose record did not keep it, asking the client
// through asked, the answers about its directory.  0, or the status to end
// with.
int refresh(const Settings& settings, const Tree& tree, const Keep& keep, bool whole, Asked& asked)
{
	int status = 0;
	std::string content;
	Values values{"", "", "", "", "", false, "", false, false, false};
	if ((status = ask(settings, tree, whole, asked, content, values)) != 0)
		return status;
	std::vector<TemplateRecord> filled;
	if ((status = writeAll(settings, tree, values, content, filled)) != 0)
		return status;
	if (!keep.always) {
		const std::string unrecorded = recordAnswer(keep, settings, tree.real, tree.test, tree.copy, asked.answer,
		                                            asked.said.text, asked.said.whole, content, filled);
		note(tree.named, unrecorded.empty() ? "records what the client's answer depends on, for the next build"
		                                    : "records nothing for the next build: " + unrecorded);
	}
	return 0;
}

}  // namespace

int WCSTAMP_MAIN(int argc, nativeChar* argv[])
{
	const CommandLine line = readCommandLine(std::vector<nativeString>(argv + 1, argv + argc));
	if (line.status != 0)
		return refuse(line);
	// Every stamp's files are named from where the step started, and every
	// record checked, before the client runs in any working copy; a stamp
	// that fails fails the build, and the others are refreshed all the same.
	const std::vector<Settings>& stamps = line.stamps;
	std::vector<Tree> trees(stamps.size());
	std::vector<int> statuses(stamps.size());
	std::map<nativeString, bool> whole;  // a directory a stamp of which fills templates
	for (size_t at = 0; at < stamps.size(); ++at)
		if ((statuses[at] = locate(stamps[at], trees[at])) == 0)
			whole[trees[at].real] = whole[trees[at].real] || !trees[at].templates.empty();
	std::vector<Keep> keeps(stamps.size(), Keep{false, true, "", StampFacts{}});
	std::vector<char> asks(stamps.size(), false);
	for (size_t at = 0; at < stamps.size(); ++at) {
		bool asked = false;
		if (statuses[at] == 0)
			statuses[at] = check(stamps[at], trees[at], keeps[at], asked);
		asks[at] = asked;
	}
	std::map<nativeString, Asked> answers;
	int status = 0;
	for (size_t at = 0; at < stamps.size(); ++at) {
		if (statuses[at] == 0 && asks[at]) {
			const Tree& tree = trees[at];
			const auto asked = answers.emplace(tree.real, Asked{}).first;
			statuses[at] = refresh(stamps[at], tree, keeps[at], whole[tree.real], asked->second);
		}
		if (status == 0)
			status = statuses[at];
	}
	return status;
}
