// libFuzzer target: arbitrary bytes as what the build step reads, the
// client's output and a settings file, checked against what the step's
// rules promise.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "stamp_file.h"
#include "settings.h"
#include "working_copy.h"
#include "answer.h"
#include "own_files.h"

namespace {

void require(bool condition, const char* what)
{
	if (!condition) {
		fprintf(stderr, "step_fuzz: %s\n", what);
		abort();
	}
}

std::string hex(const std::string& text)
{
	static const char digits[] = "0123456789abcdef";
	std::string out;
	for (const unsigned char c : text)
		out += digits[c >> 4], out += digits[c & 15];
	return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string bytes(reinterpret_cast<const char*>(data), size);

	// As the client's output: what the step makes of it in each setting is
	// the stamp of the revision the probe read, and FALLBACK and REQUIRED
	// take nothing but a revision number.
	FILE* query = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
	const Answer answer = query != NULL ? readAnswer(query) : Answer{false, ""};
	if (query != NULL)
		fclose(query);
	require(answer.found || answer.revision.empty(), "a revision without a revision line");
	require(!answer.found || bytes.find("Revision: ") != std::string::npos, "a revision line without the marker");
	for (const Settings::Mode mode : {Settings::Plain, Settings::Fallback, Settings::Required}) {
		const Settings settings{"/wc", "copy.cpp", mode, "1.0", true, {}};
		const Verdict verdict = verdictOf(settings, "/wc", answer, bytes);
		require(verdict.failure.empty() != verdict.content.empty(), "a verdict both a failure and a stamp, or neither");
		if (!verdict.content.empty())
			require(verdict.content == stampText(answer.revision), "a stamp of another revision");
		if (mode != Settings::Plain && verdict.failure.empty())
			require(isRevisionNumber(answer.revision), "a setting satisfied by no revision number");
		if (mode == Settings::Plain)
			require(verdict.failure.empty(), "a plain build failed");
	}

	// As a revision or a FALLBACK text: the stamp's literal is ASCII, and a
	// revision number is digits only.
	const std::string literal = stampLiteral(bytes);
	for (const char c : literal)
		require(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f, "a literal not in ASCII");
	const bool digits = !bytes.empty() && bytes.find_first_not_of("0123456789") == std::string::npos;
	require(isRevisionNumber(bytes) == digits, "a revision number that was no number, or the reverse");

	// As settings: what the build wrote is what the step reads; anything
	// else is taken only when it is such a file.
	std::vector<std::string> arguments;
	require(decodeSettings(hex(bytes) + "\n" + hex(bytes) + "\n", arguments) && arguments.size() == 2 &&
	            arguments[0] == bytes && arguments[1] == bytes,
	        "settings read back otherwise");
	if (decodeSettings(bytes, arguments)) {
		std::string again;
		for (const std::string& argument : arguments)
			again += hex(argument) + "\n";
		require(again == bytes, "settings taken from a file that is none");
	}
	// As lines: a text of no line end, NUL or byte order mark of its own
	// reads back as written.
	if (isUtf8(bytes) && bytes.find_first_of(std::string("\r\n\0", 3)) == std::string::npos &&
	    bytes.compare(0, 3, "\xef\xbb\xbf") != 0)
		require(decodeArgumentLines(bytes + "\r\n" + bytes + "\n", arguments) && arguments.size() == 2 &&
		            arguments[0] == bytes && arguments[1] == bytes,
		        "lines read back otherwise");
	decodeArgumentLines(bytes, arguments);
	return 0;
}
