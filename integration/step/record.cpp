#include "record.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "client_environment.h"

const nativeChar* const databaseFiles[3] = {NATIVE("wc.db"), NATIVE("wc.db-wal"), NATIVE("wc.db-journal")};

namespace {

// A value with its length before it, so that any byte may be in it and no
// two records read alike.
std::string field(const std::string& value)
{
	return std::to_string(value.size()) + ":" + value;
}

std::string stateText(const FileState& state)
{
	if (!state.present)
		return "absent";
	return std::to_string(state.device) + " " + std::to_string(state.inode) + " " + std::to_string(state.size) + " " +
	       std::to_string(state.modified) + " " + std::to_string(state.changed);
}

std::string upperCase(std::string text)
{
	for (char& c : text)
		if (c >= 'a' && c <= 'z')
			c = static_cast<char>(c - 'a' + 'A');
	return text;
}

}  // namespace

Variables keptVariables(const Variables& environment)
{
	// Where the client is found and what it loads (PATH, the loader's and
	// the C library's search lists, on Windows the interpreter and the
	// extensions it tries), where its configuration is (HOME, APPDATA), and
	// what its messages and character set are (LANG, LANGUAGE, LC_*).
	// Windows takes names in any case, and so are they compared here.
	static const char* const names[] = {
		"PATH",     "HOME",          "LANG",         "LANGUAGE",          "LD_LIBRARY_PATH",
		"LD_PRELOAD", "LD_AUDIT",    "GCONV_PATH",   "LOCPATH",           "DYLD_LIBRARY_PATH",
		"DYLD_FALLBACK_LIBRARY_PATH", "DYLD_INSERT_LIBRARIES", "PATHEXT", "COMSPEC", "SYSTEMROOT",
		"APPDATA",  "APR_ICONV_PATH", "NODEFAULTCURRENTDIRECTORYINEXEPATH",
	};
	Variables kept;
	for (const auto& variable : environment) {
		const std::string name = upperCase(printable(variable.first));
		bool wanted = name.compare(0, 3, "LC_") == 0;
		for (const char* known : names)
			wanted = wanted || name == known;
		if (wanted)
			kept.push_back(variable);
	}
	std::sort(kept.begin(), kept.end());
	return kept;
}

std::string recordText(const StampFacts& facts, const std::string& copy)
{
	std::string text = "wcstamp-refresh record\nversion " + field(WCSTAMP_VERSION) + "\nsettings " +
	                   field(facts.settings) + "\ndirectory " + field(printable(facts.directory)) + " " +
	                   std::to_string(facts.directoryState.device) + " " + std::to_string(facts.directoryState.inode) +
	                   "\nworking copy " + field(printable(facts.decided)) + "\n";
	for (size_t at = 0; at < sizeof databaseFiles / sizeof *databaseFiles; ++at)
		text += "file " + field(printable(databaseFiles[at])) + " " + stateText(facts.database[at]) + "\n";
	text += "client " + field(printable(facts.client)) + " " + field(printable(facts.clientReal)) + " " +
	        stateText(facts.clientState) + "\n";
	for (const auto& variable : facts.environment)
		text += "variable " + field(printable(variable.first)) + " " + field(printable(variable.second)) + "\n";
	return text + "copy " + field(copy) + "\n";
}

bool isTrustedFileSystem(const std::string& type)
{
	// Local file systems whose change time moves on every change of a file.
	// overlay is a container's: a file changed in it is copied up to the
	// layer below, whose own times it reports.  Network file systems take
	// times from a server whose clock and caching are not this machine's,
	// FUSE's are whatever its program says, FAT keeps no change time and
	// makes its numbers up, and Windows' NTFS and ReFS are not tested
	// (Wine reports NTFS for whatever holds its drives).
	static const char* const trusted[] = {"ext2/ext3/ext4", "xfs", "btrfs", "tmpfs", "f2fs", "overlay", "zfs",
	                                      "apfs", "hfs"};
	for (const char* name : trusted)
		if (type == name)
			return true;
	return false;
}

std::string untrusted(const StampFacts& before, const StampFacts& after, const ClientRun& run)
{
	if (!before.told || !after.told)
		return "the state of its working copy's database or of its client cannot be told";
	if (!run.answer.found || !isRevisionNumber(run.answer.revision))
		return "the client gave no revision number";
	if (!run.said.empty())
		return "the client said something on its standard error";
	if (recordText(before, "") != recordText(after, ""))
		return "its working copy's database, the client or its environment changed while the client ran";
	const auto notTrusted = [](const std::string& what, const std::string& type) {
		return "the file system of " + what + " (" + (type.empty() ? "unknown" : type) +
		       ") is not one whose change times can be trusted";
	};
	if (!isTrustedFileSystem(run.databaseSystem))
		return notTrusted("its working copy's database", run.databaseSystem);
	if (!isTrustedFileSystem(run.clientSystem))
		return notTrusted("the client", run.clientSystem);
	for (const FileState& state : after.database) {
		if (!state.present)
			continue;
		if (state.modified > run.now || state.changed > run.now)
			return "its working copy's database has times in the future";
		if (run.now - state.modified < marginNanoseconds || run.now - state.changed < marginNanoseconds)
			return "its working copy's database changed less than " + std::to_string(marginNanoseconds / 1000000000) +
			       " s ago";
	}
	return "";
}

