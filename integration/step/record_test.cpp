// The record's rules: what it holds, which variables, which file systems and
// which client runs it trusts, and which builds keep no record at all.
#include <UnitTest++/UnitTest++.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "client_environment.h"
#include "record.h"
#include "sandbox.h"
#include "stamp_file.h"

// POSIX declares it for no header.
extern char** environ;

namespace {

const long long second = 1000000000LL;
// A moment as a file system of nanosecond times records it.
const long long now = 1798000000LL * second + 123456789;

// Facts as a working copy, well settled, gives them.
StampFacts settled()
{
	StampFacts facts;
	facts.told = true;
	facts.settings = "plain";
	facts.directory = "/w/app";
	facts.directoryState = FileState{true, 64, 2, 4096, now - 50 * second, now - 50 * second};
	facts.decided = "/w/.svn";
	facts.database[0] = FileState{true, 64, 3, 122880, now - 10 * second, now - 10 * second};
	facts.database[1] = FileState{false, 0, 0, 0, 0, 0};
	facts.database[2] = FileState{true, 64, 4, 0, now - 10 * second, now - 10 * second};
	facts.client = "/usr/bin/svn";
	facts.clientReal = "/usr/bin/svn";
	facts.clientState = FileState{true, 65, 5, 300000, now - 900 * second, now - 900 * second};
	facts.environment = {{"HOME", "/home/u"}, {"LANG", "C.UTF-8"}, {"PATH", "/usr/bin:/bin"}};
	return facts;
}

// This process's environment, by name.
std::map<std::string, std::string> environment()
{
	std::map<std::string, std::string> variables;
	for (char** at = environ; *at != NULL; ++at) {
		const char* equals = strchr(*at, '=');
		if (equals != NULL)
			variables[std::string(*at, static_cast<size_t>(equals - *at))] = equals + 1;
	}
	return variables;
}

}  // namespace

