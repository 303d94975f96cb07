// A consumer cross-built for Windows with the MinGW-w64 toolchain, as many
// wxWidgets programs make their Windows releases: the stamp is taken on the
// build machine, and the .exe, run under Wine, prints the revision; its
// version resource, filled from a template, carries it too.
#include <UnitTest++/UnitTest++.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

#include "adoption.h"
#include "sandbox.h"
#include "wine.h"

namespace {

// A working copy holding a consumer, app, that stamps it.  No MinGW-w64 build
// of wxWidgets can be had here, so a stand-in <wx/string.h> gives app the
// two names a stamp uses, as a Unicode wxWidgets defines them.
struct CrossConsumer : WorkingCopy {
	CrossConsumer() : build(path("build"))
	{
		run("mkdir -p " + quote(wc + "/stand-in/wx"));
		writeFile(wc + "/stand-in/wx/string.h",
		          "// Stands in for wxWidgets' header, which has no MinGW-w64 build here.\n"
		          "typedef wchar_t wxChar;\n"
		          "#define wxT(text) L##text\n");
		writeFile(wc + "/main.cpp",
		          "#include <wx/string.h>\n"
		          "#include <cstdio>\n"
		          "extern const wxChar* SvnRevision;\n"
		          "int main() { std::printf(\"%ls\\n\", SvnRevision); return 0; }\n");
		commitNew("stand-in main.cpp", "consumer");
	}

	// The consumer's CMakeLists.txt, with these lines bringing in wcstamp,
	// and those after its wcstamp_add_stamp.
	void bringInWcstampWith(const std::string& lines, const std::string& after = "")
	{
		writeFile(wc + "/CMakeLists.txt",
		          "cmake_minimum_required(VERSION 3.21)\n"
		          "project(consumer LANGUAGES CXX)\n" + lines +
		          "add_executable(app main.cpp)\n"
		          "target_include_directories(app PRIVATE stand-in)\n"
		          "target_link_options(app PRIVATE -static)\n"
		          "wcstamp_add_stamp(app)\n" + after);
	}

	Outcome configure(const std::string& options, const std::string& environment = "")
	{
		run("rm -rf " + quote(build));
		return run(environment + cmake("-S " + quote(wc) + " -B " + quote(build) + " -G Ninja -DCMAKE_TOOLCHAIN_FILE=" +
		                 quote(MINGW_TOOLCHAIN) + " " + options));
	}

	// Builds app.exe and returns what it prints under Wine.
	std::string buildAndRun()
	{
		const Outcome built = run(cmake("--build " + quote(build)));
		CHECK_EQUAL("", built.err);
		REQUIRE CHECK_EQUAL(0, built.status);
		const Outcome ran = run("env -i PATH=/usr/bin:/bin " + underWine(build + "/app.exe"));
		CHECK_EQUAL(0, ran.status);
		return ran.out;
	}

	std::string expected() { return clientRevision(wc) + "\r\n"; }

	std::string build;
};

// What a version resource (VS_VERSIONINFO) says: its four numbers, as
// "a.b.c.d", and the strings of its StringFileInfo tables.
struct VersionResource {
	std::string fileVersion, productVersion;
	std::map<std::string, std::string> strings;
};

// Reads the resource's tree of blocks: each is its size, its value's size,
// whether the value is text, a UTF-16 key, its value and its children, each
// part on a 32-bit boundary.  Text here is ASCII, so a unit is a byte.
class VersionReader {
public:
	explicit VersionReader(const std::string& data) : data(data) {}

	VersionResource read()
	{
		VersionResource resource;
		block(0, data.size(), "", resource);
		return resource;
	}

private:
	uint16_t word(size_t at) const
	{
		if (at + 2 > data.size())
			throw std::runtime_error("the version resource ends in a block");
		return static_cast<uint16_t>(static_cast<unsigned char>(data[at]) |
		                             static_cast<unsigned char>(data[at + 1]) << 8);
	}
	uint32_t doubleWord(size_t at) const { return word(at) | static_cast<uint32_t>(word(at + 2)) << 16; }
	static size_t aligned(size_t at) { return (at + 3) & ~size_t(3); }

	// Text from at up to its NUL or end, and where it ends.
	std::string text(size_t& at, size_t end) const
	{
		std::string read;
		for (; at < end; at += 2) {
			const uint16_t unit = word(at);
			if (unit == 0) {
				at += 2;
				break;
			}
			read += unit < 0x80 ? static_cast<char>(unit) : '?';
		}
		return read;
	}

