#include "keep.h"

#include <chrono>

#include "facts.h"
#include "own_files.h"

namespace {

// What a copy can hold: a stamp, whose revision is at most a line of the
// client's, written with escapes.
const size_t copyLimit = 65536;

// The client's facts, read once for every record a run checks: its
// environment is prepared before the first, and changes no more.  After the
// client runs they are read again (recordAnswer).
const ClientFacts& clientFactsOfThisRun()
{
	static const ClientFacts facts = readClientFacts();
	return facts;
}

}  // namespace

Keep checkRecord(const Settings& settings, const nativeString& directory, const WorkingCopyTest& test,
                 const nativeString& copy, const std::vector<TemplateText>& templates)
{
	const nativeString record = recordNameOf(copy);
	Keep keep{false, true, unkeptBecause(settings, test, anyUsesTree(templates)), StampFacts{}};
	if (!keep.why.empty()) {
		removeFile(record);
		return keep;
	}
	keep.always = false;
	keep.before = readFacts(settings, directory, test, clientFactsOfThisRun());
	std::string held, recorded;
	bool copied = readWhole(copy, copyLimit, held);
	// Another user who can write the build directory (one of mode 1777)
	// could put both there, as the owner's build would have made them.
	const std::string user = thisUser();
	const Entry recordEntry = entryOf(record);
	bool own = entryOf(copy).owner == user && recordEntry.owner == user;
	// Each output as it is now, the user's own as the copy is: one that is
	// missing or another's is filled again.
	std::vector<TemplateRecord> outputs;
	for (const TemplateText& text : templates) {
		outputs.push_back(TemplateRecord{text.names.source, text.bytes, text.names.output, ""});
		copied = copied && readWhole(text.names.output, outputLimit, outputs.back().filled);
		own = own && entryOf(text.names.output).owner == user;
	}
	// No longer than the record that would match is read.
	const std::string expected = recordText(keep.before, held, outputs);
	keep.kept = own && keep.before.told && copied && readWhole(record, expected.size(), recorded) &&
	            recorded == expected;
	if (keep.kept)
		return keep;
	keep.why = !recordEntry.exists ? "no record of its last answer"
	           : !own            ? "its copy or its record is another user's"
	                             : "what its stamp depends on is not what was recorded";
	removeFile(record);
	return keep;
}

std::string recordAnswer(const Keep& keep, const Settings& settings, const nativeString& directory,
                         const WorkingCopyTest& test, const nativeString& copy, const Answer& answer,
                         const std::string& said, bool saidWhole, const std::string& content,
                         const std::vector<TemplateRecord>& filled)
{
	if (keep.always)
		return keep.why;
	const StampFacts after = readFacts(settings, directory, test, readClientFacts());
	const long long now =
		std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
			.count();
	const ClientRun run{answer, said, saidWhole, fileSystemOf(joined(test.decided, databaseFiles[0])),
	                    keep.before.clientReal.empty() ? std::string() : fileSystemOf(keep.before.clientReal), now};
	const std::string why = untrusted(keep.before, after, run);
	if (!why.empty())
		return why;
	// Whole or not at all, as the copy is written.
	const std::string failure = putWhole(recordNameOf(copy), recordText(keep.before, content, filled));
	return failure.empty() ? "" : "it cannot be written: " + failure;
}