namespace {

// The facts as they are now, in the client's environment.
StampFacts factsOf(const Settings& settings, const nativeString& directory, const WorkingCopyTest& test)
{
	StampFacts facts;
	facts.told = prepareClientEnvironment();
	facts.settings = settings.mode == Settings::Plain ? "plain" : settingOf(settings);
	facts.directory = directory;
	facts.told = fileStateOf(directory, facts.directoryState) && facts.told;
	facts.decided = test.decided;
	for (size_t at = 0; at < sizeof databaseFiles / sizeof *databaseFiles; ++at)
		facts.told = fileStateOf(joined(test.decided, databaseFiles[at]), facts.database[at]) && facts.told;
	facts.client = programOnPath(NATIVE("svn"));
	facts.clientState = FileState{false, 0, 0, 0, 0, 0};
	if (!facts.client.empty()) {
		facts.clientReal = realFile(facts.client);
		facts.told = !facts.clientReal.empty() && fileStateOf(facts.clientReal, facts.clientState) && facts.told;
	}
	facts.environment = keptVariables(environmentVariables());
	return facts;
}

// What a copy can hold: a stamp, whose revision is at most a line of the
// client's, written with escapes.
const size_t copyLimit = 65536;

}  // namespace

KeptStamp::KeptStamp(const Settings& settings, const nativeString& directory, const WorkingCopyTest& test,
                     const nativeString& copy)
    : settings(settings), test(test), directory(directory), copy(copy), recordName(copy + NATIVE(".record")),
      // A .svn passed over on the way is not in the record, and the client
      // does not pass over every one the step does (one with an older
      // client's entries file, it refuses).
      keeping(settings.keep && test.found && test.passedOver.empty() &&
              (settings.mode == Settings::Plain || settings.mode == Settings::Fallback)),
      verbose(getEnvironment(NATIVE("WCSTAMP_VERBOSE")) != NULL && *getEnvironment(NATIVE("WCSTAMP_VERBOSE")) != 0),
      matched(false)
{
	const std::string named = printable(directory);
	if (!keeping) {
		removeFile(recordName);
		const std::string why = !settings.keep ? "NO-KEEP is set"
		                        : settings.mode == Settings::Required || settings.mode == Settings::Clean
		                            ? "its stamp is " + settingOf(settings)
		                            : "a .svn on the way to its working copy is passed over";
		if (verbose)
			fprintf(stderr, "wcstamp: %s asks the client on every build: %s\n", named.c_str(), why.c_str());
		return;
	}
	before = factsOf(settings, directory, test);
	std::string held, recorded;
	const bool copied = readWhole(copy, copyLimit, held);
	// No longer than the record that would match is read.
	const std::string expected = recordText(before, held);
	matched = before.told && copied && readWhole(recordName, expected.size(), recorded) && recorded == expected;
	if (matched) {
		if (verbose)
			fprintf(stderr, "wcstamp: %s keeps its stamp: its working copy's database is unchanged since the client "
			        "last answered\n", named.c_str());
		return;
	}
	const bool present = entryOf(recordName).exists;
	removeFile(recordName);
	if (verbose)
		fprintf(stderr, "wcstamp: %s asks the client: %s\n", named.c_str(),
		        present ? "what its stamp depends on is not what was recorded" : "no record of its last answer");
}

void KeptStamp::record(const Answer& answer, const std::string& said, const std::string& content) const
{
	if (!keeping)
		return;
	const StampFacts after = factsOf(settings, directory, test);
	const long long now =
		std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
			.count();
	const ClientRun run{answer, said, fileSystemOf(joined(test.decided, databaseFiles[0])),
	                    before.clientReal.empty() ? std::string() : fileSystemOf(before.clientReal), now};
	std::string why = untrusted(before, after, run);
	if (why.empty()) {
		// Whole or not at all, as the copy is written.
		nativeString fresh;
		why = writeOwnFile(recordName, recordText(before, content), fresh);
		if (why.empty() && !replaceFile(fresh, recordName, why))
			removeFile(fresh);
		if (!why.empty())
			why = "it cannot be written: " + why;
	}
	if (!verbose)
		return;
	const std::string named = printable(directory);
	if (why.empty())
		fprintf(stderr, "wcstamp: %s records what the client's answer depends on, for the next build\n", named.c_str());
	else
		fprintf(stderr, "wcstamp: %s records nothing for the next build: %s\n", named.c_str(), why.c_str());
}