	static std::string version(uint32_t high, uint32_t low)
	{
		return std::to_string(high >> 16) + "." + std::to_string(high & 0xffff) + "." + std::to_string(low >> 16) +
		       "." + std::to_string(low & 0xffff);
	}

	// The block at at, within the parent's end, inside the block named parent.
	size_t block(size_t at, size_t end, const std::string& parent, VersionResource& resource) const
	{
		const size_t length = word(at), valueLength = word(at + 2), isText = word(at + 4);
		if (length < 6 || at + length > end)
			throw std::runtime_error("a block of the version resource overruns its parent");
		const size_t stop = at + length;
		size_t p = at + 6;
		const std::string key = text(p, stop);
		p = aligned(p);
		if (key == "VS_VERSION_INFO" && valueLength >= 52) {
			if (doubleWord(p) != 0xfeef04bd)
				throw std::runtime_error("the version resource's numbers lack their signature");
			resource.fileVersion = version(doubleWord(p + 8), doubleWord(p + 12));
			resource.productVersion = version(doubleWord(p + 16), doubleWord(p + 20));
		}
		if (isText && valueLength > 0 && parent.size() == 8) {  // a string of a table named as "040904b0"
			size_t q = p;
			resource.strings[key] = text(q, std::min(stop, p + 2 * valueLength));
		}
		p = aligned(p + (isText ? 2 * valueLength : valueLength));
		while (p < stop && word(p) != 0)
			p = aligned(block(p, stop, key, resource));
		return stop;
	}

	const std::string data;
};

// A working copy whose consumer fills examples/about-box's version resource
// template, as about-box does on Windows, and links it in with windres.
struct VersionedConsumer : CrossConsumer {
	VersionedConsumer() : rc(wc + "/app.rc.in")
	{
		writeFile(rc, readFile(WCSTAMP_SOURCE_DIR "/examples/about-box/about-box.rc.in"));
		commitNew("app.rc.in", "the version resource");
		bringInWcstampWith("find_package(wcstamp REQUIRED NO_CMAKE_FIND_ROOT_PATH)\n",
		                   "wcstamp_configure_file(app app.rc.in app.rc)\n");
		const Outcome configured = configure("-DCMAKE_PREFIX_PATH=" + quote(stagedInstall(*this)));
		CHECK_EQUAL("", configured.err);
		REQUIRE CHECK_EQUAL(0, configured.status);
	}

	Outcome buildIt(const std::string& environment = "") { return run(environment + cmake("--build " + quote(build))); }

	// The version resource of app.exe, as icoutils' wrestool takes it out.
	VersionResource version()
	{
		const Outcome taken = run(quote(WRESTOOL) + " -x --raw --type=version " + quote(build + "/app.exe"));
		CHECK_EQUAL("", taken.err);
		REQUIRE CHECK_EQUAL(0, taken.status);
		return VersionReader(taken.out).read();
	}

	// What the resource should say of revision, and of the tree's state.
	void checkSays(const std::string& revision, const std::string& tree)
	{
		VersionResource read = version();
		CHECK_EQUAL("1.0.0." + revision, read.fileVersion);
		CHECK_EQUAL("1.0.0." + revision, read.productVersion);
		CHECK_EQUAL("1.0.0." + revision, read.strings["FileVersion"]);
		CHECK_EQUAL("1.0.0." + tree, read.strings["ProductVersion"]);
		CHECK_EQUAL("about-box.exe", read.strings["OriginalFilename"]);
	}

	std::string rc;
};

}  // namespace

SUITE(CrossBuildThroughThePackage)
{
	// The toolchain confines package search to the MinGW-w64 root: the
	// build machine's package is found past it, or named outright.
	TEST_FIXTURE(CrossConsumer, FindsTheBuildMachinesPackage)
	{
		const std::string stage = stagedInstall(*this);  // the build machine's package
		const struct {
			const char* findPackage;
			std::string options;
		} cases[] = {
			{"find_package(wcstamp REQUIRED NO_CMAKE_FIND_ROOT_PATH)\n", "-DCMAKE_PREFIX_PATH=" + quote(stage)},
			{"find_package(wcstamp REQUIRED)\n", "-Dwcstamp_DIR=" + quote(stage + "/lib/cmake/wcstamp")},
		};
		for (const auto& c : cases) {
			bringInWcstampWith(c.findPackage);
			const Outcome configured = configure(c.options);
			CHECK_EQUAL("", configured.err);
			REQUIRE CHECK_EQUAL(0, configured.status);
			CHECK_EQUAL(expected(), buildAndRun());
		}
	}
}

