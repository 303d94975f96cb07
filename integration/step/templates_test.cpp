// The templates the step fills: each keyword's value, the forms that keep
// text the repository controls from becoming code, the revision a version
// resource can hold, what a build may leave empty, and the templates
// refused, by what is wrong and where.
#include <UnitTest++/UnitTest++.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sandbox.h"
#include "stamp_file.h"
#include "templates.h"

namespace {

Values committed()
{
	return Values{"1234", "1230", "2027-01-03T21:55:27Z", "file:///srv/repo/trunk", "^/trunk", true, "1230:1234MS",
	              true, true, true};
}

TemplateText textOf(const std::string& bytes)
{
	TemplateText text{Template{"in.h", "out.h"}, bytes, false};
	const std::string refused = checkTemplate("in.h", bytes, text.usesTree);
	CHECK_EQUAL("", refused);
	return text;
}

// What the template fills to, or the failure prefixed with "!".
std::string filledFrom(const std::string& bytes, const Values& values, const std::string& strict = "")
{
	std::string filled;
	std::vector<std::string> empty;
	const std::string failure = fillTemplate(textOf(bytes), values, strict, filled, empty);
	return failure.empty() ? filled : "!" + failure;
}

}  // namespace

SUITE(Keywords)
{
	// Each keyword, bare, from one client's answers; @@ is an @ of its own,
	// and what is no keyword stays as it is.
	TEST(EachKeywordGivesItsValue)
	{
		const struct {
			std::string keyword, value;
		} cases[] = {
			{"@REVISION@", "1234"},
			{"@REVISION_16@", "1234"},
			{"@REVISION_HIGH@", "0"},
			{"@REVISION_LOW@", "1234"},
			{"@LAST_CHANGED_REVISION@", "1230"},
			{"@LAST_CHANGED_DATE@", "2027-01-03T21:55:27Z"},
			{"@URL@", "file:///srv/repo/trunk"},
			{"@RELATIVE_URL@", "^/trunk"},
			{"@TREE_VERSION@", "1230:1234MS"},
			{"@MODIFIED@", "1"},
			{"@MIXED@", "1"},
			{"@SWITCHED@", "1"},
			{"@URL_C@", "file:///srv/repo/trunk"},
			{"@REVISION_RC@", "1234"},
			{"a@@b.c", "a@b.c"},
			{"@@@REVISION@@@", "@1234@"},
			{"", ""},
			{"no keyword", "no keyword"},
		};
		for (const auto& c : cases)
			CHECK_EQUAL_FOR(c.keyword, "<" + c.value + ">\n", filledFrom("<" + c.keyword + ">\n", committed()));
		Values clean = committed();
		clean.modified = clean.mixed = clean.switched = false;
		CHECK_EQUAL("#if 0 || 0 || 0\n", filledFrom("#if @MODIFIED@ || @MIXED@ || @SWITCHED@\n", clean));
	}

	// A version resource takes each number up to 65535: above it the build
	// fails, naming the keywords that split the revision.
	TEST(AVersionResourceNumberIsNeverCut)
	{
		Values values = committed();
		const struct {
			std::string revision, sixteen, high, low;
		} cases[] = {
			{"0", "0", "0", "0"},
			{"65535", "65535", "0", "65535"},
			{"65536", "", "1", "0"},
			{"131077", "", "2", "5"},
			{"0070", "70", "0", "70"},
			{"9223372036854775807", "", "140737488355327", "65535"},
		};
		for (const auto& c : cases) {
			values.revision = c.revision;
			CHECK_EQUAL_FOR(c.revision, c.high + "," + c.low, filledFrom("@REVISION_HIGH@,@REVISION_LOW@", values));
			const std::string sixteen = filledFrom("1,0,\n@REVISION_16@", values);
			if (!c.sixteen.empty()) {
				CHECK_EQUAL_FOR(c.revision, "1,0,\n" + c.sixteen, sixteen);
				continue;
			}
			CHECK_EQUAL_FOR(c.revision,
			                "!the template in.h uses @REVISION_16@ at line 2, but revision " + c.revision +
			                    " is above 65535, the most a version resource's number holds: write @REVISION_HIGH@ "
			                    "and @REVISION_LOW@ (the revision / 65536 and % 65536) as two of its numbers",
			                sixteen);
		}
	}

	// Outside a working copy a FALLBACK build gives the revision its text
	// and leaves every number empty, saying which; REQUIRED and CLEAN leave
	// nothing empty.
	TEST(OnlyAPlainOrFallbackBuildLeavesKeywordsEmpty)
	{
		const Values fallback{"1.0", "", "", "", "", false, "", false, false, false};
		const TemplateText text =
			textOf("@REVISION_C@ @REVISION_16@ @URL_C@ @MODIFIED@ @REVISION_16@ @LAST_CHANGED_REVISION@\n");
		std::string filled;
		std::vector<std::string> empty;
		CHECK_EQUAL("", fillTemplate(text, fallback, "", filled, empty));
		CHECK_EQUAL("1.0     \n", filled);
		const std::vector<std::string> named = {"REVISION_16", "URL", "MODIFIED", "LAST_CHANGED_REVISION"};
		CHECK(empty == named);
		// A FALLBACK text is not a number, whatever it looks like.
		const Values numeric{"1.0", "", "", "", "", false, "", false, false, false};
		CHECK_EQUAL("", filledFrom("@REVISION_LOW@", numeric));
		const Values noAnswer{"1234", "", "", "", "", false, "", false, false, false};
		for (const std::string strict : {"REQUIRED", "CLEAN"}) {
			CHECK_EQUAL("1234", filledFrom("@REVISION@", noAnswer, strict));
			CHECK_EQUAL("!the template in.h uses @URL_RC@ at line 1, which the client's answers leave empty, and "
			            "its stamp is " + strict,
			            filledFrom("@URL_RC@", noAnswer, strict));
		}
	}
}