SUITE(RecordRules)
{
	// Every part that the client's answer depends on, and the copy's
	// bytes, changes the text that is compared; the stamped directory's
	// times (a build in it moves them) do not.
	TEST(EveryPartOfTheRecordCounts)
	{
		const std::string copy = stampText("12");
		const std::string text = recordText(settled(), copy, {});
		CHECK_EQUAL(text, recordText(settled(), copy, {}));
		CHECK_EQUAL(0u, text.find("wcstamp-refresh record " + std::to_string(recordVersion) + "\nprogram " +
		                          std::to_string(sizeof WCSTAMP_VERSION - 1) + ":" + WCSTAMP_VERSION + "\n"));
		const struct {
			std::string label;
			std::function<void(StampFacts&)> change;
		} parts[] = {
			{"the settings", [](StampFacts& f) { f.settings = "FALLBACK \"1.0\""; }},
			{"the directory", [](StampFacts& f) { f.directory = "/w/app2"; }},
			{"the directory's device", [](StampFacts& f) { f.directoryState.device = 65; }},
			{"the directory's number", [](StampFacts& f) { f.directoryState.inode = 9; }},
			{"the .svn that decides", [](StampFacts& f) { f.decided = "/w/app/.svn"; }},
			{"wc.db's device", [](StampFacts& f) { f.database[0].device = 65; }},
			{"wc.db's number", [](StampFacts& f) { f.database[0].inode = 30; }},
			{"wc.db's size", [](StampFacts& f) { f.database[0].size += 4096; }},
			{"wc.db's modification time", [](StampFacts& f) { f.database[0].modified += 1; }},
			{"wc.db's change time", [](StampFacts& f) { f.database[0].changed += 1; }},
			{"a wc.db-wal", [](StampFacts& f) { f.database[1] = FileState{true, 64, 6, 0, now, now}; }},
			{"no wc.db-journal", [](StampFacts& f) { f.database[2] = FileState{false, 0, 0, 0, 0, 0}; }},
			{"wc.db-journal's change time", [](StampFacts& f) { f.database[2].changed += second; }},
			{"the client's real path", [](StampFacts& f) { f.clientReal = "/opt/svn/bin/svn"; }},
			{"no client", [](StampFacts& f) { f.client = f.clientReal = ""; f.clientState.present = false; }},
			{"the client's number", [](StampFacts& f) { f.clientState.inode = 50; }},
			{"the client's size", [](StampFacts& f) { f.clientState.size = 1; }},
			{"the client's change time", [](StampFacts& f) { f.clientState.changed += 1; }},
			{"a variable's value", [](StampFacts& f) { f.environment[1].second = "C"; }},
			{"a variable more", [](StampFacts& f) { f.environment.push_back({"LC_ALL", "C"}); }},
			{"a variable less", [](StampFacts& f) { f.environment.pop_back(); }},
			{"a value that reads as two variables",
			 [](StampFacts& f) { f.environment = {{"HOME", "/home/u\nvariable 4:LANG 7:C.UTF-8"}}; }},
		};
		for (const auto& part : parts) {
			StampFacts changed = settled();
			part.change(changed);
			CHECK_EQUAL_FOR(part.label, true, text != recordText(changed, copy, {}));
		}
		StampFacts built = settled();
		built.directoryState.modified += second;
		built.directoryState.changed += second;
		// Nor does the way to the client: the same real file found through
		// another PATH entry, a link to it, is the same client.
		built.client = "/usr/local/bin/svn";
		CHECK_EQUAL(text, recordText(built, copy, {}));
		CHECK(text != recordText(settled(), stampText("13"), {}));
		CHECK(text != recordText(settled(), "", {}));
	}

	// Each template's part counts: its path and bytes, so that an edited
	// template is filled again, and its output's; one more or less, or in
	// another order, is another record; and no bytes in them read as
	// another template.
	TEST(EveryTemplatePartCounts)
	{
		const std::string copy = stampText("12");
		const std::vector<TemplateRecord> filled = {{"/s/v.h.in", "#define R @REVISION@\n", "/b/v.h", "#define R 12\n"},
		                                            {"/s/v.rc.in", "@REVISION_16@", "/b/v.rc", "12"}};
		const std::string text = recordText(settled(), copy, filled);
		CHECK_EQUAL(text, recordText(settled(), copy, filled));
		const struct {
			std::string label;
			std::function<void(std::vector<TemplateRecord>&)> change;
		} parts[] = {
			{"the template's path", [](std::vector<TemplateRecord>& t) { t[0].source = "/s/w.h.in"; }},
			{"the template's bytes", [](std::vector<TemplateRecord>& t) { t[0].bytes += " "; }},
			{"the output's path", [](std::vector<TemplateRecord>& t) { t[1].output = "/b/w.rc"; }},
			{"the output's bytes", [](std::vector<TemplateRecord>& t) { t[1].filled = "13"; }},
			{"no output yet", [](std::vector<TemplateRecord>& t) { t[1].filled.clear(); }},
			{"a template less", [](std::vector<TemplateRecord>& t) { t.pop_back(); }},
			{"a template more", [](std::vector<TemplateRecord>& t) { t.push_back(t[0]); }},
			{"the other order", [](std::vector<TemplateRecord>& t) { std::swap(t[0], t[1]); }},
			{"bytes that read as a second template",
			 [](std::vector<TemplateRecord>& t) {
				 t.pop_back();
				 t[0].filled += "\ntemplate 10:/s/v.rc.in 13:@REVISION_16@ 7:/b/v.rc 2:12";
			 }},
		};
		for (const auto& part : parts) {
			std::vector<TemplateRecord> changed = filled;
			part.change(changed);
			CHECK_EQUAL_FOR(part.label, true, text != recordText(settled(), copy, changed));
		}
		CHECK(text != recordText(settled(), copy, {}));
	}

	// The variables that can change what the client prints, where it looks
	// or what the interpreter runs first, in any case (Windows takes names
	// so), sorted; nothing else, and not PATH, whose client the record holds.
	TEST(OnlyTheVariablesThatMoveTheClientsAnswer)
	{
		const Variables environment = {
			{"TERM", "xterm"},           {"PATH", "/usr/bin"},    {"LC_CTYPE", "C.UTF-8"}, {"WCSTAMP_VERBOSE", "1"},
			{"LANGUAGE", "fr"},          {"MAKEFLAGS", "-j4"},    {"LD_PRELOAD", "/l.so"}, {"HOME", "/h"},
			{"LCX", "1"},                {"Path", "C:\\bin"},     {"SystemRoot", "C:\\W"}, {"LC_MESSAGES", "C"},
			{"SVN_EDITOR", "vi"},        {"GCONV_PATH", "/g"},    {"LANG", "C"},           {"PATHEXT", ".EXE"},
			{"LD_LIBRARY_PATH", "/lib"}, {"LD_AUDIT", "/a.so"},   {"LOCPATH", "/loc"},     {"APPDATA", "C:\\A"},
			{"COMSPEC", "C:\\cmd.exe"},  {"OLDPWD", "/tmp"},      {"PWD", "/tmp"},         {"BASH_ENV", "/b"},
			{"ENV", "/e"},               {"BASH_FUNC_svn%%", "() {  echo 'Revision: 9'\n}"}, {"BASH", "/bin/bash"},
			{"ENVIRONMENT", "x"},        {"BASH_FUNC", "x"},
		};
		std::string kept;
		for (const auto& variable : keptVariables(environment))
			kept += variable.first + "=" + variable.second + "\n";
		CHECK_EQUAL("APPDATA=C:\\A\nBASH_ENV=/b\nBASH_FUNC_svn%%=() {  echo 'Revision: 9'\n}\nCOMSPEC=C:\\cmd.exe\nENV=/e\n"
		            "GCONV_PATH=/g\nHOME=/h\nLANG=C\nLANGUAGE=fr\nLC_CTYPE=C.UTF-8\n"
		            "LC_MESSAGES=C\nLD_AUDIT=/a.so\nLD_LIBRARY_PATH=/lib\nLD_PRELOAD=/l.so\nLOCPATH=/loc\n"
		            "PATHEXT=.EXE\nSystemRoot=C:\\W\n",
		            kept);
	}

	TEST(OnlyLocalFileSystemsWithRealChangeTimesAreTrusted)
	{
		const struct {
			const char* type;
			bool trusted;
		} cases[] = {
			{"ext2/ext3/ext4", true}, {"xfs", true},    {"btrfs", true},  {"tmpfs", true}, {"f2fs", true},
			{"overlay", true},        {"zfs", true},    {"apfs", true},   {"hfs", true},   {"nfs", false},
			{"cifs", false},          {"smb2", false},  {"smb", false},   {"fuse", false}, {"msdos", false},
			{"exfat", false},         {"9p", false},    {"NTFS", false},  {"ReFS", false}, {"FAT32", false},
			{"ceph", false},          {"0x1234", false}, {"", false},
		};
		for (const auto& c : cases)
			CHECK_EQUAL_FOR(c.type, c.trusted, isTrustedFileSystem(c.type));
	}

	// A record is made only of a run that nothing can have hidden a change
	// from: the same facts before and after, a revision number and nothing
	// said, trusted file systems, and the database's times settled.
	TEST(TrustedOnlyWhenNothingMovedAndTheTimesAreSettled)
	{
		const std::string local = "ext2/ext3/ext4";
		const std::string moved = "its working copy's database, the client or its environment changed while the client ran";
		const std::string recent = "its working copy's database changed less than 2 s ago";
		const struct {
			std::string label;
			std::function<void(StampFacts& before, StampFacts& after, ClientRun& run)> change;
			std::string why;
		} cases[] = {
			{"all settled", [](StampFacts&, StampFacts&, ClientRun&) {}, ""},
			{"exactly 2 s old",
			 [](StampFacts& b, StampFacts& a, ClientRun&) {
				 b.database[0].modified = b.database[0].changed = a.database[0].modified = a.database[0].changed =
					 now - 2 * second;
			 },
			 ""},
			{"not told before", [](StampFacts& b, StampFacts&, ClientRun&) { b.told = false; },
			 "the state of its working copy's database or of its client cannot be told"},
			{"not told after", [](StampFacts&, StampFacts& a, ClientRun&) { a.told = false; },
			 "the state of its working copy's database or of its client cannot be told"},
			{"no revision", [](StampFacts&, StampFacts&, ClientRun& r) { r.answer = Answer{false, ""}; },
			 "the client gave no revision number"},
			{"no revision number", [](StampFacts&, StampFacts&, ClientRun& r) { r.answer = Answer{true, "12M"}; },
			 "the client gave no revision number"},
			{"something said", [](StampFacts&, StampFacts&, ClientRun& r) { r.said = "svn: warning: W1"; },
			 "the client said something on its standard error"},
			{"what was said not kept whole", [](StampFacts&, StampFacts&, ClientRun& r) { r.saidWhole = false; },
			 "what the client said could not be kept whole"},
			{"wc.db of whole seconds",
			 [](StampFacts& b, StampFacts& a, ClientRun&) {
				 b.database[0].modified = b.database[0].changed = a.database[0].modified = a.database[0].changed =
					 (now / second - 10) * second;
			 },
			 "its working copy's database has times of whole seconds, as a file system of coarse times keeps them"},
			{"wc.db-journal of whole seconds",
			 [](StampFacts& b, StampFacts& a, ClientRun&) {
				 b.database[2].modified = b.database[2].changed = a.database[2].modified = a.database[2].changed =
					 (now / second - 10) * second;
			 },
			 "its working copy's database has times of whole seconds, as a file system of coarse times keeps them"},
			{"wc.db modified at a whole second, changed not",
			 [](StampFacts& b, StampFacts& a, ClientRun&) {
				 b.database[0].modified = a.database[0].modified = (now / second - 10) * second;
			 },
			 ""},
			{"wc.db changed meanwhile", [](StampFacts&, StampFacts& a, ClientRun&) { a.database[0].changed += 1; }, moved},
			{"a wc.db-wal made meanwhile",
			 [](StampFacts&, StampFacts& a, ClientRun&) { a.database[1] = FileState{true, 64, 7, 0, now - 10 * second, now - 10 * second}; },
			 moved},
			{"the client replaced meanwhile", [](StampFacts&, StampFacts& a, ClientRun&) { a.clientState.inode = 8; }, moved},
			{"the database on NFS", [](StampFacts&, StampFacts&, ClientRun& r) { r.databaseSystem = "nfs"; },
			 "the file system of its working copy's database (nfs) is not one whose change times can be trusted"},
			{"the database's file system unknown", [](StampFacts&, StampFacts&, ClientRun& r) { r.databaseSystem = ""; },
			 "the file system of its working copy's database (unknown) is not one whose change times can be trusted"},
			{"the client on FUSE", [](StampFacts&, StampFacts&, ClientRun& r) { r.clientSystem = "fuse"; },
			 "the file system of the client (fuse) is not one whose change times can be trusted"},
			{"wc.db modified 1.9 s ago",
			 [](StampFacts& b, StampFacts& a, ClientRun&) { b.database[0].modified = a.database[0].modified = now - 19 * second / 10; },
			 recent},
			{"wc.db changed 1 s ago",
			 [](StampFacts& b, StampFacts& a, ClientRun&) { b.database[0].changed = a.database[0].changed = now - second; },
			 recent},
			{"wc.db-journal changed just now",
			 [](StampFacts& b, StampFacts& a, ClientRun&) { b.database[2].changed = a.database[2].changed = now; }, recent},
			{"wc.db modified in the future",
			 [](StampFacts& b, StampFacts& a, ClientRun&) { b.database[0].modified = a.database[0].modified = now + second; },
			 "its working copy's database has times in the future"},
		};
		for (const auto& c : cases) {
			StampFacts before = settled(), after = settled();
			ClientRun run{Answer{true, "12"}, "", true, local, local, now};
			c.change(before, after, run);
			CHECK_EQUAL_FOR(c.label, c.why, untrusted(before, after, run));
		}
	}
}

