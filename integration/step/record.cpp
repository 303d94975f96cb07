#include "record.h"

#include <algorithm>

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

}  // namespace

std::string recordSetting(const Settings& settings)
{
	return settings.mode == Settings::Plain ? "plain" : settingOf(settings);
}

Variables keptVariables(const Variables& environment)
{
	// PATH only says where the client is found, and the record holds the
	// client found, by its real path and state: a terminal and an IDE whose
	// PATHs differ but find the same client share a record.
	Variables kept;
	for (const auto& variable : environment) {
		const std::string name = printable(variable.first);
		if (isClientVariable(name) && !isSearchPath(name))
			kept.push_back(variable);
	}
	std::sort(kept.begin(), kept.end());
	return kept;
}

std::string recordText(const StampFacts& facts, const std::string& copy,
                       const std::vector<TemplateRecord>& templates)
{
	std::string text = "wcstamp-refresh record " + std::to_string(recordVersion) + "\nprogram " +
	                   field(WCSTAMP_VERSION) + "\nsettings " +
	                   field(facts.settings) + "\ndirectory " + field(printable(facts.directory)) + " " +
	                   std::to_string(facts.directoryState.device) + " " + std::to_string(facts.directoryState.inode) +
	                   "\nworking copy " + field(printable(facts.decided)) + "\n";
	for (size_t at = 0; at < sizeof databaseFiles / sizeof *databaseFiles; ++at)
		text += "file " + field(printable(databaseFiles[at])) + " " + stateText(facts.database[at]) + "\n";
	text += "client " + field(printable(facts.clientReal)) + " " + stateText(facts.clientState) + "\n";
	for (const auto& variable : facts.environment)
		text += "variable " + field(printable(variable.first)) + " " + field(printable(variable.second)) + "\n";
	text += "copy " + field(copy) + "\n";
	for (const TemplateRecord& filled : templates)
		text += "template " + field(printable(filled.source)) + " " + field(filled.bytes) + " " +
		        field(printable(filled.output)) + " " + field(filled.filled) + "\n";
	return text;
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
	if (!run.saidWhole)
		return "what the client said could not be kept whole";
	if (!run.said.empty())
		return "the client said something on its standard error";
	if (recordText(before, "", {}) != recordText(after, "", {}))
		return "its working copy's database, the client or its environment changed while the client ran";
	const auto notTrusted = [](const std::string& what, const std::string& type) {
		return "the file system of " + what + " (" + (type.empty() ? "unknown" : type) +
		       ") is not one whose change times can be trusted";
	};
	if (!isTrustedFileSystem(run.databaseSystem))
		return notTrusted("its working copy's database", run.databaseSystem);
	if (!isTrustedFileSystem(run.clientSystem))
		return notTrusted("the client", run.clientSystem);
	const long long second = 1000000000LL;
	for (const FileState& state : after.database) {
		if (!state.present)
			continue;
		if (state.modified % second == 0 && state.changed % second == 0)
			return "its working copy's database has times of whole seconds, as a file system of coarse times "
			       "keeps them";
		if (state.modified > run.now || state.changed > run.now)
			return "its working copy's database has times in the future";
		if (run.now - state.modified < marginNanoseconds || run.now - state.changed < marginNanoseconds)
			return "its working copy's database changed less than " + std::to_string(marginNanoseconds / 1000000000) +
			       " s ago";
	}
	return "";
}

std::string unkeptBecause(const Settings& settings, const WorkingCopyTest& test, bool usesTree)
{
	if (!settings.keep)
		return "NO-KEEP is set";
	if (settings.mode == Settings::Required || settings.mode == Settings::Clean)
		return "its stamp is " + settingOf(settings);
	// A .svn passed over on the way is not in the record, and the client
	// does not pass over every one the step does (one with an older client's
	// entries file, it refuses).
	if (!test.passedOver.empty())
		return "a .svn on the way to its working copy is passed over";
	if (usesTree)
		return "a template uses svnversion's keywords, which only a walk of the whole tree can tell";
	return "";
}

nativeString recordNameOf(const nativeString& copy)
{
	return copy + NATIVE(".record");
}