SUITE(RepositoryText)
{
	// A text bare only in the safe set; else the build fails naming the
	// keyword and the value, and the escaped forms carry it.
	TEST(TextOutsideTheSafeSetIsNeverBare)
	{
		Values values = committed();
		const std::string awkward = "file:///r/a\"b\\c*/d\ne'f g\xc3\xa9";
		values.url = awkward;
		CHECK_EQUAL("!the template in.h uses @URL@ at line 2 bare, and its value \"" + stampLiteral(awkward) +
		                "\" holds more than ASCII letters, digits and -._~/:+@%^: write @URL_C@ in a C or C++ string "
		                "literal, @URL_RC@ in a resource script's string",
		            filledFrom("\n@URL@", values));
		CHECK_EQUAL("\"" + stampLiteral(awkward) + "\"", filledFrom("\"@URL_C@\"", values));
		CHECK_EQUAL("\"file:///r/a\"\"b\\\\c*/d\\012e'f g\\303\\251\"", filledFrom("\"@URL_RC@\"", values));
		values.revision = "1.0 beta";
		CHECK(filledFrom("@REVISION@", values)[0] == '!');
		for (const std::string safe : {"", "AZaz09-._~/:+@%^"})
			CHECK_EQUAL_FOR(safe, true, isBareSafe(safe));
		for (const std::string unsafe : {" ", "\"", "\\", "*", "'", "\n", "\t", "#", "$", "\x7f", "\xc3\xa9", "<", "`"})
			CHECK_EQUAL_FOR(unsafe, false, isBareSafe(unsafe));
	}

	// What a C++ compiler makes of @URL_C@ in a string literal is the URL's
	// bytes: a program built from a filled template prints them back.
	TEST_FIXTURE(Scratch, TheCFormIsTheValueToACompiler)
	{
		Values values = committed();
		values.url = "file:///r/a\"b\\c*/d\ne?\?=f\x01\xc3\xa9";
		writeFile(path("url.cpp"), filledFrom("#include <cstdio>\nint main() { std::fputs(\"@URL_C@\", stdout); }\n",
		                                      values));
		const Outcome built = run("c++ -o " + quote(path("url")) + " " + quote(path("url.cpp")) + " 2>&1");
		REQUIRE CHECK_EQUAL(0, built.status);
		CHECK_EQUAL(values.url, run(quote(path("url"))).out);
	}

	// What the resource compiler makes of @URL_RC@ is the URL's characters:
	// the compiled string holds them, in UTF-16, and no more.
	TEST_FIXTURE(Scratch, TheResourceFormIsTheValueToWindres)
	{
		const Outcome found = run("command -v x86_64-w64-mingw32-windres");
		if (found.status != 0) {
			skipped("the resource form read back", "x86_64-w64-mingw32-windres is not installed");
			return;
		}
		Values values = committed();
		values.url = "file:///r/a\"b\\c*/d\ne\tf\"\"";
		writeFile(path("url.rc"), filledFrom("1 VERSIONINFO\nBEGIN\nBLOCK \"StringFileInfo\"\nBEGIN\nBLOCK "
		                                     "\"040904b0\"\nBEGIN\nVALUE \"Comments\", \"<@URL_RC@>\"\nEND\nEND\nEND\n",
		                                     values));
		const Outcome built = run("x86_64-w64-mingw32-windres -O res -i " + quote(path("url.rc")) + " -o " +
		                          quote(path("url.res")) + " 2>&1");
		REQUIRE CHECK_EQUAL(0, built.status);
		const std::string res = readFile(path("url.res"));
		const auto wide = [](const std::string& text) {
			std::string units;
			for (const char c : text)
				units += std::string(1, c) + '\0';
			return units;
		};
		CHECK(contains(res, wide("<" + values.url + ">")));
	}
}

