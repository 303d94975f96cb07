// libFuzzer target: arbitrary bytes as what the build step reads, the
// working copy's stamp (and the revision literal in it) and a settings
// file, checked against what the step's rules promise.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "stamp_file.h"
#include "step.h"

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

	// As a stamp: a literal is taken only from a stamp's two lines, and a
	// revision number is digits only.
	std::string literal;
	if (stampRevision(bytes, literal)) {
		require(bytes.compare(0, 22, "#include <wx/string.h>") == 0, "a literal from no stamp");
		require(bytes.find(literal) != std::string::npos, "a literal the stamp does not hold");
		if (isRevisionNumber(literal))
			require(literal.find_first_not_of("0123456789") == std::string::npos, "a revision number of more than digits");
	}

	// As a revision or a FALLBACK text: the stamp written for it is one the
	// step reads back, with the literal the writer made, which is a revision
	// number only when the text was.
	const std::string stamp = stampText(bytes);
	require(stampRevision(stamp, literal), "a written stamp the step does not read");
	require(literal == stampLiteral(bytes), "a written stamp read back as another literal");
	const bool digits = !bytes.empty() && bytes.find_first_not_of("0123456789") == std::string::npos;
	require(isRevisionNumber(literal) == digits, "a revision number that was no number, or the reverse");
	for (const char c : literal)
		require(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f, "a literal not in ASCII");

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
	isUtf8(bytes);
	return 0;
}