SUITE(RecordVersion)
{
	// A record made under another meaning of its text, earlier or later,
	// whatever the program's version, is another text: it misses.
	TEST(ARecordOfAnotherVersionMisses)
	{
		const std::string copy = stampText("12"), text = recordText(settled(), copy, {});
		const std::string first = "wcstamp-refresh record " + std::to_string(recordVersion) + "\n";
		REQUIRE CHECK_EQUAL(first, text.substr(0, first.size()));
		for (const unsigned other : {recordVersion - 1, recordVersion + 1, 0u}) {
			const std::string older = "wcstamp-refresh record " + std::to_string(other) + "\n" + text.substr(first.size());
			CHECK_EQUAL_FOR(std::to_string(other), true, older != text);
		}
		// 0.5.0's records began so, with the program's version alone.
		CHECK(text.compare(0, 23, "wcstamp-refresh record\n") != 0);
	}
}

SUITE(KeptVariablesAreTheClients)
{
	// Whatever prepareClientEnvironment changes in the environment it gives
	// the client, the record keeps (PATH by the client it finds): a variable the tool comes to change is
	// in the record's list, or this fails.  Each variable is given a value
	// that the tool must change (a relative entry, a locale this system
	// lacks, LC_ALL moved to LC_CTYPE).
	TEST(EveryVariableTheToolChangesIsKept)
	{
		const std::map<std::string, std::string> saved = environment();
		const std::map<std::string, std::string> given = {
			{"LD_LIBRARY_PATH", "lib:/usr/lib"}, {"LD_PRELOAD", "x.so"}, {"LD_AUDIT", "a.so /a.so"},
			{"GCONV_PATH", "g"},                 {"LOCPATH", "loc:/loc"}, {"LC_ALL", "C.UTF-8"},
			{"LC_MESSAGES", "fr_FR.UTF-8"},      {"PATH", "bin:/usr/bin:/bin"},
		};
		for (const auto& variable : given)
			setenv(variable.first.c_str(), variable.second.c_str(), 1);
		unsetenv("LC_CTYPE");
		const std::map<std::string, std::string> before = environment();
		CHECK(prepareClientEnvironment());
		const std::map<std::string, std::string> after = environment();
		std::vector<std::string> changed;
		for (const auto& variable : before)
			if (after.count(variable.first) == 0 || after.at(variable.first) != variable.second)
				changed.push_back(variable.first);
		for (const auto& variable : after)
			if (before.count(variable.first) == 0)
				changed.push_back(variable.first);
		// Each value above is one the tool changes.
		CHECK_EQUAL(given.size() + 1, changed.size());
		for (const std::string& name : changed)
			CHECK_EQUAL_FOR(name, true, isClientVariable(name));
		for (const auto& variable : after)
			unsetenv(variable.first.c_str());
		for (const auto& variable : saved)
			setenv(variable.first.c_str(), variable.second.c_str(), 1);
	}
}

