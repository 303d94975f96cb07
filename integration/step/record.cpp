#include "record.h"

#include <algorithm>

#include "client_environment.h"

const nativeChar* const databaseFiles[3] = {NATIVE("wc.db"), NATIVE("wc.db-wal"), NATIVE("wc.db-journal")};

namespace {

// The record is made for every stamp of every no-op build: its parts are
// appended to one text, making no string of their own.
void putNumber(std::string& text, unsigned long long value)
{
	char digits[20];
	size_t at = sizeof digits;
	do
		digits[--at] = static_cast<char>('0' + value % 10);
	while ((value /= 10) != 0);
	text.append(digits + at, sizeof digits - at);
}

void putSigned(std::string& text, long long value)
{
	if (value < 0)
		text += '-';
	putNumber(text, value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value));
}

// A value with its length before it, so that any byte may be in it and no
// two records read alike.
void putField(std::string& text, const std::string& value)
{
	putNumber(text, value.size());
	text += ':';
	text += value;
}

void putState(std::string& text, const FileState& state)
{
	if (!state.present) {
		text += "absent";
		return;
	}
	putNumber(text, state.device);
	text += ' ';
	putNumber(text, state.inode);
	text += ' ';
	putNumber(text, state.size);
	text += ' ';
	putSigned(text, state.modified);
	text += ' ';
	putSigned(text, state.changed);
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
	std::string text;
	text.reserve(1024 + copy.size());
	text += "wcstamp-refresh record ";
	putNumber(text, recordVersion);
	text += "\nprogram ";
	putField(text, WCSTAMP_VERSION);
	text += "\nsettings ";
	putField(text, facts.settings);
	text += "\ndirectory ";
	putField(text, printable(facts.directory));
	text += ' ';
	putNumber(text, facts.directoryState.device);
	text += ' ';
	putNumber(text, facts.directoryState.inode);
	text += "\nworking copy ";
	putField(text, printable(facts.decided));
	text += '\n';
	for (size_t at = 0; at < sizeof databaseFiles / sizeof *databaseFiles; ++at) {
		text += "file ";
		putField(text, printable(databaseFiles[at]));
		text += ' ';
		putState(text, facts.database[at]);
		text += '\n';
	}
	text += "client ";
	putField(text, printable(facts.clientReal));
	text += ' ';
	putState(text, facts.clientState);
	text += '\n';
	for (const auto& variable : facts.environment) {
		text += "variable ";
		putField(text, printable(variable.first));
		text += ' ';
		putField(text, printable(variable.second));
		text += '\n';
	}
	text += "copy ";
	putField(text, copy);
	text += '\n';
	for (const TemplateRecord& filled : templates) {
		text += "template ";
		putField(text, printable(filled.source));
		text += ' ';
		putField(text, filled.bytes);
		text += ' ';
		putField(text, printable(filled.output));
		text += ' ';
		putField(text, filled.filled);
		text += '\n';
	}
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