SUITE(CrossBuildAsASubproject)
{
	const std::string subproject = "add_subdirectory(\"" WCSTAMP_SOURCE_DIR "\" wcstamp)\n";

	// With nothing on PATH, the build step, and it alone, is built again for
	// the build machine; an emulator changes nothing.
	TEST_FIXTURE(CrossConsumer, BuildsTheStepForTheBuildMachine)
	{
		const std::string withoutStep = "PATH=" + quote(searchPathWithout("wcstamp-refresh", *this)) + " ";
		REQUIRE CHECK_EQUAL_FOR("wcstamp-refresh on PATH", "",
		                        run(withoutStep + "sh -c 'command -v wcstamp-refresh'").out);
		bringInWcstampWith(subproject);
		const std::string machine = build + "/wcstamp/build-machine";
		for (const std::string emulator : {"", "-DCMAKE_CROSSCOMPILING_EMULATOR=" WINE}) {
			const Outcome configured = configure(emulator, withoutStep);
			REQUIRE CHECK_EQUAL(0, configured.status);
			CHECK_CONTAINS(configured.out, "wcstamp: a cross build; stamps are taken by " + machine +
			                                   "/bin/wcstamp-refresh (built for the build machine)\n");
			CHECK_EQUAL(emulator + expected(), emulator + buildAndRun());
			CHECK_EQUAL(emulator + "wcstamp-refresh\n", emulator + run("ls " + quote(machine + "/bin")).out);
		}
	}

	// The step given, beside a wcstamp given (as builds that took the stamps
	// with the tool named it), or on PATH: nothing is built for the build
	// machine.
	TEST_FIXTURE(CrossConsumer, TakesTheStepItIsGivenOrFindsOnPath)
	{
		const std::string bin = path("bin"), onPath = bin + "/wcstamp-refresh";
		run("mkdir " + quote(bin) + " && cp " + quote(WCSTAMP_TOOL) + " " + quote(WCSTAMP_REFRESH) + " " + quote(bin));
		bringInWcstampWith(subproject);
		const struct {
			std::string environment, options, message;
		} cases[] = {
			{"", "-DWCSTAMP_REFRESH_EXECUTABLE=" + quote(WCSTAMP_REFRESH),
			 std::string("stamps are taken by ") + WCSTAMP_REFRESH + " (WCSTAMP_REFRESH_EXECUTABLE)\n"},
			{"", "-DWCSTAMP_EXECUTABLE=" + quote(bin + "/wcstamp"),
			 "stamps are taken by " + onPath + " (beside WCSTAMP_EXECUTABLE)\n"},
			{"PATH=" + quote(bin) + ":\"$PATH\" ", "", "stamps are taken by " + onPath + " (found on PATH)\n"},
		};
		for (const auto& c : cases) {
			const Outcome configured = configure(c.options, c.environment);
			REQUIRE CHECK_EQUAL(0, configured.status);
			CHECK_CONTAINS(configured.out, c.message);
			CHECK_EQUAL(expected(), buildAndRun());
			CHECK(!exists(build + "/wcstamp/build-machine"));
		}
	}

	TEST_FIXTURE(CrossConsumer, AProgramGivenThatIsNotThereFailsToConfigure)
	{
		bringInWcstampWith(subproject);
		for (const std::string given : {"WCSTAMP_REFRESH_EXECUTABLE", "WCSTAMP_EXECUTABLE"}) {
			const Outcome configured = configure("-D" + given + "=" + quote(path("nowhere/wcstamp")));
			CHECK_EQUAL_FOR(given, true, configured.status != 0);
			CHECK_CONTAINS(flattened(configured.err),
			               "wcstamp: " + given + " is " + path("nowhere/wcstamp") + ", which is not a program");
		}
	}
}