SUITE(BuildsThatKeepNothing)
{
	// REQUIRED and CLEAN always ask, NO-KEEP does, so does a build that
	// passes over a .svn on the way to its working copy, and one with a
	// template that uses svnversion's keywords.
	TEST(OnlyAPlainOrFallbackBuildWithNothingPassedOverKeeps)
	{
		const WorkingCopyTest found{true, "/w/.svn", {"", ""}, {}};
		const WorkingCopyTest passing{true, "/w/.svn", {"", ""}, {{"/w/a/.svn", "no directory"}}};
		const std::string tree = "a template uses svnversion's keywords, which only a walk of the whole tree can tell";
		const struct {
			Settings::Mode mode;
			bool keep;
			const WorkingCopyTest& test;
			bool usesTree;
			std::string why;
		} cases[] = {
			{Settings::Plain, true, found, false, ""},
			{Settings::Fallback, true, found, false, ""},
			{Settings::Required, true, found, false, "its stamp is REQUIRED"},
			{Settings::Clean, true, found, false, "its stamp is CLEAN"},
			{Settings::Plain, false, found, false, "NO-KEEP is set"},
			{Settings::Clean, false, found, true, "NO-KEEP is set"},
			{Settings::Plain, true, passing, false, "a .svn on the way to its working copy is passed over"},
			{Settings::Plain, true, found, true, tree},
			{Settings::Fallback, true, found, true, tree},
		};
		for (const auto& c : cases) {
			const Settings settings{"/w/a", "c.cpp", c.mode, "1.0", c.keep, {}};
			CHECK_EQUAL_FOR(c.why, c.why, unkeptBecause(settings, c.test, c.usesTree));
		}
	}
}
