// The about-box example as a person sees it: built in a working copy against
// the installed package, run on an X server of its own, its About box opened
// with F1, pictured and read back with OCR.
#include <UnitTest++/UnitTest++.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "adoption.h"
#include "sandbox.h"

namespace {

// Whether text holds the words "revision N", N whole (not the start of a
// longer number).
bool showsRevision(const std::string& text, const std::string& revision)
{
	const std::string words = "revision " + revision;
	for (std::size_t at = text.find(words); at != std::string::npos; at = text.find(words, at + 1)) {
		const std::size_t end = at + words.size();
		if (end == text.size() || !std::isdigit(static_cast<unsigned char>(text[end])))
			return true;
	}
	return false;
}

struct AboutBoxCheckout : CommittedExample {
	AboutBoxCheckout() : CommittedExample(EXAMPLE_SOURCE_DIR, "about-box") {}

	// Configures the build of source against the staged package.
	void configure(const std::string& source)
	{
		const Outcome configured = configureConsumer(*this, source, build);
		CHECK_EQUAL("", configured.err);
		REQUIRE CHECK_EQUAL(0, configured.status);
	}

	Outcome buildIt() { return run(cmake("--build " + quote(build))); }

	// What OCR reads in a picture of the About box that F1 opens, taken on a
	// fresh X server; the picture is scaled up, as OCR reads small text badly.
	std::string aboutBoxText()
	{
		const std::string shot = path("shot-" + std::to_string(++shots));
		const std::string picture = shot + ".png";
		REQUIRE CHECK_EQUAL(0, run("mkdir " + quote(shot)).status);
		const Outcome taken =
		    run("env -i PATH=/usr/bin:/bin XVFB=" + quote(XVFB) + " XDOTOOL=" + quote(XDOTOOL) + " IMPORT=" +
		        quote(IMPORT) + " " + quote(ABOUT_BOX_SHOT) + " picture " + quote(shot) + " " +
		        quote(build + "/about-box") + " " + quote(picture) + " 300%");
		CHECK_EQUAL("", taken.err);
		REQUIRE CHECK_EQUAL(0, taken.status);
		const Outcome read =
		    run("env -i PATH=/usr/bin:/bin OMP_THREAD_LIMIT=1 " + quote(TESSERACT) + " " + quote(picture) + " -");
		REQUIRE CHECK_EQUAL(0, read.status);
		return read.out;
	}

	int shots = 0;
};

}  // namespace

SUITE(AboutBox)
{
	// The About box shows the revision built; a commit and an update later,
	// the build compiles the stamp and links the program once, and the About
	// box shows the new revision.
	TEST_FIXTURE(AboutBoxCheckout, ShowsTheRevisionItWasBuiltFrom)
	{
		configure(example);
		REQUIRE CHECK_EQUAL(0, buildIt().status);
		const std::string first = aboutBoxText();
		std::printf("About box at revision 3, as OCR reads it:\n%s", first.c_str());
		CHECK_CONTAINS(first, "about-box");
		CHECK_EQUAL_FOR("the client's revision in: " + first, true, showsRevision(first, clientRevision(example)));
		CHECK_EQUAL_FOR("revision 3 in: " + first, true, showsRevision(first, "3"));

		commitElsewhere();
		const Outcome rebuilt = buildIt();
		REQUIRE CHECK_EQUAL(0, rebuilt.status);
		CHECK_EQUAL(1u, count(rebuilt.out, "Building CXX"));
		CHECK_EQUAL(1u, count(rebuilt.out, "svninfo.cpp.o"));
		CHECK_EQUAL(1u, count(rebuilt.out, "Linking CXX executable about-box"));
		const std::string second = aboutBoxText();
		std::printf("About box at revision 4, as OCR reads it:\n%s", second.c_str());
		CHECK_EQUAL_FOR("the client's revision in: " + second, true, showsRevision(second, clientRevision(example)));
		CHECK_EQUAL_FOR("revision 4 in: " + second, true, showsRevision(second, "4"));
		CHECK_EQUAL_FOR("revision 3 in: " + second, false, showsRevision(second, "3"));
	}

	// A tree without a revision (an export) stamps an empty one.
	TEST_FIXTURE(AboutBoxCheckout, SaysWhenTheRevisionIsUnknown)
	{
		const std::string exported = path("export");
		svn("export -q about-box " + quote(exported));
		configure(exported);
		REQUIRE CHECK_EQUAL(0, buildIt().status);
		const std::string text = aboutBoxText();
		CHECK_CONTAINS(text, "unknown revision");
		CHECK_EQUAL_FOR("revision 3 in: " + text, false, showsRevision(text, "3"));
	}
}