SUITE(VersionResourceOfACrossBuild)
{
	// windres compiles the filled template into app.exe: its numbers and
	// strings are the working copy's revision, the product's string marks a
	// modified tree.  A no-op build compiles and links nothing; an update
	// compiles the resource once and links once.
	TEST_FIXTURE(VersionedConsumer, CarriesTheWorkingCopysRevision)
	{
		const Outcome first = buildIt();
		CHECK_EQUAL("", first.err);
		REQUIRE CHECK_EQUAL(0, first.status);
		const std::string revision = clientRevision(wc);
		checkSays(revision, revision);
		const Outcome noop = buildIt();
		CHECK_EQUAL(0, noop.status);
		CHECK_EQUAL(0u, count(noop.out, "Building"));
		CHECK_EQUAL(0u, count(noop.out, "Linking"));

		writeFile(wc + "/README", "modified\n");
		const Outcome modified = buildIt();
		CHECK_EQUAL(0, modified.status);
		CHECK_EQUAL(1u, count(modified.out, "Building RC object"));
		CHECK_EQUAL(0u, count(modified.out, "Building CXX"));
		CHECK_EQUAL(1u, count(modified.out, "Linking CXX executable app.exe"));
		checkSays(revision, revision + "M");
		svn("revert -q README");

		commitElsewhere();
		const Outcome updated = buildIt();
		CHECK_EQUAL(0, updated.status);
		CHECK_EQUAL(1u, count(updated.out, "Building RC object"));
		CHECK_EQUAL(1u, count(updated.out, "Linking CXX executable app.exe"));
		const std::string next = clientRevision(wc);
		REQUIRE CHECK(next != revision);
		checkSays(next, next);
		const Outcome ran = run("env -i PATH=/usr/bin:/bin " + underWine(build + "/app.exe"));
		CHECK_EQUAL(next + "\r\n", ran.out);
	}

	// A revision past what a resource's number holds fails the build with
	// the step's way out, and nothing is written; the template written that
	// way builds.  A real client gives such a revision only after 65536
	// commits, so a stand-in client gives the real one's answers with its
	// revision made 70000.
	TEST_FIXTURE(VersionedConsumer, ARevisionAbove65535FailsTheBuild)
	{
		const std::string bin = path("client");
		const Outcome real = run("command -v svn");
		REQUIRE CHECK_EQUAL(0, real.status);
		run("mkdir " + quote(bin));
		writeScript(bin + "/svn", "out=$(" + quote(real.out.substr(0, real.out.find('\n'))) +
		                              " \"$@\") || exit\nprintf '%s\\n' \"$out\" | sed 's/^Revision: [0-9]*$/Revision: 70000/'\n");
		writeScript(bin + "/svnversion", "echo 70000\n");
		const std::string client = "PATH=" + quote(bin) + ":\"$PATH\" ";
		REQUIRE CHECK_CONTAINS(run(client + "svn info " + quote(wc)).out, "\nRevision: 70000\n");

		const std::string template_ = readFile(rc);
		const size_t at = template_.find("@REVISION_16@");
		REQUIRE CHECK(at != std::string::npos);
		const std::string line = std::to_string(count(template_.substr(0, at), "\n") + 1);
		const Outcome failed = buildIt(client);
		CHECK(failed.status != 0);
		CHECK_CONTAINS(failed.out, "wcstamp: the template " + rc + " uses @REVISION_16@ at line " + line +
		                               ", but revision 70000 is above 65535, the most a version resource's number "
		                               "holds: write @REVISION_HIGH@ and @REVISION_LOW@ (the revision / 65536 and "
		                               "% 65536) as two of its numbers\n");
		CHECK_EQUAL(false, exists(build + "/app.rc"));
		CHECK_EQUAL(false, exists(build + "/app.exe"));

		std::string split = template_;
		for (size_t next; (next = split.find("0,@REVISION_16@")) != std::string::npos;)
			split.replace(next, 15, "@REVISION_HIGH@,@REVISION_LOW@");
		writeFile(rc, split);
		const Outcome built = buildIt(client);
		CHECK_EQUAL(0, built.status);
		VersionResource read = version();
		CHECK_EQUAL("1.0.1.4464", read.fileVersion);
		CHECK_EQUAL("1.0.1.4464", read.productVersion);
		CHECK_EQUAL("1.0.0.70000", read.strings["FileVersion"]);
		CHECK_EQUAL("1.0.0.70000", read.strings["ProductVersion"]);
	}
}