SUITE(BadTemplates)
{
	// Each refused with what is wrong, and where: nothing is filled.
	TEST(ATemplateIsRefusedByWhatIsWrong)
	{
		const struct {
			std::string bytes, failure;
		} cases[] = {
			{"a\n@REVISIONS@\n", "has an unknown keyword @REVISIONS@ at line 2"},
			{"@revision@", "has an @ at line 1 that opens no keyword (an @ of its own is written @@)"},
			{"\n\nmail me@example.org\n", "has an @ at line 3 that opens no keyword (an @ of its own is written @@)"},
			{"@REVISION", "has an @ at line 1 that opens no keyword (an @ of its own is written @@)"},
			{"@REVISION\n@", "has an @ at line 1 that opens no keyword (an @ of its own is written @@)"},
			{"@LAST_CHANGED_REVISION_C@", "has an unknown keyword @LAST_CHANGED_REVISION_C@ at line 1"},
			{"@MODIFIED_RC@", "has an unknown keyword @MODIFIED_RC@ at line 1"},
			{"@_C@", "has an unknown keyword @_C@ at line 1"},
			{std::string("a\0b", 3), "holds a NUL byte, which no text does"},
			{"caf\xe9", "is not UTF-8"},
			{"\xed\xa0\x80", "is not UTF-8"},
			{std::string(templateLimit + 1, 'x'), "is larger than 262144 bytes"},
		};
		for (const auto& c : cases) {
			bool usesTree = false;
			CHECK_EQUAL_FOR(c.bytes.substr(0, 30), "the template in.h " + c.failure,
			                checkTemplate("in.h", c.bytes, usesTree));
		}
		bool usesTree = true;
		CHECK_EQUAL("", checkTemplate("in.h", std::string(templateLimit, '@'), usesTree));
		CHECK_EQUAL(false, usesTree);
		for (const std::string tree : {"@TREE_VERSION_C@", "@MODIFIED@", "@MIXED@", "@SWITCHED@"}) {
			CHECK_EQUAL_FOR(tree, "", checkTemplate("in.h", "x " + tree, usesTree));
			CHECK_EQUAL_FOR(tree, true, usesTree);
		}
	}

	// Read as a regular file only, never through a link, never waiting on a
	// FIFO or reading a device.
	TEST_FIXTURE(Scratch, OnlyARegularFileIsATemplate)
	{
		writeFile(path("in.h"), "#define R @REVISION@\n");
		REQUIRE CHECK_EQUAL(0, symlink(path("in.h").c_str(), path("link.h").c_str()));
		REQUIRE CHECK_EQUAL(0, mkfifo(path("fifo.h").c_str(), 0600));
		writeFile(path("big.h"), std::string(templateLimit + 1, ' '));
		TemplateText text;
		CHECK_EQUAL("", readTemplate(Template{path("in.h"), path("out.h")}, text));
		CHECK_EQUAL("#define R @REVISION@\n", text.bytes);
		const struct {
			std::string name, failure;
		} cases[] = {
			{"link.h", "the template $ is a link, which the step does not follow: name the file it leads to"},
			{"fifo.h", "the template $ is not a regular file"},
			{"", "the template $ is not a regular file"},
			{"big.h", "the template $ is larger than 262144 bytes"},
			{"none.h", "cannot read the template $: No such file or directory"},
		};
		for (const auto& c : cases) {
			const std::string named = c.name.empty() ? dir : path(c.name);
			std::string failure = c.failure;
			failure.replace(failure.find('$'), 1, named);
			CHECK_EQUAL_FOR(c.name, failure, readTemplate(Template{named, path("out.h")}, text));
		}
		CHECK_EQUAL("the template /dev/null is not a regular file",
		            readTemplate(Template{"/dev/null", path("out.h")}, text));
	}
}
